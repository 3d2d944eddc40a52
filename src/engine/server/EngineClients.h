#pragma once

#include "core/ipc/PeerWatcher.h"

#include <QObject>
#include <QSet>
#include <QString>

namespace vorn::engine {

// The processes registered as clients of this engine, known by their unique connection names.
// Only their number matters. A client whose connection closes without deregistering is taken
// out as if it had deregistered, so a crashed application can't keep an engine alive.
class EngineClients : public QObject {
    Q_OBJECT
public:
    explicit EngineClients(ipc::BusKind bus, QObject* parent = nullptr);

    void add(const QString& connectionName);
    void remove(const QString& connectionName);
    bool isEmpty() const { return clients_.isEmpty(); }
    qsizetype count() const { return clients_.size(); }

signals:
    // A registered client's connection closed; it is no longer counted.
    void clientDropped(const QString& connectionName);

private:
    ipc::PeerWatcher watcher_;
    QSet<QString> clients_;
};

} // namespace vorn::engine
