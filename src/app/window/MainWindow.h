#pragma once

#include "app/panes/PaneFactories.h"
#include "widgets/KQSplitViewDelegate.h"

#include <QMainWindow>
#include <QPointer>
#include <QString>

#include <memory>

class QDockWidget;
class QLabel;
class QProgressBar;
class QStackedWidget;

namespace vorn::widgets {
class KQSplitSubview;
class KQSplitView;
} // namespace vorn::widgets

namespace vorn::app {

// The main window of "MainWindow-Pro": the scripts column, always there, beside its pages
// ("Content" with the settings over the log, "Summary", "NoVornd" when the daemon doesn't answer,
// "Schedule"), the inspector in a side panel, and the lines where the run queue shows its
// progress. It owns the panes.
class MainWindow : public QMainWindow, public widgets::KQSplitViewDelegate {
    Q_OBJECT
public:
    static inline const QString kContentTab = QStringLiteral("Content");
    static inline const QString kSummaryTab = QStringLiteral("Summary");
    static inline const QString kNoVorndTab = QStringLiteral("NoVornd");
    static inline const QString kScheduleTab = QStringLiteral("Schedule");
    // The names the layouts are kept under: the scripts column beside the pages, and the
    // settings over the log.
    static inline const QString kColumnsLayoutName = QStringLiteral("MainWindow-Pro Columns");
    static inline const QString kContentLayoutName = QStringLiteral("MainWindow-Pro Content");
    // Below this size the panes can't be used.
    static constexpr QSize kMinimumSize{720, 460};
    // The first size: the scripts, a script's settings with every tab of theirs whole, and the
    // inspector side by side.
    static constexpr QSize kDefaultSize{1120, 640};

    MainWindow(AppShell& shell, const PaneFactories& factories, QWidget* parent = nullptr);
    ~MainWindow() override;

    // The pages, by identifier, in order.
    QStringList tabIdentifiers() const;
    bool hasTab(const QString& identifier) const;
    void selectTab(const QString& identifier);
    QString selectedTab() const;

    ScriptsPane& scriptsPane() const { return *scriptsPane_; }
    SettingsPane& settingsPane() const { return *settingsPane_; }
    LogPane& logPane() const { return *logPane_; }
    SchedulePane& schedulePane() const { return *schedulePane_; }
    SummaryPane& summaryPane() const { return *summaryPane_; }
    InspectorPane& inspectorPane() const { return *inspectorPane_; }

    // The scripts column beside the pages.
    widgets::KQSplitView& contentSplitView() const { return *contentSplit_; }
    // The settings over the log, on the "Content" page.
    widgets::KQSplitView& contentPageSplitView() const { return *contentPage_; }
    // The pane holding the settings, which collapses to give the log the room.
    widgets::KQSplitSubview& settingsSubview() const { return *settingsSubview_; }
    QDockWidget& inspectorPanel() const { return *inspectorPanel_; }

    // Where the run queue shows what the selected script's engine does.
    QLabel& statusLine() const { return *statusLine_; }
    QLabel& itemLine() const { return *itemLine_; }
    QProgressBar& progressBar() const { return *progressBar_; }

    Messages answeredMessages() const override { return Message::WasResized; }
    // Resizing the window leaves the scripts list its width.
    void splitViewWasResized(widgets::KQSplitView* view, float from, float to) override;

signals:
    void inspectorPanelShown(bool shown);
    // The page shown while the helper doesn't run asks for the Helper preferences.
    void helperPreferencesRequested();

protected:
    void showEvent(QShowEvent* event) override;

private:
    QWidget* makeColumnAndPages();
    QWidget* makeContentPage();
    QWidget* makeScriptsColumn();

    std::unique_ptr<ScriptsPane> scriptsPane_;
    std::unique_ptr<SettingsPane> settingsPane_;
    std::unique_ptr<LogPane> logPane_;
    std::unique_ptr<SchedulePane> schedulePane_;
    std::unique_ptr<SummaryPane> summaryPane_;
    std::unique_ptr<InspectorPane> inspectorPane_;

    QStackedWidget* pages_ = nullptr;
    widgets::KQSplitView* contentSplit_ = nullptr;
    widgets::KQSplitView* contentPage_ = nullptr;
    widgets::KQSplitSubview* settingsSubview_ = nullptr;
    QDockWidget* inspectorPanel_ = nullptr;
    QLabel* statusLine_ = nullptr;
    QLabel* itemLine_ = nullptr;
    QProgressBar* progressBar_ = nullptr;
    bool laidOut_ = false;
};

} // namespace vorn::app
