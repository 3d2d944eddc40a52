/*
 * Checks the test environment: a session bus that carries signals between connections, a system
 * bus at another address on which a service name can be claimed, a system root under /var/tmp and
 * the offscreen Qt platform. The signal check sends on one connection and receives on another, so
 * the message has to pass through the bus daemon.
 */
#include "support/TestEnvironment.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QElapsedTimer>

#include <gtest/gtest.h>

using vorn::test::TestEnvironment;

namespace {
// Keeps the text of the last signal delivered. The string-based SLOT() connection finds onPing
// through the meta-object, hence Q_OBJECT and the .moc file included at the end.
class SignalCatcher : public QObject {
    Q_OBJECT
public:
    QString received;
public slots:
    void onPing(const QString& text) { received = text; }
};

// A failed ASSERT returns from this function only, so the calling test still goes on to its next
// statement.
void roundTripSignal(const QDBusConnection& sender, const QDBusConnection& receiverConnection) {
    SignalCatcher catcher;
    // connect() is not const, so a copy is made; it refers to the same underlying connection.
    QDBusConnection receiver = receiverConnection;
    ASSERT_TRUE(receiver.connect(QString(), QStringLiteral("/org/vorn/test"),
                                 QStringLiteral("org.vorn.Test"), QStringLiteral("Ping"), &catcher,
                                 SLOT(onPing(QString))));
    // A round trip on the receiving connection makes sure the bus has its match rule first.
    receiver.interface()->isServiceRegistered(QStringLiteral("org.freedesktop.DBus"));
    QDBusMessage ping = QDBusMessage::createSignal(
        QStringLiteral("/org/vorn/test"), QStringLiteral("org.vorn.Test"), QStringLiteral("Ping"));
    ping << QStringLiteral("hello");
    ASSERT_TRUE(sender.send(ping));
    QElapsedTimer timer;
    timer.start();
    // The slot runs only while events are processed. After 5 seconds the loop gives up, the text
    // is still empty and the comparison below fails.
    while (catcher.received.isEmpty() && timer.elapsed() < 5000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    EXPECT_EQ(catcher.received, QStringLiteral("hello"));
}
} // namespace

TEST(TestEnvironment, SessionBusIsPrivateAndCarriesSignals) {
    ASSERT_FALSE(TestEnvironment::sessionBusAddress().isEmpty());
    QDBusConnection bus = QDBusConnection::sessionBus();
    ASSERT_TRUE(bus.isConnected()) << bus.lastError().message().toStdString();
    QDBusConnection other = QDBusConnection::connectToBus(TestEnvironment::sessionBusAddress(),
                                                          QStringLiteral("second-session"));
    ASSERT_TRUE(other.isConnected());
    roundTripSignal(other, bus);
    QDBusConnection::disconnectFromBus(QStringLiteral("second-session"));
}

TEST(TestEnvironment, SystemBusStandInAdmitsTheDaemonNames) {
    QDBusConnection bus = QDBusConnection::systemBus();
    ASSERT_TRUE(bus.isConnected()) << bus.lastError().message().toStdString();
    EXPECT_NE(TestEnvironment::systemBusAddress(), TestEnvironment::sessionBusAddress());
    ASSERT_TRUE(bus.registerService(QStringLiteral("org.vorn.vornd.status")));
    EXPECT_TRUE(
        bus.interface()->isServiceRegistered(QStringLiteral("org.vorn.vornd.status")).value());
    // The name must be unknown here, which shows two separate buses and not two addresses of one.
    EXPECT_FALSE(QDBusConnection::sessionBus()
                     .interface()
                     ->isServiceRegistered(QStringLiteral("org.vorn.vornd.status"))
                     .value());
    bus.unregisterService(QStringLiteral("org.vorn.vornd.status"));
}

TEST(TestEnvironment, EachProcessHasItsOwnSystemRootAndOffscreenPlatform) {
    EXPECT_TRUE(TestEnvironment::systemRoot().startsWith(QStringLiteral("/var/tmp/vorn-root-")));
    EXPECT_EQ(qEnvironmentVariable("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
}

#include "TestEnvironmentTest.moc"
