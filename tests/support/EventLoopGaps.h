#pragma once

#include <QElapsedTimer>
#include <QTimer>

#include <algorithm>
#include <functional>

namespace vorn::test {

// A zero-delay timer that records the longest time between its firings while it runs: a
// blocking call on the event loop shows as a long gap. Each firing may also do some work.
class EventLoopGaps {
public:
    // A call that waits on a stopped peer holds the loop for its whole timeout of a second; a
    // busy test machine may delay a turn by a few hundred milliseconds without anything waiting.
    static constexpr qint64 kWaitedOnAPeerMs = 900;

    explicit EventLoopGaps(std::function<void()> eachTick = {}) : eachTick_(std::move(eachTick)) {
        tick_.setInterval(0);
        QObject::connect(&tick_, &QTimer::timeout, [this] {
            longest_ = std::max(longest_, sinceTick_.restart());
            if (eachTick_) eachTick_();
        });
        sinceTick_.start();
        tick_.start();
    }
    void stop() { tick_.stop(); }
    qint64 longestMs() const { return longest_; }

private:
    std::function<void()> eachTick_;
    QElapsedTimer sinceTick_;
    QTimer tick_;
    qint64 longest_ = 0;
};

} // namespace vorn::test
