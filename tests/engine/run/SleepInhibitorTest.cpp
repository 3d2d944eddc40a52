#include "engine/run/SleepInhibitor.h"

#include <QDBusConnection>
#include <QDBusUnixFileDescriptor>
#include <QTest>

#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

using namespace vorn;

namespace {

// Stands in for logind on the test's system bus. Its lock is the write end of a pipe: held
// while a copy of it is open anywhere, which the read end tells.
class FakeLogind : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.login1.Manager")
public:
    FakeLogind()
        : bus_(
              QDBusConnection::connectToBus(QDBusConnection::SystemBus, QStringLiteral("logind"))) {
        EXPECT_EQ(::pipe2(pipe_, O_CLOEXEC), 0);
        EXPECT_TRUE(bus_.registerObject(QStringLiteral("/org/freedesktop/login1"), this,
                                        QDBusConnection::ExportAllSlots));
        EXPECT_TRUE(bus_.registerService(QStringLiteral("org.freedesktop.login1")));
    }
    ~FakeLogind() override {
        bus_.unregisterService(QStringLiteral("org.freedesktop.login1"));
        QDBusConnection::disconnectFromBus(QStringLiteral("logind"));
        ::close(pipe_[0]);
        if (pipe_[1] >= 0) ::close(pipe_[1]);
    }

    bool lockHeld() const {
        pollfd end{pipe_[0], POLLIN, 0};
        ::poll(&end, 1, 0);
        return (end.revents & POLLHUP) == 0;
    }

    QStringList asked;

public slots:
    QDBusUnixFileDescriptor Inhibit(const QString& what, const QString& who, const QString& why,
                                    const QString& mode) {
        asked = {what, who, why, mode};
        // Only the answer's copy stays.
        QDBusUnixFileDescriptor lock(pipe_[1]);
        ::close(pipe_[1]);
        pipe_[1] = -1;
        return lock;
    }

private:
    QDBusConnection bus_;
    int pipe_[2] = {-1, -1};
};

} // namespace

// The run asks for the lock without waiting for the answer; the lock lasts until it lets go,
// also when it lets go before the answer came.
TEST(SleepInhibitor, TheLockHoldsFromLogindsAnswerUntilReleased) {
    for (const bool releasedBeforeTheAnswer : {false, true}) {
        SCOPED_TRACE(releasedBeforeTheAnswer ? "released before the answer"
                                             : "released after the answer");
        FakeLogind logind;
        engine::SleepInhibitor inhibitor;
        inhibitor.acquire();
        if (!releasedBeforeTheAnswer) {
            EXPECT_TRUE(QTest::qWaitFor([&] { return !logind.asked.isEmpty(); }));
            EXPECT_EQ(
                logind.asked,
                (QStringList{QStringLiteral("idle:sleep"), QStringLiteral("Vorn"),
                             QStringLiteral("A backup is running"), QStringLiteral("block")}));
            EXPECT_TRUE(logind.lockHeld());
        }
        inhibitor.release();
        EXPECT_TRUE(QTest::qWaitFor([&] { return !logind.asked.isEmpty(); }));
        EXPECT_TRUE(QTest::qWaitFor([&] { return !logind.lockHeld(); }));
    }
}

#include "SleepInhibitorTest.moc"
