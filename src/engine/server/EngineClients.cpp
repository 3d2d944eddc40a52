/*
 * Keeps the set of client names and the watcher in step, so a name is watched from its first add
 * until its removal.
 */
#include "engine/server/EngineClients.h"

namespace vorn::engine {

EngineClients::EngineClients(ipc::BusKind bus, QObject* parent) : QObject(parent), watcher_(bus) {
    connect(&watcher_, &ipc::PeerWatcher::peerVanished, this, [this](const QString& name) {
        // A name already removed is no longer in the set, so its vanishing emits nothing.
        if (clients_.remove(name)) emit clientDropped(name);
    });
}

void EngineClients::add(const QString& connectionName) {
    if (clients_.contains(connectionName)) return;
    clients_.insert(connectionName);
    watcher_.watch(connectionName);
}

void EngineClients::remove(const QString& connectionName) {
    if (!clients_.remove(connectionName)) return;
    watcher_.unwatch(connectionName);
}

} // namespace vorn::engine
