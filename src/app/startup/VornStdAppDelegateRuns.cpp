// What the main window does as runs start and end, and the schedules' page.
#include "app/startup/VornStdAppDelegate.h"

#include "app/base/ScriptQueue.h"
#include "app/base/ScriptsController.h"
#include "app/daemon/DaemonMessages.h"
#include "app/panes/InspectorPane.h"
#include "app/panes/LogPane.h"
#include "app/panes/SchedulePane.h"
#include "app/panes/ScriptsPane.h"
#include "app/panes/SettingsPane.h"
#include "app/window/MainWindow.h"
#include "core/ipc/BusNames.h"
#include "core/ipc/DaemonConnection.h"
#include "core/ipc/IpcError.h"
#include "core/ipc/Notifications.h"
#include "core/model/AbstractRunLog.h"
#include "core/model/Script.h"
#include "core/store/ObjectContext.h"
#include "core/store/Predicate.h"

#include <QTimer>

namespace vorn::app {

namespace {
// A run that ends this soon after one started waits that long, so that its record is there.
constexpr qint64 kRunCompletedDelayMs = 1000;
// The daemon's status is asked on the main thread: a daemon that doesn't answer by then is no
// news.
constexpr int kStatusTimeoutMs = 1000;
constexpr int kRunCanceled = 2;
} // namespace

void VornStdAppDelegate::reloadScripts() {
    if (!scripts_) return;
    scripts_->fetch();
    if (mainWindow_) mainWindow_->scriptsPane().reloadData();
}

void VornStdAppDelegate::reloadScriptsTable() {
    if (!mainWindow_) return;
    mainWindow_->scriptsPane().reloadData();
    mainWindow_->settingsPane().queueStatusChanged();
}

void VornStdAppDelegate::reloadLog() {
    store::ObjectContext* context = managedObjectContext();
    if (!context || !scripts_) return;
    // What the engine wrote comes in under what the user typed since the last save.
    for (model::Script* script : scripts_->arrangedObjects())
        context->refresh(script, true);
    scripts_->rearrangeObjects();
}

void VornStdAppDelegate::runStarted(const ipc::Notification& notification) {
    lastRunStart_ = QDateTime::currentDateTime();
    reloadLog();
    if (mainWindow_)
        mainWindow_->logPane().runStarted(notification.userInfo.value(ipc::kRunUUIDKey).toString());
}

void VornStdAppDelegate::runComplete(const ipc::Notification& notification) {
    if (lastRunStart_.isValid() &&
        lastRunStart_.msecsTo(QDateTime::currentDateTime()) <= kRunCompletedDelayMs) {
        QTimer::singleShot(kRunCompletedDelayMs, this,
                           [this, notification] { runComplete(notification); });
        return;
    }
    validateItems();
    reloadLog();
    const QString uuid = notification.userInfo.value(ipc::kRunUUIDKey).toString();
    if (store::ObjectContext* context = managedObjectContext()) {
        auto found = context->fetch(QStringLiteral("RunLog"),
                                    store::Predicate::equals(QStringLiteral("uuid"), uuid));
        if (found && found->size() == 1) {
            auto* log = dynamic_cast<model::AbstractRunLog*>(found->constFirst());
            auto* script = log ? log->toOneAs<model::Script>(u"parentScript") : nullptr;
            if (script && log->result() != kRunCanceled) script->doAfterActions();
        }
    }
    if (!mainWindow_) return;
    mainWindow_->logPane().runCompleted(uuid);
    mainWindow_->scriptsPane().redisplay();
}

void VornStdAppDelegate::showPreview(model::Script& script) {
    if (mainWindow_)
        mainWindow_->logPane().enablePreviewModeForScript(
            script, runQueue().proxyForScript(script.uuid()));
}

void VornStdAppDelegate::hidePreview(model::Script& script) {
    if (mainWindow_) mainWindow_->logPane().disablePreviewModeForScript(script);
}

void VornStdAppDelegate::reloadSchedulePane() {
    if (!mainWindow_) return;
    const QString tab = mainWindow_->selectedTab();
    if (tab == MainWindow::kScheduleTab || tab == MainWindow::kNoVorndTab)
        showScheduleIfDaemonAnswers(false);
}

void VornStdAppDelegate::showSchedulerPane() {
    scheduleAskedFor_ = true;
    showMainWindow();
    showScheduleIfDaemonAnswers(true);
    if (mainWindow_) mainWindow_->inspectorPane().showNothing();
}

void VornStdAppDelegate::showScheduleIfDaemonAnswers(bool always) {
    if (!mainWindow_) return;
    // One question at a time: a daemon that is slow to answer is not asked again meanwhile.
    // Whether it runs at all is not asked first, which would wait on the bus: a name nobody
    // owns is answered at once as absent.
    if (statusProbeOutstanding_) return;
    statusProbeOutstanding_ = true;
    ipc::vorndStatusService(kStatusTimeoutMs).callAsync(
        QStringLiteral("versionString"), {}, mainWindow_,
        [this, always](ipc::Reply<QVariantList> reply) {
            statusProbeOutstanding_ = false;
            if (!mainWindow_) return;
            const QString tab = mainWindow_->selectedTab();
            // The user went elsewhere meanwhile (a script chosen while the daemon was asked).
            if (always ? !scheduleAskedFor_
                       : tab != MainWindow::kScheduleTab && tab != MainWindow::kNoVorndTab)
                return;
            if (reply) {
                daemonMessages::refreshStoreAtPath(storePath());
                mainWindow_->selectTab(MainWindow::kScheduleTab);
                mainWindow_->schedulePane().reloadData();
            } else if (ipc::isIpcError(reply.error(), ipc::kPeerAbsent) ||
                       ipc::isIpcError(reply.error(), ipc::kNoBus)) {
                mainWindow_->selectTab(MainWindow::kNoVorndTab);
            }
        });
}

} // namespace vorn::app
