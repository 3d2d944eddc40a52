#include "engine/running/StartedCopies.h"

namespace vorn::engine {

StartedCopies::StartedCopies(int workers) {
    threads_.reserve(std::size_t(workers));
    for (int i = 0; i < workers; ++i)
        threads_.emplace_back([this] { serve(); });
}

StartedCopies::~StartedCopies() {
    dropUnstarted();
    {
        const std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    work_.notify_all();
    for (std::thread& thread : threads_)
        thread.join();
}

void StartedCopies::start(Copy copy) {
    const std::size_t slot = tail_ % kWindow;
    slots_[slot] = std::move(copy);
    done_[slot].store(false, std::memory_order_relaxed);
    bool wake = false;
    {
        const std::lock_guard lock(mutex_);
        ++tail_;
        wake = idle_ > 0;
    }
    if (wake) work_.notify_one();
}

StartedCopies::Copy* StartedCopies::oldest(bool wait) {
    if (empty()) return nullptr;
    const std::size_t slot = head_ % kWindow;
    if (done_[slot].load(std::memory_order_acquire)) return &slots_[slot];
    if (!wait) return nullptr;
    std::unique_lock lock(mutex_);
    waiting_ = true;
    finished_.wait(lock, [&] { return done_[slot].load(std::memory_order_acquire); });
    waiting_ = false;
    return &slots_[slot];
}

void StartedCopies::dropOldest() {
    slots_[head_ % kWindow] = Copy();
    const std::lock_guard lock(mutex_);
    ++head_;
}

void StartedCopies::serve() {
    std::unique_lock lock(mutex_);
    for (;;) {
        if (!stopping_ && next_ == tail_) {
            ++idle_;
            work_.wait(lock, [&] { return stopping_ || next_ != tail_; });
            --idle_;
        }
        if (next_ == tail_) return;
        const std::size_t slot = next_++ % kWindow;
        lock.unlock();
        Copy& copy = slots_[slot];
        if (!dropping_.load(std::memory_order_relaxed))
            copy.made = copy.folder->makeFreshFile(copy.item->nativeName(), *copy.source,
                                                   *copy.sourceFolder, *copy.destination);
        done_[slot].store(true, std::memory_order_release);
        lock.lock();
        if (waiting_) finished_.notify_one();
    }
}

} // namespace vorn::engine
