#include "engine/running/StartedCopies.h"

#include <algorithm>

namespace vorn::engine {

// The counters, the done flags and the two flags that say who sleeps are sequentially
// consistent: a thread that publishes work or a result and then looks whether anyone sleeps
// never misses one that looked for work or a result just before it went to sleep.

StartedCopies::StartedCopies(int workers, copier::FlushAhead& flushAhead)
    : flushAhead_(flushAhead) {
    threads_.reserve(std::size_t(workers));
    for (int i = 0; i < workers; ++i)
        threads_.emplace_back([this] { serve(); });
}

StartedCopies::~StartedCopies() {
    dropUnstarted();
    stopping_ = true;
    wake(true);
    for (std::thread& thread : threads_)
        thread.join();
}

void StartedCopies::start(Copy copy) {
    const std::size_t count = tail_.load(std::memory_order_relaxed);
    const std::size_t slot = count % kWindow;
    slots_[slot] = std::move(copy);
    done_[slot].store(false, std::memory_order_relaxed);
    tail_ = count + 1;
    // One worker woken at a time: the copies that come while it wakes are its own too.
    if (idle_ > 0 && count + 1 - next_ >= kWakeAt && !waking_.exchange(true)) wake(false);
}

void StartedCopies::wake(bool all) {
    // Whoever checked for work under the lock before this either sleeps now or saw it.
    { const std::lock_guard lock(mutex_); }
    if (all)
        work_.notify_all();
    else
        work_.notify_one();
}

std::optional<std::size_t> StartedCopies::claim() {
    std::size_t count = next_;
    while (count < tail_)
        if (next_.compare_exchange_weak(count, count + 1)) return count;
    return std::nullopt;
}

void StartedCopies::make(std::size_t count) {
    const std::size_t slot = count % kWindow;
    Copy& copy = slots_[slot];
    if (!dropping_.load(std::memory_order_relaxed)) {
        copy.made = copy.folder->makeFreshFile(copy.item->nativeName(), *copy.source,
                                               *copy.sourceFolder, *copy.destination);
        if (*copy.made && (*copy.made)->changed.isEmpty())
            flushAhead_.noteCopy(copy.destination->fd(), (*copy.made)->device);
    }
    done_[slot] = true;
    if (waiting_ && awaited_ == count) {
        { const std::lock_guard lock(mutex_); }
        finished_.notify_one();
    }
}

void StartedCopies::waitFor(std::size_t count) {
    const std::size_t slot = count % kWindow;
    if (done_[slot]) return;
    std::unique_lock lock(mutex_);
    awaited_ = count;
    waiting_ = true;
    finished_.wait(lock, [&] { return done_[slot].load(); });
    waiting_ = false;
}

StartedCopies::Copy* StartedCopies::oldest(bool wait) {
    if (empty()) return nullptr;
    const std::size_t slot = head_ % kWindow;
    if (done_[slot]) return &slots_[slot];
    if (!wait) return nullptr;
    // Not begun yet: made here at once, rather than a worker woken for it. Sleeping workers
    // take the copies behind it meanwhile: otherwise, with fewer than kWakeAt waiting or a
    // worker still on its way, this thread would go on to make each of them in turn.
    if (std::size_t count = head_; next_.compare_exchange_strong(count, head_ + 1)) {
        if (idle_ > 0 && next_ < tail_) wake(true);
        make(head_);
        return &slots_[slot];
    }
    // A worker has it; the sleeping ones take what else waits meanwhile. The run thread sleeps
    // until a good part of the window is done, not once for each copy: it is back only when
    // it has many to finish.
    if (next_ < tail_) wake(true);
    waitFor(std::min(head_ + kWindow / 2, tail_.load()) - 1);
    waitFor(head_);
    return &slots_[slot];
}

void StartedCopies::dropOldest() {
    slots_[head_ % kWindow] = Copy();
    ++head_;
}

void StartedCopies::serve() {
    for (;;) {
        if (const std::optional<std::size_t> count = claim()) {
            make(*count);
            continue;
        }
        std::unique_lock lock(mutex_);
        ++idle_;
        // Every wake clears waking_, also one whose copies the run thread took meanwhile:
        // otherwise no worker would be woken again and the run thread would make every copy.
        while (!stopping_ && next_ >= tail_) {
            work_.wait(lock);
            waking_ = false;
        }
        --idle_;
        if (stopping_ && next_ >= tail_) return;
    }
}

} // namespace vorn::engine
