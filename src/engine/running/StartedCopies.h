#pragma once

#include "engine/copier/FlushAhead.h"
#include "engine/items/ConcreteItem.h"
#include "engine/items/Item.h"

#include <array>
#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

namespace vorn::engine {

// Plain copies of files into folders a run has just made, made on a few worker threads while
// the run thread goes on scanning, and handed back in the order they were started: the run
// thread finishes each (its log entry, catalog and progress) exactly as if it had made it.
// The items started are kept here until they are handed back; their folders stay held open
// meanwhile, and nothing but the worker touches an item's objects until then.
class StartedCopies {
public:
    struct Copy {
        std::unique_ptr<Item> item;
        int root = 0;                               // the root copied to
        ConcreteItem* folder = nullptr;             // the item's folder there
        const ConcreteItem* source = nullptr;       // the object copied
        const ConcreteItem* sourceFolder = nullptr; // and its folder
        std::optional<copier::CopyDestination> destination;
        // What the worker made; none when the copy was dropped before it began (a stop).
        std::optional<Result<ConcreteItem::FreshFile>> made;
    };

    // Each copy made is noted to `flushAhead`, which outlives this.
    StartedCopies(int workers, copier::FlushAhead& flushAhead);
    // Waits for the copies under way; the rest are dropped.
    ~StartedCopies();
    StartedCopies(const StartedCopies&) = delete;
    StartedCopies& operator=(const StartedCopies&) = delete;

    bool empty() const { return head_ == tail_.load(std::memory_order_relaxed); }
    // How many copies were started, and how many of them handed back, since this was made.
    std::size_t started() const { return tail_.load(std::memory_order_relaxed); }
    std::size_t handedBack() const { return head_; }
    bool full() const { return tail_.load(std::memory_order_relaxed) - head_ == kWindow; }
    // Hands a copy to the workers; only when not full.
    void start(Copy copy);
    // The oldest copy not handed back, once its worker is done with it (waiting for that when
    // `wait`, or making it on this thread when no worker has begun it); null when there is none
    // or it isn't done and `wait` is off.
    Copy* oldest(bool wait);
    // Lets go of the oldest copy once the run has finished it.
    void dropOldest();
    // Copies not yet begun are dropped from now on (made stays empty): the run stops.
    void dropUnstarted() { dropping_.store(true, std::memory_order_relaxed); }

private:
    void serve();
    // The count of a copy no one has begun, now taken by the caller; none when there is none.
    std::optional<std::size_t> claim();
    // Makes the claimed copy (unless the run stops) and tells a run thread waiting for it.
    void make(std::size_t count);
    // Wakes sleeping workers: one, or all of them.
    void wake(bool all);
    // Sleeps until the copy of that count is made.
    void waitFor(std::size_t count);

    // Few enough copies under way that what their items hold stays small, enough to keep the
    // workers busy across a folder's files.
    static constexpr std::size_t kWindow = 64;
    // A sleeping worker is woken once this many copies wait, not for each: a wake and the sleep
    // after it cost two system calls, more than a small copy's own. A copy waited for before
    // then is made by the run thread itself.
    static constexpr std::size_t kWakeAt = 8;
    copier::FlushAhead& flushAhead_;
    std::array<Copy, kWindow> slots_;
    std::array<std::atomic<bool>, kWindow> done_{};
    std::vector<std::thread> threads_;
    // Only for sleeping: copies are claimed and handed back through the counters.
    std::mutex mutex_;
    std::condition_variable work_;
    std::condition_variable finished_;
    // Copies from head_ (the oldest not handed back; the run thread's alone) to tail_ are in
    // use; next_ is the first no one has claimed. Each counts up for ever; a slot is its count
    // modulo the window.
    std::size_t head_ = 0;
    std::atomic<std::size_t> next_{0};
    std::atomic<std::size_t> tail_{0};
    std::atomic<bool> stopping_{false};
    // The run thread sleeps until the copy awaited_ is made.
    std::atomic<bool> waiting_{false};
    std::atomic<std::size_t> awaited_{0};
    // Workers asleep for want of work: only they need waking. A worker woken clears waking_.
    std::atomic<int> idle_{0};
    std::atomic<bool> waking_{false};
    std::atomic<bool> dropping_{false};
};

} // namespace vorn::engine
