/*
 * Builds the main window around a shared scripts controller, routes the panes' commands to it and
 * guards the quit. Closing the window, by hand or through the Quit shortcut, passes through the
 * event filter, which asks applicationShouldTerminate and swallows the close when the answer is
 * Cancel. Queue questions go to a replaceable run queue that is never null. The scripts controller
 * exists only once loadMainWindow has run, and the window is held by a guarded pointer, so
 * commands check it before use.
 */
#include "app/VornStdAppDelegate.h"

#include "app/Alerts.h"
#include "app/AppDefaults.h"
#include "app/MainWindow.h"
#include "app/SaveRetries.h"
#include "app/ScriptQueue.h"
#include "app/ScriptsController.h"
#include "app/WindowBounds.h"
#include "app/panes/InspectorPane.h"
#include "app/panes/LogPane.h"
#include "app/panes/SchedulePane.h"
#include "app/panes/ScriptsPane.h"
#include "app/panes/SettingsPane.h"
#include "app/panes/SummaryPane.h"
#include "core/model/Script.h"
#include "core/store/ObjectContext.h"
#include "core/util/LocalizedString.h"
#include "core/util/Log.h"
#include "core/util/UserDefaults.h"

#include <QAction>
#include <QCloseEvent>
#include <QDateTime>
#include <QDockWidget>
#include <QGuiApplication>
#include <QTimer>

namespace vorn::app {

namespace {

// The queue of a shell that has none: nothing is ever queued.
class IdleRunQueue : public ScriptQueue {
public:
    // Never busy, so a shell without a queue is not kept from quitting.
    bool busy() const override { return false; }
    void clearQueue() override {}
    void queueScript(model::Script&, Action) override {}
    void cancelScript(const QString&) override {}
    int scriptStatus(const QString&) const override { return kNotQueued; }
    int currentAction(const QString&) const override { return 0; }
    void statusUpdate() override {}
};

// The next launch counts runs that ended after this as new; the margin covers the quit itself.
constexpr qint64 kQuitRunMarginSeconds = 10;

} // namespace

// The idle queue is declared before runQueue_ in the class, so it already exists when its pointer
// is taken here.
VornStdAppDelegate::VornStdAppDelegate(ApplicationParts parts, QObject* parent)
    : VornAppDelegate(std::move(parts), parent), idleQueue_(new IdleRunQueue()),
      runQueue_(idleQueue_.get()) {
    registerDefaultUserSettings(UserDefaults::standard());
}

// Deleting the window here, in the destructor's body, keeps scripts_ alive until the panes are
// gone; members are destroyed only afterwards. If the window has already been deleted, the guarded
// pointer is null and the delete does nothing.
VornStdAppDelegate::~VornStdAppDelegate() {
    // The window's panes ask for the scripts while they go.
    delete mainWindow_.data();
}

// The queue is not owned, so it must outlive its use here or be replaced first. Null brings back
// the idle queue.
void VornStdAppDelegate::setRunQueue(ScriptQueue* queue) {
    runQueue_ = queue ? queue : idleQueue_.get();
}

ScriptQueue& VornStdAppDelegate::runQueue() const {
    return *runQueue_;
}

MainWindow* VornStdAppDelegate::mainWindow() const {
    return mainWindow_;
}

// Valid only after loadMainWindow; currentScript can be asked earlier and then gives null.
ScriptsController& VornStdAppDelegate::scripts() const {
    Q_ASSERT(scripts_);
    return *scripts_;
}

model::Script* VornStdAppDelegate::currentScript() const {
    return scripts_ ? scripts_->selection() : nullptr;
}

// The scripts are fetched before the window is made, because its panes ask the delegate for them.
// The log and inspector panes are then introduced to each other before the first tab selection and
// fill.
QWidget* VornStdAppDelegate::loadMainWindow() {
    scripts_ = std::make_unique<ScriptsController>(*managedObjectContext());
    scripts_->fetch();
    auto* window = new MainWindow(*this, applicationParts().panes);
    mainWindow_ = window;
    window->logPane().setInspector(&window->inspectorPane());
    window->inspectorPane().setLogPane(&window->logPane());
    scripts_->clearSelection();
    window->selectTab(MainWindow::kSummaryTab);
    window->summaryPane().populateItems();
    window->scriptsPane().reloadData();

    restoreWindowBounds(
        *window, UserDefaults::standard().value(defaultsKey::kMainWindowBounds).toByteArray(),
        QGuiApplication::platformName());
    // Quit closes the window rather than ending the application directly, so the shortcut meets
    // the same checks as the close button.
    auto* quit = new QAction(localizedString("Quit"), window);
    quit->setShortcut(QKeySequence::Quit);
    quit->setShortcutContext(Qt::ApplicationShortcut);
    connect(quit, &QAction::triggered, window, &QWidget::close);
    window->addAction(quit);
    window->installEventFilter(this);
    window->show();
    return window;
}

void VornStdAppDelegate::showPrefsWindow() {}

model::Script* VornStdAppDelegate::duplicateScript(model::Script&) {
    return nullptr;
}

void VornStdAppDelegate::reloadScriptsTable() {
    if (mainWindow_) mainWindow_->scriptsPane().reloadData();
}

void VornStdAppDelegate::reloadSchedulePane() {}

void VornStdAppDelegate::showMainWindow() {
    activate();
}

void VornStdAppDelegate::showScriptsPane() {
    if (!mainWindow_) return;
    // The settings update waits for the next turn of the event loop. The window is both the
    // timer's context and a guarded capture, so nothing runs if it is gone by then.
    mainWindow_->selectTab(MainWindow::kContentTab);
    // After the selection has settled everywhere.
    QTimer::singleShot(0, mainWindow_, [window = mainWindow_] {
        if (window) window->settingsPane().updateSettingsForNewSelection();
    });
    runQueue().statusUpdate();
    LogPane& log = mainWindow_->logPane();
    log.reloadData();
    log.propagateFiltering();
    log.deselectAll();
}

void VornStdAppDelegate::showSummaryPane() {
    if (!mainWindow_ || !mainWindow_->hasTab(MainWindow::kSummaryTab)) return;
    mainWindow_->selectTab(MainWindow::kSummaryTab);
    mainWindow_->scriptsPane().selectRow(ScriptsPane::kSummaryRow);
    mainWindow_->inspectorPane().showNothing();
}

void VornStdAppDelegate::showSchedulerPane() {
    showMainWindow();
    reloadSchedulePane();
    if (mainWindow_) mainWindow_->inspectorPane().showNothing();
}

void VornStdAppDelegate::showInspectorPane() {
    showMainWindow();
    if (!mainWindow_) return;
    QDockWidget& panel = mainWindow_->inspectorPanel();
    // Works as a toggle: a hidden panel is shown, a shown one hidden. isHidden reads the panel's
    // own state, so a minimised or not yet shown main window doesn't count as hidden.
    panel.setVisible(panel.isHidden());
}

// Returning true stops the event before the window handles it, and ignoring it tells Qt that the
// close was refused.
bool VornStdAppDelegate::eventFilter(QObject* watched, QEvent* event) {
    if (watched == window() && event->type() == QEvent::Close &&
        applicationShouldTerminate() == TerminateReply::Cancel) {
        event->ignore();
        return true;
    }
    return VornAppDelegate::eventFilter(watched, event);
}

void VornStdAppDelegate::writeInterfaceDefaults(UserDefaults& defaults) {
    if (window()) defaults.setValue(defaultsKey::kMainWindowBounds, window()->saveGeometry());
}

// The busy check comes first, so a refused quit leaves the queue, the defaults and the store
// untouched. After it the queue is emptied and the defaults are written before the save is tried,
// so they are kept even when the save fails.
VornStdAppDelegate::TerminateReply VornStdAppDelegate::applicationShouldTerminate() {
    if (runQueue().busy()) {
        alerts().present({localizedString("Can't quit while a script is active."),
                          localizedString("Please cancel the script or allow it to finish first."),
                          {localizedString("OK")}});
        return TerminateReply::Cancel;
    }
    runQueue().clearQueue();

    UserDefaults& defaults = UserDefaults::standard();
    // Quitting at 12:00:00 stores 12:00:10.
    writeLastUiRun(defaults, QDateTime::currentDateTime().addSecs(kQuitRunMarginSeconds));
    writeInterfaceDefaults(defaults);
    defaults.synchronize();

    store::ObjectContext* context = managedObjectContext();
    if (!context) return TerminateReply::Now;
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
    // Button 0 is "Quit Anyway"; any other answer keeps the application open.
    return answer == 0 ? TerminateReply::Now : TerminateReply::Cancel;
}

} // namespace vorn::app
