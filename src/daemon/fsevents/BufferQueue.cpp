/*
 * Passes filled buffers from the reading thread to the handling thread and empty ones back, all
 * under one mutex. A buffer goes round through takeFreeBuffer, pushFilled, takeNext and
 * releaseBuffer. Notices and barriers share the queue with the events, so each is taken only after
 * what was queued before it.
 */
#include "daemon/fsevents/BufferQueue.h"

namespace vorn::daemon {

QByteArray BufferQueue::takeFreeBuffer() {
    QByteArray buffer;
    {
        std::lock_guard guard(lock_);
        if (!free_.empty()) {
            buffer = std::move(free_.back());
            free_.pop_back();
        }
    }
    // A reused buffer may still have the shorter length of its last read. Any allocation happens
    // here, after the lock is released.
    buffer.resize(kBufferSize);
    return buffer;
}

bool BufferQueue::pushFilled(QByteArray buffer) {
    {
        std::lock_guard guard(lock_);
        const auto size = static_cast<std::size_t>(buffer.size());
        // With a bound of 131072 bytes two full buffers of 65536 fit exactly; one more byte is
        // refused until the handler takes an item of events.
        if (queuedBytes_ + size > maxQueuedBytes_) {
            // A run of dropped buffers leaves a single notice, until takeNext clears the flag.
            if (!lossQueued_) {
                queue_.push_back({Item::Kind::EventsLost, {}});
                lossQueued_ = true;
            }
            if (free_.size() < kMaxFreeBuffers) free_.push_back(std::move(buffer));
            filled_.notify_one();
            return false;
        }
        queuedBytes_ += size;
        queue_.push_back({Item::Kind::Events, std::move(buffer)});
    }
    filled_.notify_one();
    return true;
}

void BufferQueue::pushNotice(Item::Kind kind) {
    {
        std::lock_guard guard(lock_);
        if (kind == Item::Kind::EventsLost) {
            if (lossQueued_) return;
            lossQueued_ = true;
        }
        queue_.push_back({kind, {}});
    }
    filled_.notify_one();
}

void BufferQueue::pushBarrier(std::uint64_t barrier) {
    {
        std::lock_guard guard(lock_);
        queue_.push_back({Item::Kind::Barrier, {}, barrier});
    }
    filled_.notify_one();
}

BufferQueue::Item BufferQueue::takeNext() {
    std::unique_lock guard(lock_);
    filled_.wait(guard, [this] { return !queue_.empty(); });
    Item item = std::move(queue_.front());
    queue_.pop_front();
    // The bytes stop counting when the buffer is taken, not when it is released, so the one being
    // handled leaves its room to the reader.
    if (item.kind == Item::Kind::Events)
        queuedBytes_ -= static_cast<std::size_t>(item.buffer.size());
    else if (item.kind == Item::Kind::EventsLost)
        lossQueued_ = false;
    return item;
}

bool BufferQueue::hasQueued() const {
    std::lock_guard guard(lock_);
    return !queue_.empty();
}

void BufferQueue::releaseBuffer(QByteArray buffer) {
    std::lock_guard guard(lock_);
    if (free_.size() < kMaxFreeBuffers) free_.push_back(std::move(buffer));
}

std::size_t BufferQueue::freeBufferCount() const {
    std::lock_guard guard(lock_);
    return free_.size();
}

} // namespace vorn::daemon
