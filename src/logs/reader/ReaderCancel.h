#pragma once

#include <QObject>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>

namespace vorn::logs {

// The stop switch of a reader thread and every wait the thread makes: its pauses and its calls
// to the main thread. Cancelling wakes a waiting thread at once, so a main thread that cancels
// and then waits for the reader never waits on a reader that waits for it. (The application's
// performOnMainThreadAndWait can't serve here: it blocks until the call has run, and the main
// thread tearing a run log down waits for that log's reader.)
class ReaderCancel : public std::enable_shared_from_this<ReaderCancel> {
public:
    void cancel();
    bool cancelled() const { return cancelled_.load(std::memory_order_acquire); }

    // Sleeps; false, at once, when cancelled.
    bool sleepFor(std::chrono::milliseconds pause);

    // Runs `call` on the thread of `context` and waits until it has run. On that thread itself
    // it runs at once. False, without waiting further, when cancelled or when the call was
    // dropped (the context went away before it ran).
    bool callAndWait(QObject* context, std::function<void()> call);
    // Queues `call` on the thread of `context` without waiting; nothing once cancelled. A
    // cancel and a call made at the same time are ordered: after cancel() returns, no call
    // reaches `context` any more, so its owner may go away.
    void post(QObject* context, std::function<void()> call);

private:
    mutable std::mutex mutex_;
    std::condition_variable changed_;
    std::atomic<bool> cancelled_{false};
};

} // namespace vorn::logs
