#pragma once

#include <QWidget>

#include <functional>
#include <memory>

namespace Ui {
class UpdatesPrefsPane;
}

namespace vorn::app {

class AppShell;

// The Updates pane: whether the application looks for a new version at launch
// ("checkForUpdates") and sends its anonymous profile with the check ("sendSystemProfile"),
// and a button that checks at once.
class UpdatesPrefsPane : public QWidget {
    Q_OBJECT
public:
    UpdatesPrefsPane(AppShell& shell, std::function<void()> checkForUpdatesNow,
                     QWidget* parent = nullptr);
    ~UpdatesPrefsPane() override;

    // Sets the boxes from the preferences; without a preferences object they stay as they are.
    void loadPreferences();

private:
    AppShell& shell_;
    std::unique_ptr<Ui::UpdatesPrefsPane> ui_;
};

} // namespace vorn::app
