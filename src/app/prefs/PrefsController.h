#pragma once

#include <QObject>
#include <QPointer>

#include <functional>
#include <memory>
#include <optional>

class QAction;
class QMainWindow;
class QStackedWidget;
class QWidget;

namespace vorn::app {

class AppShell;
class GeneralPrefsPane;
class HelperPrefsPane;
class SecurityPrefsPane;
class UpdatesPrefsPane;
class VorndController;

// The preferences window: four panes chosen from its toolbar (General, Helper, Security,
// Updates). Closing the window stores what the General pane's fields hold.
class PrefsController : public QObject {
    Q_OBJECT
public:
    enum class Pane { General, Helper, Security, Updates };

    // The toolbar's items, in order.
    static inline const QString kGeneralItem = QStringLiteral("Vorn General Prefs");
    static inline const QString kHelperItem = QStringLiteral("Vorn vornd Prefs");
    static inline const QString kSecurityItem = QStringLiteral("Vorn Security Prefs");
    static inline const QString kUpdatesItem = QStringLiteral("Vorn Updates Prefs");

    // The daemon's controller is asked for when the Helper pane is first shown; the Updates
    // pane's button calls checkForUpdatesNow.
    PrefsController(AppShell& shell, std::function<VorndController&()> daemon,
                    std::function<void()> checkForUpdatesNow, QObject* parent = nullptr);
    ~PrefsController() override;

    QMainWindow* prefsWindow() const { return window_.get(); }
    // The window on its General pane.
    void showPrefsWindow();
    // Selects the pane's toolbar item, shows the pane and brings the window to the front,
    // centred first when it wasn't shown.
    void showGeneralPrefsAction() { showPane(Pane::General); }
    void showVorndPrefsAction() { showPane(Pane::Helper); }
    void showSecurityPrefsAction() { showPane(Pane::Security); }
    void showUpdatesPrefsAction() { showPane(Pane::Updates); }
    void showPane(Pane pane);
    // The pane last shown; General before any was.
    Pane currentPane() const { return current_.value_or(Pane::General); }

    QAction* toolbarItem(Pane pane) const;
    QWidget* paneWidget(Pane pane) const;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QAction* addToolbarItem(Pane pane, const QString& identifier, const char* label,
                            const QString& image);

    std::unique_ptr<QMainWindow> window_;
    QStackedWidget* stack_ = nullptr;
    GeneralPrefsPane* general_ = nullptr;
    HelperPrefsPane* helper_ = nullptr;
    SecurityPrefsPane* security_ = nullptr;
    UpdatesPrefsPane* updates_ = nullptr;
    QAction* items_[4] = {};
    std::optional<Pane> current_;
};

} // namespace vorn::app
