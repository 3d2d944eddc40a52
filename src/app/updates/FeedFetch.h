#pragma once

#include "core/util/Result.h"

#include <QByteArray>
#include <QObject>
#include <QUrl>

#include <atomic>
#include <functional>
#include <memory>
#include <thread>

namespace vorn::app {

// Failures of a fetch (Error::vorn codes); the transfer's own reason is in the description.
inline constexpr int kFetchFailed = 5611;   // no connection, a closed one, an HTTP error status
inline constexpr int kFetchTooLarge = 5612; // the answer ran past kMaxFeedBytes

// Fetches one address at a time over HTTP(S) on a thread of its own, so the window never waits
// for the network; the answer comes back on the thread that owns this object. Going away cancels
// a fetch under way and waits the moment it takes to stop.
class FeedFetch : public QObject {
    Q_OBJECT
public:
    using Done = std::function<void(Result<QByteArray>)>;
    static constexpr qsizetype kMaxFeedBytes = 4 * 1024 * 1024;

    explicit FeedFetch(QObject* parent = nullptr);
    ~FeedFetch() override;

    bool busy() const { return busy_; }
    // Starts fetching; `done` is called later on this object's thread, never from within this
    // call. False (and nothing started) while an earlier fetch is under way.
    //
    // Failures handed to `done`: kFetchFailed, kFetchTooLarge.
    bool start(const QUrl& url, Done done);

private:
    void finish(Result<QByteArray> answer);

    std::thread thread_;
    std::shared_ptr<std::atomic<bool>> cancelled_;
    Done done_;
    bool busy_ = false;
};

} // namespace vorn::app
