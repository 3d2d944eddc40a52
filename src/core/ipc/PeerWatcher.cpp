/*
 * Turns a D-Bus name's loss of its owner into one peerVanished signal, whether the bus announces
 * the loss or a query finds the name already gone. Both paths meet in reportGone(), where removing
 * the name from the watcher's list lets the first report through and stops a second.
 */
#include "core/ipc/PeerWatcher.h"

#include <QDBusConnectionInterface>
#include <QDBusServiceWatcher>

namespace vorn::ipc {

PeerWatcher::PeerWatcher(BusKind bus, QObject* parent)
    : QObject(parent), bus_(bus), watcher_(new QDBusServiceWatcher(this)) {
    watcher_->setConnection(busConnection(bus));
    watcher_->setWatchMode(QDBusServiceWatcher::WatchForUnregistration);
    connect(watcher_, &QDBusServiceWatcher::serviceUnregistered, this, &PeerWatcher::reportGone);
}

void PeerWatcher::watch(const QString& name) {
    if (isWatching(name)) return;
    watcher_->addWatchedService(name);
    // Asked only after the watch is in place, so a departure in between is reported either way.
    const QDBusConnection bus = busConnection(bus_);
    const QDBusReply<bool> owned =
        bus.isConnected() ? bus.interface()->isServiceRegistered(name) : QDBusReply<bool>();
    // Queued, so the signal doesn't come before watch() has returned. A failed query or an
    // unconnected bus counts as gone too.
    if (!owned.isValid() || !owned.value())
        QMetaObject::invokeMethod(
            this, [this, name] { reportGone(name); }, Qt::QueuedConnection);
}

void PeerWatcher::unwatch(const QString& name) {
    watcher_->removeWatchedService(name);
}

bool PeerWatcher::isWatching(const QString& name) const {
    return watcher_->watchedServices().contains(name);
}

void PeerWatcher::reportGone(const QString& name) {
    if (!watcher_->removeWatchedService(name)) return; // reported already, or unwatched
    emit peerVanished(name);
}

} // namespace vorn::ipc
