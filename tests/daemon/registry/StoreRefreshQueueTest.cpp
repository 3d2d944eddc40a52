/*
 * Drives StoreRefreshQueue against a fake registry that records its calls and can hold a refresh
 * until the test lets it go. The tests call the queue from their own thread and learn through the
 * fake's condition variable when a refresh has begun or ended, so they need no sleeps of guessed
 * length. One test checks that repeated requests merge, the other that callers aren't held up and
 * that a late change is read again.
 */
#include "daemon/registry/StoreRefreshQueue.h"

#include <QStringList>

#include <gtest/gtest.h>

#include <condition_variable>
#include <mutex>

using namespace vorn::daemon;
using namespace std::chrono_literals;

namespace {

// A registry whose refreshes are recorded, and can be held until the test lets them go.
class HeldRegistry : public StoreRegistryLink {
public:
    // The path is noted before the wait and again after it, so a test can tell a refresh that has
    // begun from one that has ended. Waiting releases lock_, which lets hold() and the getters in.
    void refreshStoreAtPath(const QString& path) override {
        std::unique_lock guard(lock_);
        started_.append(path);
        changed_.notify_all();
        changed_.wait(guard, [this] { return !held_; });
        refreshed_.append(path);
        changed_.notify_all();
    }
    void registerStoreLocation(const QString& path, uid_t) override {
        std::lock_guard guard(lock_);
        registered_.append(path);
    }
    QSet<uid_t> ownersOfScript(const QString&) override { return {}; }
    void hold(bool held) {
        std::lock_guard guard(lock_);
        held_ = held;
        changed_.notify_all();
    }
    // Waits until `count` refreshes have started (true), or gives up after a long while.
    bool waitForStarted(qsizetype count) {
        std::unique_lock guard(lock_);
        return changed_.wait_for(guard, 20s, [&] { return started_.size() >= count; });
    }
    bool waitForRefreshed(qsizetype count) {
        std::unique_lock guard(lock_);
        return changed_.wait_for(guard, 20s, [&] { return refreshed_.size() >= count; });
    }
    QStringList refreshed() {
        std::lock_guard guard(lock_);
        return refreshed_;
    }
    QStringList registered() {
        std::lock_guard guard(lock_);
        return registered_;
    }

private:
    std::mutex lock_;
    std::condition_variable changed_;
    bool held_ = false;
    QStringList started_;
    QStringList refreshed_;
    QStringList registered_;
};

const QString kAnn = QStringLiteral("/home/ann/.local/share/Vorn/Vorn6Pro.vorndata");
const QString kBob = QStringLiteral("/home/bob/.local/share/Vorn/Vorn6Pro.vorndata");

} // namespace

TEST(StoreRefreshQueue, ABurstOfChangesToOneStoreIsOneRefresh) {
    HeldRegistry registry;
    {
        // The queue is destroyed at the end of this scope, while the registry it was given still
        // exists.
        StoreRefreshQueue queue(registry, 200ms);
        for (int write = 0; write < 50; ++write)
            queue.refreshStoreAtPath(kAnn);
        queue.refreshStoreAtPath(kBob);
        ASSERT_TRUE(registry.waitForRefreshed(2));
    }
    QStringList refreshed = registry.refreshed();
    // Sorted because either store may be refreshed first.
    refreshed.sort();
    EXPECT_EQ(refreshed, (QStringList{kAnn, kBob}));
}

TEST(StoreRefreshQueue, TheAskerNeverWaitsForARefreshAndAChangeDuringOneIsReadAfterIt) {
    HeldRegistry registry;
    registry.hold(true);
    StoreRefreshQueue queue(registry, 0ms);
    queue.refreshStoreAtPath(kAnn);
    // Without this wait the next request could merge with the first, before its refresh had begun,
    // and only one refresh would follow.
    ASSERT_TRUE(registry.waitForStarted(1));
    // The first refresh is still held: these calls return at once all the same.
    queue.refreshStoreAtPath(kAnn);
    queue.registerStoreLocation(kBob, 1000);
    // Checked without waiting: a registration has to reach the registry before the call returns,
    // even while a refresh is held.
    EXPECT_EQ(registry.registered(), QStringList{kBob});
    registry.hold(false);
    ASSERT_TRUE(registry.waitForRefreshed(2));
    EXPECT_EQ(registry.refreshed(), (QStringList{kAnn, kAnn}));
}
