/*
 * Posts notifications as D-Bus signals and checks what arrives, on which bus and how often. Two
 * kinds of listener are compared: NotificationObserver, which filters and passes a notification on
 * once, and RawCounter, which sees the bare signals of one bus. Listeners are set up before
 * anything is posted, since a signal sent earlier is not kept for them. To show that something did
 * not arrive, a test waits for a later post on the same bus and then looks at the count.
 */
#include "core/ipc/Notifications.h"
#include "core/ipc/NotificationObserver.h"

#include "core/ipc/Bus.h"
#include "core/ipc/BusNames.h"

#include "PeerProcess.h"

#include <QCoreApplication>
#include <QDBusConnection>

#include <gtest/gtest.h>

using namespace vorn;
using namespace vorn::ipc;

namespace {
// Counts the raw signals of one notification on one bus, below the observer's de-duplication.
class RawCounter : public QObject {
    Q_OBJECT
public:
    RawCounter(BusKind bus, const QString& name) {
        // The empty service name matches signals from whichever sender, this process included. The
        // string-based SLOT form needs the Q_OBJECT macro and the .moc include at the end of the
        // file.
        busConnection(bus).connect(QString(), kNotificationPath, kNotificationInterface, name, this,
                                   SLOT(count(QDBusMessage)));
    }
    int seen = 0;
public slots:
    void count(const QDBusMessage&) { ++seen; }
};

// Everything an observer passed on, in order.
class Received : public QList<Notification> {
public:
    explicit Received(NotificationObserver& observer) {
        // The lambda captures this without a context object, so destroying the list doesn't
        // disconnect it. The observer must not emit once the list is gone; the tests declare the
        // list right after the observer and run no events in between.
        QObject::connect(&observer, &NotificationObserver::received,
                         [this](const Notification& n) { append(n); });
    }
};

Notification receivedAt(const Received& received, int index) {
    return received.at(index);
}
} // namespace

TEST(Notifications, RunCompletedFromAnotherProcessCarriesTheRunUUID) {
    NotificationObserver observer({kRunCompletedNotification});
    // The observer must be subscribed before the poster starts, or the signal could pass unseen.
    ASSERT_TRUE(observer.isListening());
    Received received(observer);
    const QString runUUID = QStringLiteral("6CD974CC-C391-4276-A9A0-30E661AB2030");

    test::PeerProcess poster({QStringLiteral("post"), kRunCompletedNotification, QString(), runUUID,
                              QStringLiteral("all")});
    ASSERT_EQ(poster.waitForExit(), 0) << poster.standardError().toStdString();
    ASSERT_TRUE(test::spinUntil([&] { return received.count() > 0; }));
    const Notification n = receivedAt(received, 0);
    EXPECT_EQ(n.name, kRunCompletedNotification);
    EXPECT_EQ(n.userInfo.value(kRunUUIDKey).toString(), runUUID);
}

TEST(Notifications, PostToAllSessionsTravelsBothBusesAndIsDeliveredOnce) {
    NotificationObserver observer({kEngineStartedNotification});
    Received received(observer);
    RawCounter onSession(BusKind::Session, kEngineStartedNotification);
    RawCounter onSystem(BusKind::System, kEngineStartedNotification);

    const QString server = engineServiceName(4242);
    ASSERT_TRUE(
        postNotification({kEngineStartedNotification, server, {}}, Reach::AllSessions).ok());
    // Both raw copies have to be here before the observer's count means anything: stopping at the
    // first would miss a second delivery. Testing for exactly 1 also makes a duplicate on one bus
    // run into the time limit.
    ASSERT_TRUE(test::spinUntil([&] { return onSession.seen == 1 && onSystem.seen == 1; }));
    QCoreApplication::processEvents();
    ASSERT_EQ(received.count(), 1);
    EXPECT_EQ(receivedAt(received, 0).object, server);
    EXPECT_TRUE(receivedAt(received, 0).userInfo.isEmpty());
}

TEST(Notifications, PostToThisSessionStaysOffTheSystemBus) {
    RawCounter onSession(BusKind::Session, kRunStartedNotification);
    RawCounter onSystem(BusKind::System, kRunStartedNotification);
    RawCounter systemSentinel(BusKind::System, kRunCompletedNotification);
    ASSERT_TRUE(postNotification({kRunStartedNotification, {}, {}}, Reach::ThisSession).ok());
    // A later post on the system bus: once it is here, the first would have been too.
    ASSERT_TRUE(postNotification({kRunCompletedNotification, {}, {}}, Reach::AllSessions).ok());
    // The session count shows that the first post was really sent, so a zero on the system bus
    // isn't just a post that failed.
    ASSERT_TRUE(test::spinUntil([&] { return onSession.seen == 1 && systemSentinel.seen == 1; }));
    EXPECT_EQ(onSystem.seen, 0);
}

TEST(Notifications, ObserverPassesOnOnlyTheNamesItWatches) {
    NotificationObserver observer({kRunStartedNotification});
    Received received(observer);
    ASSERT_TRUE(
        postNotification({kRunCompletedNotification, {}, {{kRunUUIDKey, QStringLiteral("A")}}},
                         Reach::ThisSession)
            .ok());
    ASSERT_TRUE(
        postNotification({kRunStartedNotification, {}, {{kRunUUIDKey, QStringLiteral("B")}}},
                         Reach::ThisSession)
            .ok());
    ASSERT_TRUE(test::spinUntil([&] { return received.count() > 0; }));
    QCoreApplication::processEvents();
    // "A" was posted before "B" on the same bus, so had the observer let it through, there would
    // be two entries with "A" at index 0.
    ASSERT_EQ(received.count(), 1);
    EXPECT_EQ(receivedAt(received, 0).name, kRunStartedNotification);
    EXPECT_EQ(receivedAt(received, 0).userInfo.value(kRunUUIDKey).toString(), QStringLiteral("B"));
}

#include "NotificationsTest.moc"
