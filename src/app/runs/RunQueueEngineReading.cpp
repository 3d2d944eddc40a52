/*
 * Reads an engine's state as a chain of asynchronous calls, where each reply's callback stores its
 * value and issues the next call. A shown engine is asked for its action, path and byte counts
 * before the status, a hidden one for its status alone. The chain ends in a single call of the
 * done callback, from the status reply or from the first failed one.
 */
#include "app/runs/RunQueueEngineReading.h"

#include "core/ipc/IpcError.h"

namespace vorn::app {

namespace {

// Nothing but the callback of the outstanding call holds a Reader: each lambda captures a shared
// pointer to it, so it goes once the last callback is released. It must therefore be made by
// make_shared.
class Reader : public std::enable_shared_from_this<Reader> {
public:
    Reader(std::shared_ptr<const ipc::EngineClient> engine, bool shown, QObject* context,
           ReadingDone done)
        : engine_(std::move(engine)), context_(context), done_(std::move(done)) {
        reading_.shown = shown;
    }

    void start() { reading_.shown ? askAction() : askStatus(); }

private:
    // Returns true once the failure has been reported, and the caller must then return without
    // another call. The reading passed on holds just what earlier replies filled in.
    template <typename T> bool failed(const ipc::Reply<T>& reply) {
        if (reply) return false;
        done_(outcomeOfFailedCall(reply.error()), reading_, reply.error());
        return true;
    }

    void askAction() {
        engine_->currentItemAction(context_, [self = shared_from_this()](ipc::Reply<int> reply) {
            if (self->failed(reply)) return;
            self->reading_.currentItemAction = reply.value();
            self->askPath();
        });
    }
    void askPath() {
        engine_->currentItemPath(context_, [self = shared_from_this()](ipc::Reply<QString> reply) {
            if (self->failed(reply)) return;
            self->reading_.currentItemPath = reply.value();
            self->askTotal();
        });
    }
    void askTotal() {
        engine_->bytesTotal(context_, [self = shared_from_this()](ipc::Reply<quint64> reply) {
            if (self->failed(reply)) return;
            self->reading_.bytesTotal = reply.value();
            // A total of 0 skips the next call, so bytesComplete stays 0 and a shown reading takes
            // four calls instead of five.
            self->reading_.bytesTotal ? self->askComplete() : self->askStatus();
        });
    }
    void askComplete() {
        engine_->bytesComplete(context_, [self = shared_from_this()](ipc::Reply<quint64> reply) {
            if (self->failed(reply)) return;
            self->reading_.bytesComplete = reply.value();
            self->askStatus();
        });
    }
    // Last, so that the status the queue acts on is the newest thing it knows.
    void askStatus() {
        engine_->runStatus(context_, [self = shared_from_this()](ipc::Reply<int> reply) {
            if (self->failed(reply)) return;
            self->reading_.runStatus = reply.value();
            self->done_(ReadingOutcome::Read, self->reading_, Error());
        });
    }

    std::shared_ptr<const ipc::EngineClient> engine_;
    QObject* context_;
    ReadingDone done_;
    EngineReading reading_;
};

} // namespace

ReadingOutcome outcomeOfFailedCall(const Error& error) {
    if (ipc::isIpcError(error, ipc::kPeerAbsent) || ipc::isIpcError(error, ipc::kUntrustedPeer) ||
        ipc::isEngineException(error))
        return ReadingOutcome::Dead;
    return ReadingOutcome::NoNews;
}

void readEngine(std::shared_ptr<const ipc::EngineClient> engine, bool shown, QObject* context,
                ReadingDone done) {
    std::make_shared<Reader>(std::move(engine), shown, context, std::move(done))->start();
}

} // namespace vorn::app
