#pragma once

#include "app/base/CommandValidation.h"
#include "app/base/RunQueueStatus.h"
#include "app/import/Vorn5Importer.h"
#include "app/startup/VornAppDelegate.h"

#include <QDateTime>
#include <QPointer>

class QSettings;

namespace vorn {
class UserDefaults;
}

namespace vorn::ipc {
class NotificationObserver;
struct Notification;
} // namespace vorn::ipc

namespace vorn::app {

class HelpMenuController;
class MainCommands;
class RunQueue;
class MainWindow;
class ScriptQueue;
class ScriptsController;
class StandardToolbar;

// The delegate with the main window: it registers the application's default settings, wires
// the panes together, carries out the script commands and decides whether the application may
// quit.
class VornStdAppDelegate : public VornAppDelegate, public ImportTarget {
    Q_OBJECT
public:
    explicit VornStdAppDelegate(ApplicationParts parts, QObject* parent = nullptr);
    ~VornStdAppDelegate() override;

    enum class TerminateReply { Now, Cancel };
    // Refuses while a script is queued or running; otherwise writes the interface's defaults
    // and saves, offering to quit anyway when the save fails.
    TerminateReply applicationShouldTerminate();

    // The run queue: the application's own from the main window's loading on, unless another is
    // set; before, nothing is ever queued.
    void setRunQueue(ScriptQueue* queue);
    ScriptQueue& runQueue() const override;
    // The queue the application made with its main window.
    RunQueue* ownRunQueue() const { return ownQueue_.get(); }

    MainWindow* mainWindow() const;
    ScriptsController& scripts() const override;
    // The first selected script of the list.
    model::Script* currentScript() const override;

    void showPrefsWindow() override;
    // An imported script is made and shown as the New command's.
    AppShell& importShell() override { return *this; }
    model::RunScript* newImportedScript() override { return newRunScript(); }
    void showImportedScript(model::Script* script) override { updateUIForNewScript(script); }
    model::Script* duplicateScript(model::Script& script) override;
    void reloadScriptsTable() override;
    void reloadSchedulePane() override;
    void showScriptsPane() override;
    // View > Scripts: the scripts pane, at the first script when none is chosen, so that the
    // editor never stands empty.
    void showScriptsCommand();
    void showSummaryPane() override;
    void showSchedulerPane() override;
    void showInspectorPane() override;

    void showMainWindow();

    // The commands of the menus and the toolbar.
    void perform(Command command) override;
    MainCommands* commands() const { return commands_; }
    StandardToolbar* toolbar() const;
    // Saves, then queues the current script.
    void previewAction();
    void runAction();
    void cancelAction();
    // A new run script with two roots, or a new batch script, named after the "Untitled" ones.
    void newScriptAction();
    void newBatchScriptAction();
    model::Script* duplicateScriptAction();
    // An untitled window of the decryption tool.
    void newDecryptionDocument();
    void undoAction();
    void redoAction();
    // Collapses the settings with animation, or opens them again.
    void showHideSettingsAction();

    // The run queue's calls: a ready preview shown in the log, or taken away.
    void showPreview(model::Script& script);
    void hidePreview(model::Script& script);
    // Reads the scripts again, merging the store's changes under the unsaved ones.
    void reloadLog();
    void reloadScripts();
    // A run of any process started or completed.
    void runStarted(const ipc::Notification& notification);
    void runComplete(const ipc::Notification& notification);
    void selectedScriptDidChange();
    void updateUIForNewScript(model::Script* script);
    // Enables, titles and keys the menu and toolbar items by the queue's state.
    void validateItems() override;
    CommandState commandState() const override;

    // A new version found by the quiet check becomes a notice of the summary.
    void statusCheckerFoundVersion(const std::optional<FeedVersion>& version,
                                   bool isNewVersion) override;
    // Whether this launch's quiet check found a new version.
    bool triedVersionCheck() const { return triedVersionCheck_; }
    HelpMenuController* helpMenu() const { return helpMenu_; }

protected:
    QWidget* loadMainWindow() override;
    void removeUpdateHelperWarning() override;
    // The state of the main window kept for the next launch.
    virtual void writeInterfaceDefaults(UserDefaults& defaults);
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void awakeMainWindow(MainWindow& window);
    void nameNewScript(model::Script& script);
    void queueCurrentScript(QueueAction action);
    void showScheduleIfDaemonAnswers(bool always);

    void connectRunQueue(RunQueue& queue, MainWindow& window);

    std::unique_ptr<ScriptQueue> idleQueue_;
    std::unique_ptr<RunQueue> ownQueue_;
    ScriptQueue* runQueue_ = nullptr;
    std::unique_ptr<ScriptsController> scripts_;
    // The windows' split view layouts, in the program's settings file.
    std::unique_ptr<QSettings> layouts_;
    QPointer<MainWindow> mainWindow_;
    MainCommands* commands_ = nullptr;
    QPointer<StandardToolbar> toolbar_;
    HelpMenuController* helpMenu_ = nullptr;
    bool triedVersionCheck_ = false;
    std::unique_ptr<ipc::NotificationObserver> runNotifications_;
    QDateTime lastRunStart_;
    bool statusProbeOutstanding_ = false;
    // The user asked for the schedule and has not gone to another pane since: only then does
    // the daemon's answer, however late, show it.
    bool scheduleAskedFor_ = false;
};

} // namespace vorn::app
