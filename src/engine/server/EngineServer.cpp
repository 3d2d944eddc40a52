#include "engine/server/EngineServer.h"

#include "core/ipc/BusNames.h"
#include "core/ipc/Notifications.h"
#include "core/ipc/PreviewItemProtocol.h"
#include "core/model/RunStatus.h"
#include "core/model/Script.h"
#include "core/util/Log.h"
#include "engine/base/DaemonAnnouncements.h"
#include "engine/base/RunControlled.h"
#include "engine/base/RunEvents.h"
#include "engine/server/PreviewItemServer.h"

#include <QDBusError>
#include <QDBusMessage>
#include <QTimer>

#include <chrono>

namespace vorn::engine {

namespace {
const QString kServerVersion = QStringLiteral("6.5.6");

// How long an interactive engine waits for its first client; tests shorten it.
std::chrono::milliseconds firstClientWait() {
    bool ok = false;
    const int ms = qEnvironmentVariableIntValue("VORN_ENGINE_CLIENT_WAIT_MS", &ok);
    return std::chrono::milliseconds(ok && ms > 0 ? ms : 30'000);
}
} // namespace

EngineServer::EngineServer(model::Script& script, const Setting& setting, QObject* parent)
    : QObject(parent), script_(script), controlled_(runControlledOf(script)),
      scriptUUID_(script.uuid()), interactive_(setting.interactive),
      admission_(setting.bus, setting.storeOwner), clients_(setting.bus) {
    // A completion on the main thread (a cancel of a ready preview) is handled at once; one on
    // the worker comes here through the event loop.
    connect(&RunEvents::instance(), &RunEvents::runCompleted, this, &EngineServer::runCompleted);
    connect(&clients_, &EngineClients::clientDropped, this, &EngineServer::clientDropped);
    announcement_.emplace(script_);
    // An application that started the engine and then couldn't reach or end it (one running as
    // root answers its SIGTERM with EPERM) must not leave it waiting forever.
    if (interactive_) QTimer::singleShot(firstClientWait(), this, &EngineServer::endIfNoClientCame);
}

bool EngineServer::admit() {
    if (admission_.admits(*this)) return true;
    sendErrorReply(QDBusError::AccessDenied,
                   QStringLiteral("Only the store's owner and root may drive this engine"));
    return false;
}

bool EngineServer::startRun() {
    return startWorker(RunRequest::Run);
}

bool EngineServer::startWorker(RunRequest request) {
    // One worker at a time: two would drive one script through two runs at once. A ready preview
    // waits for run or cancel; a second preview would leave its run open.
    const bool previewReady = script_.runStatus() == model::kRunStatusPreviewReady;
    if (workerBusy_ || (request == RunRequest::Preview && previewReady)) {
        if (calledFromDBus())
            sendErrorReply(ipc::kEngineBusyError,
                           workerBusy_ ? QStringLiteral("A preview or run is under way")
                                       : QStringLiteral("A preview is ready: run or cancel it"));
        return false;
    }
    if (!startInNewThread(script_, request, this, [this] {
            workerBusy_ = false;
            // A preview made ready after the wait for a client was over has nobody to take it.
            if (waitedInVain_) cancelUnclaimedPreview();
            finishIfDone();
        })) {
        if (calledFromDBus())
            sendErrorReply(ipc::kEngineExceptionError, QStringLiteral("The script can't be run"));
        return false;
    }
    workerBusy_ = true;
    workStarted_ = true;
    // Whether the engine may end is judged by this run from now on.
    runComplete_ = false;
    trustBytesTotal_ = true;
    return true;
}

QString EngineServer::version() {
    if (!admit()) return {};
    return kServerVersion;
}

void EngineServer::registerClient() {
    if (!admit()) return;
    clientCame_ = true;
    clients_.add(message().service());
}

void EngineServer::deregisterClient() {
    if (!admit()) return;
    clients_.remove(message().service());
    clientLeft();
}

void EngineServer::preparePreview() {
    if (!admit()) return;
    startWorker(RunRequest::Preview);
}

void EngineServer::run() {
    if (!admit()) return;
    startWorker(RunRequest::Run);
}

void EngineServer::cancel() {
    if (!admit()) return;
    try {
        script_.cancel();
    } catch (const std::exception& exception) {
        replyWithException(exception);
    }
    trustBytesTotal_ = false;
}

int EngineServer::runStatus() {
    if (!admit()) return 0;
    return script_.runStatus();
}

qulonglong EngineServer::bytesComplete() {
    if (!admit()) return 0;
    return script_.bytesComplete();
}

qulonglong EngineServer::bytesTotal() {
    if (!admit() || !trustBytesTotal_) return 0;
    if (!controlled_) return 0;
    try {
        return controlled_->bytesTotal();
    } catch (const std::exception& exception) {
        replyWithException(exception);
        return 0;
    }
}

int EngineServer::currentItemAction() {
    if (!admit()) return 0;
    return script_.currentItemAction();
}

QString EngineServer::currentItemPath() {
    if (!admit()) return {};
    return script_.currentItemPath();
}

std::optional<QList<qulonglong>> EngineServer::readyRootHandles() {
    std::optional<QList<qulonglong>> handles;
    if (previewItems_) handles = previewItems_->readyRootHandles();
    if (!handles)
        sendErrorReply(ipc::kPreviewNotReadyError, QStringLiteral("The preview is not ready"));
    return handles;
}

qulonglong EngineServer::previewRoot() {
    if (!admit()) return 0;
    if (!controlled_ || !controlled_->hasPreviewTree()) {
        sendErrorReply(ipc::kEngineExceptionError,
                       QStringLiteral("Can't get the previewRoot from a generic script!"));
        return 0;
    }
    const std::optional<QList<qulonglong>> handles = readyRootHandles();
    return handles ? handles->first() : 0;
}

QList<qulonglong> EngineServer::previewRoots() {
    if (!admit()) return {};
    if (!controlled_ || controlled_->hasPreviewTree()) {
        sendErrorReply(ipc::kEngineExceptionError,
                       QStringLiteral("Tried to get previewRoots from a non-batch script"));
        return {};
    }
    return readyRootHandles().value_or(QList<qulonglong>());
}

void EngineServer::setFilterWithString(const QString& filter, ushort flags) {
    if (!admit()) return;
    if (!controlled_) return;
    try {
        controlled_->setFilterWithString(filter, flags);
    } catch (const std::exception& exception) {
        replyWithException(exception);
    }
}

void EngineServer::replyWithException(const std::exception& exception) {
    const QString reason = QString::fromUtf8(exception.what());
    if (calledFromDBus())
        sendErrorReply(ipc::kEngineExceptionError, reason);
    else
        logMessage(QStringLiteral("Exception in the engine server: %1").arg(reason));
}

void EngineServer::runCompleted(const QString& scriptUUID, const QString& runUUID) {
    // The completions of a batch's members are the batch's business.
    if (scriptUUID != scriptUUID_) return;
    runComplete_ = true;
    finishIfDone();
    const ipc::Notification completed{
        ipc::kRunCompletedNotification, QString(), {{ipc::kRunUUIDKey, runUUID}}};
    if (const Status posted = ipc::postNotification(completed, ipc::Reach::AllSessions); !posted)
        logMessage(
            QStringLiteral("Couldn't relay the end of the run: %1").arg(posted.error().toString()));
}

void EngineServer::clientLeft() {
    if (!clients_.isEmpty()) return;
    clientDisconnected_ = true;
    // Nothing was asked of the engine, so there is no run to wait for.
    if (!workStarted_) runComplete_ = true;
    finishIfDone();
}

void EngineServer::clientDropped() {
    cancelUnclaimedPreview();
    clientLeft();
}

void EngineServer::cancelUnclaimedPreview() {
    // Nobody is left to run or cancel a ready preview: end it, so the engine can go.
    if (clients_.isEmpty() && !workerBusy_ &&
        script_.runStatus() == model::kRunStatusPreviewReady) {
        logMessage(QStringLiteral("No client is left; canceling the ready preview"));
        cancel();
    }
}

void EngineServer::endIfNoClientCame() {
    if (clientCame_) return;
    logMessage(QStringLiteral("No client registered in time; the engine ends"));
    waitedInVain_ = true;
    clientDropped();
}

void EngineServer::finishIfDone() {
    if (finished_ || !runComplete_ || workerBusy_ || !clients_.isEmpty()) return;
    if (interactive_ && !clientDisconnected_) return;
    finished_ = true;
    emit servingFinished();
}

} // namespace vorn::engine
