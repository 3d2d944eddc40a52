/*
 * Builds the main window, ties the scripts, run queue, panes, menu commands and toolbar to it, and
 * decides whether it may close. loadMainWindow() makes the parts in order of need and hands over
 * to awakeMainWindow(), which restores the saved state, shows the window and turns undo on last.
 * Queue calls go through runQueue_, which points at an idle queue until a real one is set, so
 * callers need no null test. eventFilter() catches the window's close and lets
 * applicationShouldTerminate() write the defaults, save the store and answer.
 */
#include "app/startup/VornStdAppDelegate.h"

#include "app/base/Alerts.h"
#include "app/base/AppDefaults.h"
#include "app/base/Links.h"
#include "app/base/ScriptQueue.h"
#include "app/base/ScriptsController.h"
#include "app/panes/InspectorPane.h"
#include "app/panes/LogPane.h"
#include "app/panes/SchedulePane.h"
#include "app/panes/ScriptsPane.h"
#include "app/panes/SettingsPane.h"
#include "app/panes/SummaryPane.h"
#include "app/prefs/PrefsController.h"
#include "app/runs/RunQueue.h"
#include "app/startup/SaveRetries.h"
#include "app/updates/HelpMenuController.h"
#include "app/window/MainCommands.h"
#include "app/window/MainWindow.h"
#include "app/window/StandardToolbar.h"
#include "app/window/WindowBounds.h"
#include "core/ipc/BusNames.h"
#include "core/ipc/NotificationObserver.h"
#include "core/model/Script.h"
#include "core/store/ObjectContext.h"
#include "core/util/LocalizedString.h"
#include "core/util/Log.h"
#include "core/util/UserDefaults.h"
#include "widgets/KQSplitSubview.h"
#include "widgets/KQSplitView.h"

#include <QCloseEvent>
#include <QDateTime>
#include <QDockWidget>
#include <QGuiApplication>
#include <QMenuBar>
#include <QSettings>
#include <QTimer>

namespace vorn::app {

namespace {

// The queue of a shell that has none: nothing is ever queued.
class IdleRunQueue : public ScriptQueue {
public:
    // With this queue in place applicationShouldTerminate() gets past its first test and never
    // refuses because of a script.
    bool busy() const override { return false; }
    void clearQueue() override {}
    void queueScript(model::Script&, QueueAction) override {}
    void cancelScript(const QString&) override {}
    int scriptStatus(const QString&) const override { return kNotQueued; }
    int currentAction(const QString&) const override { return 0; }
    std::shared_ptr<const ipc::EngineClient> proxyForScript(const QString&) const override {
        return nullptr;
    }
    void statusUpdate() override {}
};

// The next launch counts runs that ended after this as new; the margin covers the quit itself.
constexpr qint64 kQuitRunMarginSeconds = 10;

} // namespace

// runQueue_ can take its pointer from idleQueue_ because the header declares idleQueue_ first, and
// members are initialized in that order. Swapping the declarations would read an unset pointer.
VornStdAppDelegate::VornStdAppDelegate(ApplicationParts parts, QObject* parent)
    : VornAppDelegate(std::move(parts), parent), idleQueue_(new IdleRunQueue()),
      runQueue_(idleQueue_.get()) {
    registerDefaultUserSettings(UserDefaults::standard());
}

VornStdAppDelegate::~VornStdAppDelegate() {
    // The queue shows its progress in the window; the window's panes ask for the scripts while
    // they go.
    ownQueue_.reset();
    // Deleted in the destructor's body, while scripts_ and layouts_ still exist; members go only
    // after the body ends. If the window is already gone, the QPointer is null and the delete does
    // nothing.
    delete mainWindow_.data();
}

// The queue is borrowed, not owned, so it must outlive its use here. Null puts the idle queue
// back, which keeps runQueue_ from ever being null.
void VornStdAppDelegate::setRunQueue(ScriptQueue* queue) {
    runQueue_ = queue ? queue : idleQueue_.get();
}

ScriptQueue& VornStdAppDelegate::runQueue() const {
    return *runQueue_;
}

MainWindow* VornStdAppDelegate::mainWindow() const {
    return mainWindow_;
}

StandardToolbar* VornStdAppDelegate::toolbar() const {
    return toolbar_;
}

// Valid only once loadMainWindow() has made the controller; a release build doesn't check this.
// currentScript() can be called earlier and then gives null.
ScriptsController& VornStdAppDelegate::scripts() const {
    Q_ASSERT(scripts_);
    return *scripts_;
}

model::Script* VornStdAppDelegate::currentScript() const {
    return scripts_ ? scripts_->selection() : nullptr;
}

QWidget* VornStdAppDelegate::loadMainWindow() {
    // The context is dereferenced without a test, so the store must be open before the main window
    // is loaded.
    scripts_ = std::make_unique<ScriptsController>(*managedObjectContext());
    scripts_->fetch();
    // Every split view of the application keeps its layout from launch to launch.
    layouts_ = std::make_unique<QSettings>(UserDefaults::standard().filePath(), QSettings::IniFormat);
    // Set before the window is made, so that the settings are there when its split views are
    // built. The pointer is borrowed from layouts_, which the destructor keeps until the window is
    // deleted.
    widgets::KQSplitView::setStateSettings(layouts_.get());
    auto* window = new MainWindow(*this, applicationParts().panes);
    mainWindow_ = window;
    commands_ = new MainCommands(*window, [this](Command command) { perform(command); });
    toolbar_ = new StandardToolbar(*window, *this, window->logPane());
    // storePath() is virtual, so the queue works on the store of the delegate in use, for instance
    // the Pro one.
    ownQueue_ = std::make_unique<RunQueue>(storePath());
    connectRunQueue(*ownQueue_, *window);
    // Must come before awakeMainWindow(), whose statusUpdate() and validateItems() would otherwise
    // reach the idle queue.
    setRunQueue(ownQueue_.get());
    connect(commands_, &MainCommands::aboutToShowMenu, this, &VornStdAppDelegate::validateItems);
    connect(window, &MainWindow::inspectorPanelShown, this, &VornStdAppDelegate::validateItems);
    helpMenu_ = new HelpMenuController(*window->menuBar());
    helpMenu_->addUpdateCheckItem([this] { checkForUpdatesNow(); });
    awakeMainWindow(*window);
    // From here on a close of the window passes through eventFilter() first.
    window->installEventFilter(this);
    return window;
}

void VornStdAppDelegate::connectRunQueue(RunQueue& queue, MainWindow& window) {
    queue.setStatusLine(&window.statusLine());
    queue.setItemLine(&window.itemLine());
    queue.setProgressBar(&window.progressBar());
    queue.setCurrentScript([this] { return currentScript(); });
    connect(&queue, &RunQueue::reloadScriptsTable, this, &VornStdAppDelegate::reloadScriptsTable);
    connect(&queue, &RunQueue::showPreview, this, [this](model::Script* script) {
        if (script) showPreview(*script);
    });
    connect(&queue, &RunQueue::hidePreview, this, [this](model::Script* script) {
        if (script) hidePreview(*script);
    });
    LogPane& log = window.logPane();
    // The log connections have the window as their context, not the delegate: their lambdas hold a
    // reference to its pane, and Qt drops them when the window is destroyed.
    connect(&queue, &RunQueue::reloadLogOutline, &window, [&log] { log.reloadOutline(); });
    connect(&queue, &RunQueue::reloadLogData, &window, [&log] { log.reloadData(); });
    connect(&queue, &RunQueue::reloadLogDataWithNoValidation, &window,
            [&log] { log.reloadDataWithNoValidation(); });
    connect(&queue, &RunQueue::validateToolbarItems, this, &VornStdAppDelegate::validateItems);
}

void VornStdAppDelegate::awakeMainWindow(MainWindow& window) {
    window.logPane().setInspector(&window.inspectorPane());
    window.inspectorPane().setLogPane(&window.logPane());
    // The application starts on the summary with no script chosen, so currentScript() is null
    // until the user selects one.
    scripts_->clearSelection();
    window.selectTab(MainWindow::kSummaryTab);

    runNotifications_ = std::make_unique<ipc::NotificationObserver>(
        QStringList{ipc::kRunCompletedNotification, ipc::kRunStartedNotification});
    connect(runNotifications_.get(), &ipc::NotificationObserver::received, this,
            [this](const ipc::Notification& notification) {
                // One observer serves both notifications, so the name decides which handler runs.
                if (notification.name == ipc::kRunStartedNotification) runStarted(notification);
                if (notification.name == ipc::kRunCompletedNotification) runComplete(notification);
            });

    connect(&window, &MainWindow::helperPreferencesRequested, this,
            [this] { prefs().showVorndPrefsAction(); });
    connect(this, &VornAppDelegate::repairedAuthorization, &window,
            [&window] { window.summaryPane().appDidRepairAuth(); });
    window.summaryPane().populateItems();
    // Reset ahead of startupUpdateCheck() below, so that a new version it finds isn't forgotten
    // again.
    triedVersionCheck_ = false;
    reloadScripts();
    runQueue().statusUpdate();
    validateItems();

    const UserDefaults& defaults = UserDefaults::standard();
    // The bounds, the settings' collapse and the inspector are put in place before show(), so the
    // window first appears in its final layout.
    restoreWindowBounds(window, defaults.value(defaultsKey::kMainWindowBounds).toByteArray(),
                        QGuiApplication::platformName());
    // At launch the settings are hidden at once; the animation is for the user's own toggling.
    if (!defaults.boolValue(defaultsKey::kSettingsShown))
        window.settingsSubview().collapseWithAnimation(false);
    if (defaults.boolValue(defaultsKey::kInspectorShown)) window.inspectorPanel().show();
    window.show();
    showMainWindow();
    startupUpdateCheck();
    connect(scripts_.get(), &ScriptsController::selectionChanged, this,
            &VornStdAppDelegate::selectedScriptDidChange);
    // The selection is connected only just above, so changes made during the setup didn't validate
    // the items; this call brings them up to date.
    validateItems();

    // What the user does from here on can be undone; opening the store can't.
    managedObjectContext()->processPendingChanges();
    // Pending changes were processed while undo was still off, and the stack is cleared
    // afterwards, so the first Undo can't reach back into the launch.
    managedObjectContext()->setUndoEnabled(true);
    managedObjectContext()->clearUndoStack();
}

void VornStdAppDelegate::showPrefsWindow() {
    prefs().showPrefsWindow();
}

void VornStdAppDelegate::removeUpdateHelperWarning() {
    if (mainWindow_) mainWindow_->summaryPane().removeUpdateHelperWarning();
}

void VornStdAppDelegate::showMainWindow() {
    activate();
}

void VornStdAppDelegate::showScriptsPane() {
    // Cleared even without a window: a daemon answer still on its way must not pull the user back
    // to the schedule.
    scheduleAskedFor_ = false;
    if (!mainWindow_) return;
    mainWindow_->selectTab(MainWindow::kContentTab);
    // After the selection has settled everywhere.
    QTimer::singleShot(0, mainWindow_, [window = mainWindow_] {
        // A zero timer fires on the next pass of the event loop. The window is its context, so a
        // window deleted before then cancels the call.
        if (window) window->settingsPane().updateSettingsForNewSelection();
    });
    runQueue().statusUpdate();
    LogPane& log = mainWindow_->logPane();
    log.reloadData();
    log.propagateFiltering();
    log.deselectAll();
}

void VornStdAppDelegate::showSummaryPane() {
    scheduleAskedFor_ = false;
    if (!mainWindow_ || !mainWindow_->hasTab(MainWindow::kSummaryTab)) return;
    mainWindow_->selectTab(MainWindow::kSummaryTab);
    mainWindow_->scriptsPane().selectRow(ScriptsPane::kSummaryRow);
    mainWindow_->inspectorPane().showNothing();
}

void VornStdAppDelegate::showInspectorPane() {
    showMainWindow();
    if (!mainWindow_) return;
    QDockWidget& panel = mainWindow_->inspectorPanel();
    // Toggles the panel. isHidden() is the panel's own state, so a panel left open counts as open
    // even while its parent window isn't visible.
    panel.setVisible(panel.isHidden());
}

void VornStdAppDelegate::statusCheckerFoundVersion(const std::optional<FeedVersion>& version,
                                                   bool isNewVersion) {
    if (!version || !isNewVersion) {
        // No version, or one that isn't new, is left to the base class; only a new one becomes a
        // notice here.
        VornAppDelegate::statusCheckerFoundVersion(version, isNewVersion);
        return;
    }
    if (!mainWindow_) return;
    // The version comes from the feed and the text carries a link's markup, so it is escaped:
    // "6<1" is shown as typed instead of being read as a tag.
    const QString text = localizedObjectFormat("Version %@ is the newest release of Vorn. ",
                                               {version->displayVersion.toHtmlEscaped()}) +
                         makeVornLink(localizedString("More info"), QStringLiteral("updater"));
    mainWindow_->summaryPane().addItem(1, localizedString("A new version of Vorn is available"),
                                       text);
    triedVersionCheck_ = true;
}

bool VornStdAppDelegate::eventFilter(QObject* watched, QEvent* event) {
    // The order of the tests matters: applicationShouldTerminate() writes defaults, saves and may
    // show alerts, so it is asked only for a close of the main window.
    if (watched == window() && event->type() == QEvent::Close &&
        applicationShouldTerminate() == TerminateReply::Cancel) {
        // Ignoring the event makes the window's close() return false, which is how the Quit
        // command learns that it has to stop.
        event->ignore();
        return true;
    }
    return VornAppDelegate::eventFilter(watched, event);
}

void VornStdAppDelegate::writeInterfaceDefaults(UserDefaults& defaults) {
    if (!mainWindow_) return;
    const auto yesNo = [](bool yes) { return yes ? QStringLiteral("YES") : QStringLiteral("NO"); };
    // Written while the close is still being decided, before the window is hidden. isHidden()
    // gives the panel's own state, which awakeMainWindow() reads back at the next launch.
    defaults.setValue(defaultsKey::kInspectorShown,
                      yesNo(!mainWindow_->inspectorPanel().isHidden()));
    defaults.setValue(defaultsKey::kSettingsShown,
                      yesNo(!mainWindow_->settingsSubview().isCollapsed()));
    const LogFilterState filter = mainWindow_->logPane().filterState();
    defaults.setValue(defaultsKey::kShowSuccess, yesNo(filter.showSuccess));
    defaults.setValue(defaultsKey::kShowWarning, yesNo(filter.showWarning));
    defaults.setValue(defaultsKey::kShowError, yesNo(filter.showError));
    defaults.setValue(defaultsKey::kFilteredActions, quint64(filter.actionFlags));
    defaults.setValue(defaultsKey::kMainWindowBounds, mainWindow_->saveGeometry());
}

VornStdAppDelegate::TerminateReply VornStdAppDelegate::applicationShouldTerminate() {
    // Tested before anything is cleared or written, so a refusal here leaves the queue and the
    // defaults as they were.
    if (runQueue().busy()) {
        alerts().present({localizedString("Can't quit while a script is active."),
                          localizedString("Please cancel the script or allow it to finish first."),
                          {localizedString("OK")}});
        return TerminateReply::Cancel;
    }
    runQueue().clearQueue();

    UserDefaults& defaults = UserDefaults::standard();
    // A quit at 12:00:00 records 12:00:10, so a run that ends at 12:00:05 isn't counted as new at
    // the next launch.
    writeLastUiRun(defaults, QDateTime::currentDateTime().addSecs(kQuitRunMarginSeconds));
    writeInterfaceDefaults(defaults);
    // The defaults and layouts are written out before the store is saved, so they are kept even if
    // that save fails and the user cancels.
    defaults.synchronize();
    if (layouts_) layouts_->sync();

    store::ObjectContext* context = managedObjectContext();
    if (!context) return TerminateReply::Now;
    // Without changes nothing is saved, and the default Status counts as success.
    const Status saved = context->hasChanges() ? context->save() : Status();
    if (saved.ok()) return TerminateReply::Now;
    logMessage(QStringLiteral("Error while saving: %1, %2")
                   .arg(saved.error().toString(), errorUserInfoText(saved.error())));
    const int answer =
        alerts().present({QString(),
                          localizedString("Could not save changes while quitting. "
                                          "Quit anyway?") +
                              QStringLiteral("\n\n") + saved.error().description(),
                          {localizedString("Quit Anyway"), localizedString("Cancel")}});
    // Answer 0 is the first button, Quit Anyway, which gives up the unsaved changes. Any other
    // answer keeps the application open with them still in the context.
    return answer == 0 ? TerminateReply::Now : TerminateReply::Cancel;
}

} // namespace vorn::app
