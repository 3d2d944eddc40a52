#pragma once

#include "core/ipc/Bus.h"

#include <QObject>
#include <QString>

class QDBusServiceWatcher;

namespace vorn::ipc {

// Tells when a peer goes away: a well-known name losing its owner, or a client's unique
// connection name (":1.42") closing. A name that is already gone when it is watched is
// reported too, so a peer that died before the watch began is not missed.
class PeerWatcher : public QObject {
    Q_OBJECT
public:
    explicit PeerWatcher(BusKind bus, QObject* parent = nullptr);

    void watch(const QString& name);
    void unwatch(const QString& name);
    bool isWatching(const QString& name) const;

signals:
    // Once per watched name; the name is no longer watched afterwards.
    void peerVanished(const QString& name);

private:
    void reportGone(const QString& name);

    BusKind bus_;
    QDBusServiceWatcher* watcher_;
};

} // namespace vorn::ipc
