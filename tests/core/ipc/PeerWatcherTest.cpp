/*
 * Watches names on the session bus and checks that a vanished peer is reported, whether its
 * process was killed, its connection closed, or its name was never owned. Reports arrive through
 * the event loop, so a test spins until one is there. Where no report, or no second one, is
 * expected, it lets events run once more before it counts.
 */
#include "core/ipc/PeerWatcher.h"

#include "core/ipc/Bus.h"

#include "PeerProcess.h"

#include <QCoreApplication>
#include <QDBusConnection>

#include <gtest/gtest.h>

using namespace vorn;
using namespace vorn::ipc;

namespace {
// The names a watcher reported, in order.
QStringList* reportsOf(PeerWatcher& watcher) {
    // The list is on the heap because the signal handler outlives this function. It is freed with
    // the watcher, so a reference to it must not be used after the watcher is destroyed.
    auto* names = new QStringList;
    QObject::connect(&watcher, &PeerWatcher::peerVanished,
                     [names](const QString& name) { *names << name; });
    QObject::connect(&watcher, &QObject::destroyed, [names] { delete names; });
    return names;
}
} // namespace

TEST(PeerWatcher, ReportsAPeerThatIsKilled) {
    const QString name = QStringLiteral("org.vorn.test.watched");
    test::PeerProcess peer({QStringLiteral("serve"), QStringLiteral("session"), name});
    ASSERT_TRUE(peer.waitUntilReady());
    PeerWatcher watcher(BusKind::Session);
    QStringList& vanished = *reportsOf(watcher);
    watcher.watch(name);
    QCoreApplication::processEvents();
    EXPECT_EQ(vanished.count(), 0);

    peer.kill();
    ASSERT_TRUE(test::spinUntil([&] { return vanished.count() > 0; }));
    EXPECT_EQ(vanished.value(0), name);
    // A report ends the watch on that name; a caller who wants to follow a new owner has to watch
    // again.
    EXPECT_FALSE(watcher.isWatching(name));
}

TEST(PeerWatcher, ReportsAClientConnectionThatCloses) {
    const QString connectionName = QStringLiteral("watched-client");
    QString uniqueName;
    {
        // The connection closes only once no QDBusConnection refers to it.
        const QDBusConnection client =
            QDBusConnection::connectToBus(QDBusConnection::SessionBus, connectionName);
        ASSERT_TRUE(client.isConnected());
        uniqueName = client.baseService();
    }

    PeerWatcher watcher(BusKind::Session);
    QStringList& vanished = *reportsOf(watcher);
    watcher.watch(uniqueName);
    // Gives up the reference Qt keeps under this name. As the local one went with the block above,
    // the connection closes here and its unique name leaves the bus.
    QDBusConnection::disconnectFromBus(connectionName);
    ASSERT_TRUE(test::spinUntil([&] { return vanished.count() > 0; }));
    EXPECT_EQ(vanished.value(0), uniqueName);
}

TEST(PeerWatcher, NameGoneBeforeTheWatchIsReportedOnce) {
    PeerWatcher watcher(BusKind::Session);
    QStringList& vanished = *reportsOf(watcher);
    // Nobody ever owns this name, so no change of owner will be signalled: the report has to come
    // from finding it absent.
    watcher.watch(QStringLiteral("org.vorn.test.neverthere"));
    ASSERT_TRUE(test::spinUntil([&] { return vanished.count() > 0; }));
    // Gives a second report the chance to arrive before the count.
    QCoreApplication::processEvents();
    EXPECT_EQ(vanished.count(), 1);
}

TEST(PeerWatcher, UnwatchedPeerIsNotReported) {
    const QString name = QStringLiteral("org.vorn.test.unwatched");
    test::PeerProcess peer({QStringLiteral("serve"), QStringLiteral("session"), name});
    ASSERT_TRUE(peer.waitUntilReady());
    PeerWatcher watcher(BusKind::Session);
    // Watches the same name on the same bus and stays on watch. Its report shows that news of the
    // peer's end has reached this process, so the silence of the other watcher isn't just a matter
    // of time.
    PeerWatcher sentinel(BusKind::Session);
    QStringList& vanished = *reportsOf(watcher);
    QStringList& sentinelSaw = *reportsOf(sentinel);
    watcher.watch(name);
    sentinel.watch(name);
    watcher.unwatch(name);

    peer.kill();
    ASSERT_TRUE(test::spinUntil([&] { return sentinelSaw.count() > 0; }));
    QCoreApplication::processEvents();
    EXPECT_EQ(vanished.count(), 0);
}
