/*
 * Plays logind on the test's system bus and checks that the watcher's callback runs for a wake-up
 * and not for the sleep before it. The fake takes logind's bus name before the watcher is built,
 * and waitUntil runs the event loop while the test waits for the callback.
 */
#include "daemon/scheduler/PowerWatcher.h"

#include "SchedulerFixture.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>

#include <gtest/gtest.h>

using namespace vorn;

namespace {

// Stands in for logind on the test's system bus and announces sleep and wake.
class FakeLogind {
public:
    FakeLogind()
        : bus_(
              QDBusConnection::connectToBus(QDBusConnection::SystemBus, QStringLiteral("logind"))) {
        EXPECT_TRUE(bus_.registerService(QStringLiteral("org.freedesktop.login1")));
    }
    ~FakeLogind() {
        bus_.unregisterService(QStringLiteral("org.freedesktop.login1"));
        QDBusConnection::disconnectFromBus(QStringLiteral("logind"));
    }
    void prepareForSleep(bool sleeping) {
        QDBusMessage signal = QDBusMessage::createSignal(
            QStringLiteral("/org/freedesktop/login1"),
            QStringLiteral("org.freedesktop.login1.Manager"), QStringLiteral("PrepareForSleep"));
        signal << sleeping;
        EXPECT_TRUE(bus_.send(signal));
    }

private:
    QDBusConnection bus_;
};

} // namespace

TEST(PowerWatcherTest, OnlyTheComputerResumingIsPassedOn) {
    FakeLogind logind;
    int resumes = 0;
    daemon::PowerWatcher watcher([&] { ++resumes; });
    ASSERT_TRUE(watcher.isListening());

    // Both signals leave on one connection, and D-Bus keeps the order of one sender's messages, so
    // a count of one after the second also rules out the first.
    logind.prepareForSleep(true);
    logind.prepareForSleep(false);
    ASSERT_TRUE(test::waitUntil([&] { return resumes > 0; }));
    // The announcement of sleep, sent first, has been handled by now.
    EXPECT_EQ(resumes, 1);
}
