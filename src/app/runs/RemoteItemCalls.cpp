#include "app/runs/RemoteItemCalls.h"

#include "core/ipc/IpcError.h"
#include "core/ipc/PreviewItemProtocol.h"
#include "core/util/Log.h"

#include <QElapsedTimer>
#include <QTimer>

#include <algorithm>

namespace vorn::app {

namespace {
// Asked of an engine that stopped answering: any answer, an error reply too, says it is back.
const QString kProbeMethod = QStringLiteral("previewRoot");
} // namespace

RemoteItemCalls::RemoteItemCalls(ipc::BusKind bus, const QString& serviceName, QObject* parent)
    : QObject(parent), service_(ipc::ServiceAddress{bus, serviceName, ipc::kPreviewItemsPath,
                                                    ipc::kPreviewItemInterface},
                                kCallTimeoutMs),
      watcher_(bus) {
    connect(&watcher_, &ipc::PeerWatcher::peerVanished, this,
            [this] { setState(EngineState::Gone); });
    watcher_.watch(serviceName);
}

void RemoteItemCalls::setState(EngineState state) {
    if (state_ == state || state_ == EngineState::Gone) return;
    state_ = state;
    if (state == EngineState::Gone)
        logMessage(QStringLiteral("Exception thrown: the engine %1 went away").arg(serviceName()));
    if (state == EngineState::NotAnswering) {
        logMessage(QStringLiteral("The engine %1 is not answering").arg(serviceName()));
        sendProbe();
    }
    emit engineStateChanged(state);
}

bool RemoteItemCalls::takeNews(const ipc::Reply<QVariantList>& reply) {
    if (!reply) {
        const Error& error = reply.error();
        if (ipc::isIpcError(error, ipc::kTimedOut)) {
            setState(EngineState::NotAnswering);
            return false;
        }
        if (ipc::isIpcError(error, ipc::kPeerAbsent)) {
            setState(EngineState::Gone);
            return false;
        }
        if (ipc::isIpcError(error, ipc::kNoBus)) return false;
    }
    // The engine answered, if only with an error.
    if (state_ == EngineState::NotAnswering) setState(EngineState::Answering);
    return true;
}

void RemoteItemCalls::call(const QString& method, const QVariantList& arguments, QObject* context,
                           Answer answer) {
    if (state_ != EngineState::Answering) {
        QMetaObject::invokeMethod(
            context, [answer = std::move(answer)] { answer(std::nullopt); }, Qt::QueuedConnection);
        return;
    }
    QPointer<RemoteItemCalls> self(this);
    ++callsSent_;
    service_.callAsync(
        method, arguments, context,
        [self, answer = std::move(answer)](ipc::Reply<QVariantList> reply) {
            if (self) self->takeNews(reply);
            if (!reply) {
                // An engine too busy to answer in time is no news.
                if (!ipc::isIpcError(reply.error(), ipc::kTimedOut))
                    logMessage(
                        QStringLiteral("Exception thrown: %1").arg(reply.error().toString()));
                return answer(std::nullopt);
            }
            answer(std::move(reply).value());
        });
}

void RemoteItemCalls::sendProbe() {
    if (probing_ || state_ != EngineState::NotAnswering) return;
    probing_ = true;
    ++callsSent_;
    QElapsedTimer sent;
    sent.start();
    service_.callAsync(kProbeMethod, {}, this, [this, sent](ipc::Reply<QVariantList> reply) {
        // Still no answer: the next probe goes once this one has had its time, one at a time. A
        // probe the bus refused at once waits out that time, so that the probes don't spin.
        if (takeNews(reply)) {
            probing_ = false;
            return;
        }
        QTimer::singleShot(std::max<qint64>(0, kCallTimeoutMs - sent.elapsed()), this, [this] {
            probing_ = false;
            sendProbe();
        });
    });
}

} // namespace vorn::app
