/*
 * Checks a queue of event buffers that is bounded by total bytes and keeps a small stock of
 * reusable buffers. Buffers that do not fit are dropped, and a marker takes their place in the
 * order, so the reader learns where events went missing.
 */
#include "daemon/fsevents/BufferQueue.h"

#include <gtest/gtest.h>

using namespace vorn::daemon;
using Kind = BufferQueue::Item::Kind;

// With a bound of 100, 60 + 60 is refused but 60 + 40 just fits. The two refusals in a row leave
// one marker, placed between the buffers that were accepted.
TEST(BufferQueue, APassedBoundDropsTheBufferAndSaysOnceThatEventsWereLost) {
    BufferQueue queue(100);
    EXPECT_TRUE(queue.pushFilled(QByteArray(60, 'a')));
    EXPECT_FALSE(queue.pushFilled(QByteArray(60, 'b')));
    EXPECT_FALSE(queue.pushFilled(QByteArray(60, 'c')));
    EXPECT_TRUE(queue.pushFilled(QByteArray(40, 'd'))); // still within the bound

    const BufferQueue::Item first = queue.takeNext();
    EXPECT_EQ(first.kind, Kind::Events);
    EXPECT_EQ(first.buffer, QByteArray(60, 'a'));
    EXPECT_EQ(queue.takeNext().kind, Kind::EventsLost);
    EXPECT_EQ(queue.takeNext().buffer, QByteArray(40, 'd'));

    // Once taken, a new loss is told again.
    EXPECT_TRUE(queue.pushFilled(QByteArray(100, 'e')));
    // The queue was emptied, so a buffer of exactly 100 fits and a single byte more is a loss.
    EXPECT_FALSE(queue.pushFilled(QByteArray(1, 'f')));
    EXPECT_EQ(queue.takeNext().kind, Kind::Events);
    EXPECT_EQ(queue.takeNext().kind, Kind::EventsLost);
}

TEST(BufferQueue, AtMostAFewFreeBuffersAreKept) {
    BufferQueue queue(1 << 20);
    for (int i = 0; i < 10; ++i)
        queue.releaseBuffer(QByteArray(8, 'x'));
    EXPECT_EQ(queue.freeBufferCount(), BufferQueue::kMaxFreeBuffers);
    // Buffers released with 8 bytes come back at full size, ready to be filled again.
    EXPECT_EQ(queue.takeFreeBuffer().size(), qsizetype(BufferQueue::kBufferSize));
    EXPECT_EQ(queue.freeBufferCount(), BufferQueue::kMaxFreeBuffers - 1);
}
