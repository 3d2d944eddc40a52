#pragma once

#include <QByteArray>

#include <condition_variable>
#include <cstdint>
#include <cstddef>
#include <deque>
#include <mutex>
#include <optional>
#include <vector>

namespace vorn::daemon {

// Read buffers between the thread that reads the kernel's events and the thread that handles
// them. Free buffers are kept for reuse (a few at most); filled ones wait, oldest first, up to
// a bound in bytes. When the bound would be passed the buffer is dropped and the handler is
// told once, in its place in the queue, that events were lost.
class BufferQueue {
public:
    static constexpr std::size_t kBufferSize = 64 * 1024;
    static constexpr std::size_t kMaxFreeBuffers = 6;

    // What the handler takes from the queue: a filled buffer, or the news that events were
    // lost (a dropped buffer, or a failed read), or that the mounts changed, or a barrier: every
    // buffer queued before it has been handled once the handler reaches it.
    struct Item {
        enum class Kind { Events, EventsLost, MountsChanged, Barrier, Stop } kind = Kind::Events;
        QByteArray buffer;
        std::uint64_t barrier = 0; // which one, for a barrier
    };

    explicit BufferQueue(std::size_t maxQueuedBytes) : maxQueuedBytes_(maxQueuedBytes) {}

    // A free buffer of kBufferSize bytes (reused when one is free).
    QByteArray takeFreeBuffer();
    // Queues a filled buffer (its size is the bytes read). False when it was dropped.
    bool pushFilled(QByteArray buffer);
    // Queues a notice (not subject to the bound; a notice of lost events is queued once until
    // the handler has taken it).
    void pushNotice(Item::Kind kind);
    void pushBarrier(std::uint64_t barrier);
    // Waits for the next item.
    Item takeNext();
    // Whether an item waits to be taken.
    bool hasQueued() const;
    // Gives a handled buffer back for reuse.
    void releaseBuffer(QByteArray buffer);

    std::size_t freeBufferCount() const;

private:
    mutable std::mutex lock_;
    std::condition_variable filled_;
    std::deque<Item> queue_;
    std::vector<QByteArray> free_;
    std::size_t queuedBytes_ = 0;
    std::size_t maxQueuedBytes_;
    bool lossQueued_ = false;
};

} // namespace vorn::daemon
