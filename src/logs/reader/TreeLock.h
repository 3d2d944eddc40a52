#pragma once

#include <atomic>
#include <mutex>

namespace vorn::logs {

// The lock over one reading's tree of items and its severity sets. The reader thread, the only
// one that changes them, holds it across many entries: a lock taken for every entry cost more
// than the entry. It lets go where it waits (for the file, for the main thread), and between
// two entries whenever another thread asks for the lock, which then gets it before the reader
// takes it again. Once the reader is done with the tree, the lock is no longer taken at all.
class TreeLock {
public:
    TreeLock() = default;
    TreeLock(const TreeLock&) = delete;
    TreeLock& operator=(const TreeLock&) = delete;

    // The reader's: takes the lock unless it holds it already.
    void hold() {
        if (held_) return;
        mutex_.lock();
        held_ = true;
    }
    // The reader's: lets go of the lock if it holds it.
    void release() {
        if (!held_) return;
        held_ = false;
        mutex_.unlock();
    }
    // The reader's, between two entries: lets in whoever waits for the lock.
    void letWaitersIn() {
        if (held_ && waiting_.load(std::memory_order_relaxed) != 0) handOver();
    }
    // The reader's, at its end: the tree changes no more.
    void finish() {
        release();
        done_.store(true, std::memory_order_release);
    }

    // A look at the tree from a thread other than the reader's, for as long as it lives. A
    // look within a look at the same tree on the same thread takes nothing more: the window
    // looks once for a whole row, whose parts look for themselves.
    class Reading {
    public:
        explicit Reading(TreeLock& lock);
        ~Reading();
        Reading(const Reading&) = delete;
        Reading& operator=(const Reading&) = delete;

    private:
        TreeLock* locked_ = nullptr; // none once the tree is done, or within a look at it
    };

private:
    void handOver();

    std::mutex mutex_;
    std::atomic<int> waiting_{0};
    std::atomic<bool> done_{false};
    bool held_ = false; // the reader's own
};

} // namespace vorn::logs
