#pragma once

#include <QString>
#include <QStringList>

namespace vorn::app::daemonMessages {

// One-way messages to the daemon's monitor service. Nothing is awaited, and without a daemon
// (no owner of its name, or no system bus) they go nowhere, silently.
void registerStoreLocation(const QString& storePath);
void registerAppLocation(const QString& applicationPath);
void refreshStoreAtPath(const QString& storePath);
void stopMonitoringRoots(const QStringList& rootUUIDs);

} // namespace vorn::app::daemonMessages
