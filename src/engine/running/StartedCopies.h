#pragma once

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

    explicit StartedCopies(int workers);
    // Waits for the copies under way; the rest are dropped.
    ~StartedCopies();
    StartedCopies(const StartedCopies&) = delete;
    StartedCopies& operator=(const StartedCopies&) = delete;

    bool empty() const { return head_ == tail_; }
    bool full() const { return tail_ - head_ == kWindow; }
    // Hands a copy to the workers; only when not full.
    void start(Copy copy);
    // The oldest copy not handed back, once its worker is done with it (waiting for that when
    // `wait`); null when there is none or it isn't done and `wait` is off.
    Copy* oldest(bool wait);
    // Lets go of the oldest copy once the run has finished it.
    void dropOldest();
    // Copies not yet begun are dropped from now on (made stays empty): the run stops.
    void dropUnstarted() { dropping_.store(true, std::memory_order_relaxed); }

private:
    void serve();

    // Few enough copies under way that what their items hold stays small, enough to keep the
    // workers busy across a folder's files.
    static constexpr std::size_t kWindow = 64;
    std::array<Copy, kWindow> slots_;
    std::array<std::atomic<bool>, kWindow> done_{};
    std::vector<std::thread> threads_;
    std::mutex mutex_;
    std::condition_variable work_;
    std::condition_variable finished_;
    // Slots from head_ (oldest not handed back) to tail_ are in use; next_ is the first no
    // worker has taken. Each counts up for ever; a slot is its count modulo the window.
    std::size_t head_ = 0;
    std::size_t next_ = 0;
    std::size_t tail_ = 0;
    bool stopping_ = false;
    bool waiting_ = false;
    // Workers asleep for want of work: only they need waking.
    int idle_ = 0;
    std::atomic<bool> dropping_{false};
};

} // namespace vorn::engine
