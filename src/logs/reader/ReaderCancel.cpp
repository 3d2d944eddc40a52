#include "logs/reader/ReaderCancel.h"

#include <QThread>

namespace vorn::logs {

void ReaderCancel::cancel() {
    {
        std::lock_guard locked(mutex_);
        cancelled_.store(true, std::memory_order_release);
    }
    changed_.notify_all();
}

bool ReaderCancel::sleepFor(std::chrono::milliseconds pause) {
    std::unique_lock locked(mutex_);
    changed_.wait_for(locked, pause, [this] { return cancelled(); });
    return !cancelled();
}

bool ReaderCancel::callAndWait(QObject* context, std::function<void()> call) {
    if (cancelled()) return false;
    if (QThread::currentThread() == context->thread()) {
        call();
        return true;
    }
    // The queued lambda owns `ended`: when the lambda is destroyed, run or dropped unrun (its
    // context went away), the waiter learns which.
    struct Ended {
        std::shared_ptr<ReaderCancel> owner;
        std::shared_ptr<int> state; // 0 pending, 1 ran, 2 dropped
        ~Ended() {
            {
                std::lock_guard locked(owner->mutex_);
                if (*state == 0) *state = 2;
            }
            owner->changed_.notify_all();
        }
    };
    auto state = std::make_shared<int>(0);
    auto ended = std::make_shared<Ended>();
    ended->owner = shared_from_this();
    ended->state = state;
    {
        std::lock_guard locked(mutex_);
        if (cancelled()) return false;
        QMetaObject::invokeMethod(
            context,
            [call = std::move(call), ended] {
                call();
                std::lock_guard ran(ended->owner->mutex_);
                *ended->state = 1;
            },
            Qt::QueuedConnection);
    }
    ended.reset(); // only the queued lambda holds it now (outside the lock: it may end here)
    std::unique_lock locked(mutex_);
    changed_.wait(locked, [&] { return *state != 0 || cancelled(); });
    return *state == 1;
}

void ReaderCancel::post(QObject* context, std::function<void()> call) {
    std::lock_guard locked(mutex_);
    if (cancelled()) return;
    QMetaObject::invokeMethod(context, std::move(call), Qt::QueuedConnection);
}

} // namespace vorn::logs
