#pragma once

#include "engine/copier/FlushAhead.h"
#include "engine/items/ConcreteItem.h"
#include "engine/items/Item.h"

#include <array>
#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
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
// meanwhile, and nothing but the worker touches an item's objects until then. Each worker
// copies into a folder no other one is copying into while there is one: two copies into one
// folder queue on its lock, and on some file systems on the lock of the part of the disk its
// new files go to.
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

    bool empty() const { return head() == tail_.load(std::memory_order_relaxed); }
    // How many copies were started, and how many of them handed back, since this was made.
    std::size_t started() const { return tail_.load(std::memory_order_relaxed); }
    std::size_t handedBack() const { return head(); }
    bool full() const { return tail_.load(std::memory_order_relaxed) - head() == kWindow; }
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
    // A slot's state, with the count of the copy it holds, so that a look at a slot reused
    // since for a later copy never takes it for the earlier one.
    enum class State : std::uint64_t { Waiting, Begun, Done };
    static std::uint64_t tagOf(std::size_t count, State state) {
        return std::uint64_t(count) << 2 | std::uint64_t(state);
    }
    std::size_t head() const { return head_.load(std::memory_order_relaxed); }
    bool isDone(std::size_t count) const {
        return tags_[count % kWindow] == tagOf(count, State::Done);
    }
    // Takes the copy of that count for the caller when no one has begun it.
    bool take(std::size_t count);
    void serve(std::size_t worker);
    // The count of a copy no one has begun, now taken by the worker; none when there is none.
    std::optional<std::size_t> claim(std::size_t worker);
    // Makes the claimed copy (unless the run stops) and tells a run thread waiting for it.
    void make(std::size_t count);
    // Wakes sleeping workers: one, or all of them.
    void wake(bool all);
    // Whether the copy `head` is made, and `made` copies in all.
    bool ready(std::size_t head, std::size_t made) const { return isDone(head) && made_ >= made; }
    // Sleeps until it is.
    void waitFor(std::size_t head, std::size_t made);

    // Few enough copies under way that what their items hold stays small, enough to keep the
    // workers busy across a folder's files and to hold the next folders' copies too, so that
    // each worker can copy into a folder of its own.
    static constexpr std::size_t kWindow = 256;
    // A sleeping worker is woken once this many copies wait, not for each: a wake and the sleep
    // after it cost two system calls, more than a small copy's own. A copy waited for before
    // then is made by the run thread itself.
    static constexpr std::size_t kWakeAt = 8;
    copier::FlushAhead& flushAhead_;
    std::array<Copy, kWindow> slots_;
    std::array<std::atomic<std::uint64_t>, kWindow> tags_{};
    // The folder each slot's copy goes into, for the workers to tell folders apart.
    std::array<std::atomic<const ConcreteItem*>, kWindow> folders_{};
    // The folder each worker is copying into, null while it has no copy.
    std::vector<std::atomic<const ConcreteItem*>> busyIn_;
    std::vector<std::thread> threads_;
    // Only for sleeping: copies are claimed and handed back through the counters and tags.
    std::mutex mutex_;
    std::condition_variable work_;
    std::condition_variable finished_;
    // Copies from head_ (the oldest not handed back; only the run thread moves it) to tail_
    // are in use; unbegun_ of them wait for someone to begin them. Each count goes up for
    // ever; a slot is its count modulo the window.
    std::atomic<std::size_t> head_{0};
    std::atomic<std::size_t> tail_{0};
    std::atomic<std::size_t> unbegun_{0};
    std::atomic<bool> stopping_{false};
    // Copies made since this was made.
    std::atomic<std::size_t> made_{0};
    // The run thread sleeps until the copy awaitedHead_ is made, and awaitedMade_ in all.
    std::atomic<bool> waiting_{false};
    std::atomic<std::size_t> awaitedHead_{0};
    std::atomic<std::size_t> awaitedMade_{0};
    // Workers asleep for want of work: only they need waking. A worker woken clears waking_.
    std::atomic<int> idle_{0};
    std::atomic<bool> waking_{false};
    std::atomic<bool> dropping_{false};
};

} // namespace vorn::engine
