#include "engine/running/StartedCopies.h"

#include <algorithm>

namespace vorn::engine {

// The counters, the tags and the two flags that say who sleeps are sequentially consistent: a
// thread that publishes work or a result and then looks whether anyone sleeps never misses one
// that looked for work or a result just before it went to sleep.

StartedCopies::StartedCopies(int workers, copier::FlushAhead& flushAhead)
    : flushAhead_(flushAhead), busyIn_(std::size_t(workers)) {
    threads_.reserve(std::size_t(workers));
    for (std::size_t i = 0; i < std::size_t(workers); ++i)
        threads_.emplace_back([this, i] { serve(i); });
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
    folders_[slot] = copy.folder;
    slots_[slot] = std::move(copy);
    tags_[slot] = tagOf(count, State::Waiting);
    // Counted before it is seen, so that a worker taking it never counts below nothing.
    const std::size_t unbegun = ++unbegun_;
    tail_ = count + 1;
    // One worker woken at a time: the copies that come while it wakes are its own too.
    if (unbegun >= kWakeAt && idle_ > 0 && !waking_.exchange(true)) wake(false);
}

void StartedCopies::wake(bool all) {
    // Whoever checked for work under the lock before this either sleeps now or saw it.
    { const std::lock_guard lock(mutex_); }
    if (all)
        work_.notify_all();
    else
        work_.notify_one();
}

bool StartedCopies::take(std::size_t count) {
    std::uint64_t waiting = tagOf(count, State::Waiting);
    if (!tags_[count % kWindow].compare_exchange_strong(waiting, tagOf(count, State::Begun)))
        return false;
    --unbegun_;
    return true;
}

std::optional<std::size_t> StartedCopies::claim(std::size_t worker) {
    // The oldest copy into a folder no other worker is in, else the oldest at all.
    for (;;) {
        std::optional<std::size_t> oldest;
        const std::size_t tail = tail_;
        for (std::size_t count = head(); count < tail; ++count) {
            const std::size_t slot = count % kWindow;
            if (tags_[slot] != tagOf(count, State::Waiting)) continue;
            if (!oldest) oldest = count;
            const ConcreteItem* folder = folders_[slot];
            bool taken = false;
            for (std::size_t other = 0; other < busyIn_.size() && !taken; ++other)
                taken = other != worker && busyIn_[other] == folder;
            if (!taken && take(count)) {
                busyIn_[worker] = folder;
                return count;
            }
        }
        if (!oldest) return std::nullopt;
        if (take(*oldest)) {
            busyIn_[worker] = folders_[*oldest % kWindow].load();
            return oldest;
        }
    }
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
    tags_[slot] = tagOf(count, State::Done);
    ++made_;
    if (waiting_ && ready(awaitedHead_, awaitedMade_)) {
        { const std::lock_guard lock(mutex_); }
        finished_.notify_one();
    }
}

void StartedCopies::waitFor(std::size_t head, std::size_t made) {
    if (ready(head, made)) return;
    std::unique_lock lock(mutex_);
    awaitedHead_ = head;
    awaitedMade_ = made;
    waiting_ = true;
    finished_.wait(lock, [&] { return ready(head, made); });
    waiting_ = false;
}

StartedCopies::Copy* StartedCopies::oldest(bool wait) {
    if (empty()) return nullptr;
    const std::size_t head = this->head();
    const std::size_t slot = head % kWindow;
    if (isDone(head)) return &slots_[slot];
    if (!wait) return nullptr;
    // Not begun yet: made here at once, rather than a worker woken for it. Sleeping workers
    // take the copies behind it meanwhile: otherwise, with fewer than kWakeAt waiting or a
    // worker still on its way, this thread would go on to make each of them in turn.
    if (take(head)) {
        if (idle_ > 0 && unbegun_ > 0) wake(true);
        make(head);
        return &slots_[slot];
    }
    // A worker has it; the sleeping ones take what else waits meanwhile. The run thread sleeps
    // until a good part of the window is done too, not once for each copy: it is back only
    // when it has many to finish. Copies are made out of order, a worker to a folder, so what
    // it waits for is a count of copies made rather than one of them.
    if (unbegun_ > 0) wake(true);
    waitFor(head, std::min(made_ + kWindow / 4, tail_.load()));
    return &slots_[slot];
}

void StartedCopies::dropOldest() {
    const std::size_t head = this->head();
    slots_[head % kWindow] = Copy();
    head_.store(head + 1, std::memory_order_relaxed);
}

void StartedCopies::serve(std::size_t worker) {
    for (;;) {
        if (const std::optional<std::size_t> count = claim(worker)) {
            make(*count);
            continue;
        }
        busyIn_[worker] = nullptr;
        std::unique_lock lock(mutex_);
        ++idle_;
        // Every wake clears waking_, also one whose copies the run thread took meanwhile:
        // otherwise no worker would be woken again and the run thread would make every copy.
        while (!stopping_ && unbegun_ == 0) {
            work_.wait(lock);
            waking_ = false;
        }
        --idle_;
        if (stopping_ && unbegun_ == 0) return;
    }
}

} // namespace vorn::engine
