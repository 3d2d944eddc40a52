/*
 * Counts D-Bus method calls by running a dbus-monitor process on each of two buses and reading its
 * tab-separated lines. The constructor starts the monitors and reports success only once each has
 * shown a marker call. From then on count() sends a fresh marker on each bus, reads up to it and
 * adds up the tallies. What a monitor prints before the marker covers the calls the bus took
 * before it. Output not yet read stays in its Watch from one call to the next.
 */
#include "window/BusCalls.h"

#include "support/TestEnvironment.h"

#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QElapsedTimer>

namespace vorn::bench {

BusCalls::BusCalls() : watches_(2) {
    // When the first bus fails, the second isn't tried and its pointers stay null, which the
    // destructor allows for.
    ok_ = watch(watches_[0], test::TestEnvironment::sessionBusAddress(),
                QStringLiteral("bench-calls-session")) &&
          watch(watches_[1], test::TestEnvironment::systemBusAddress(),
                QStringLiteral("bench-calls-system"));
}

BusCalls::~BusCalls() {
    for (Watch& watch : watches_) {
        if (watch.monitor) {
            watch.monitor->kill();
            watch.monitor->waitForFinished();
        }
        if (watch.marker) {
            // Our own handle goes before the disconnect by name, since Qt closes a connection only
            // when its last copy is gone.
            watch.marker.reset();
            QDBusConnection::disconnectFromBus(watch.markerName);
        }
    }
}

bool BusCalls::watch(Watch& watch, const QString& address, const QString& name) {
    watch.markerName = name;
    watch.marker = std::make_unique<QDBusConnection>(QDBusConnection::connectToBus(address, name));
    if (!watch.marker->isConnected()) return false;
    watch.monitor = std::make_unique<QProcess>();
    watch.monitor->setProgram(QStringLiteral("dbus-monitor"));
    watch.monitor->setArguments({QStringLiteral("--address"), address, QStringLiteral("--profile"),
                                 QStringLiteral("type='method_call'")});
    watch.monitor->setProcessChannelMode(QProcess::ForwardedErrorChannel);
    watch.monitor->start();
    if (!watch.monitor->waitForStarted(10'000)) return false;
    // The monitor is in place once a marker shows; until then markers may go unseen.
    QElapsedTimer clock;
    clock.start();
    while (clock.elapsed() < 20'000) {
        if (sync(watch)) {
            // Drops what was counted while the monitor was starting.
            watch.calls = 0;
            return true;
        }
    }
    return false;
}

// The counter makes each path new ("/bench/marker/3" for the third), so a late marker from an
// attempt that timed out isn't taken for this one. It isn't counted either, as its sender is the
// marker connection.
bool BusCalls::sync(Watch& watch) {
    // A ping of the bus itself on a path of its own names the marker; it is sent without
    // waiting for the answer.
    const QByteArray path = "/bench/marker/" + QByteArray::number(++watch.markersSent);
    watch.marker->send(QDBusMessage::createMethodCall(
        QStringLiteral("org.freedesktop.DBus"), QString::fromLatin1(path),
        QStringLiteral("org.freedesktop.DBus.Peer"), QStringLiteral("Ping")));
    const QByteArray self = watch.marker->baseService().toLatin1();
    QElapsedTimer clock;
    clock.start();
    while (clock.elapsed() < 2000) {
        qsizetype end;
        // Only whole lines are taken; a line cut short by a read waits in pending for its rest.
        while ((end = watch.pending.indexOf('\n')) >= 0) {
            const QList<QByteArray> fields = watch.pending.left(end).split('\t');
            watch.pending.remove(0, end + 1);
            // mc, time, serial, sender, destination, path, interface, member
            if (fields.size() < 8 || fields[0] != "mc") continue;
            if (fields[3] != self) ++watch.calls;
            else if (fields[5] == path) return true;
        }
        watch.monitor->waitForReadyRead(100);
        watch.pending += watch.monitor->readAll();
    }
    return false;
}

quint64 BusCalls::count() {
    quint64 calls = 0;
    for (Watch& watch : watches_) {
        sync(watch);
        calls += watch.calls;
    }
    return calls;
}

} // namespace vorn::bench
