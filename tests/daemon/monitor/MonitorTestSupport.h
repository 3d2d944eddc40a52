#pragma once

#include "daemon/fsevents/FsEventSink.h"

#include <QMap>
#include <QString>

#include <sys/types.h>

namespace vorn::test {

// A store's tree as a fresh reader of its file sees it: relative path ("" for the top) to
// event. Empty when the store can't be opened. The daemon's own store of that UUID:
using MonitorTree = QMap<QString, int>;
MonitorTree savedMonitorTree(const QString& storeUUID, uid_t owner, bool* valid = nullptr);
// The copy handed to the owner's engine, read as the engine reads it.
MonitorTree handedMonitorTree(const QString& storeUUID, uid_t owner, bool* valid = nullptr);
// The daemon's store or the copy handed to the engine.
bool monitorStoreExists(const QString& storeUUID, uid_t owner);
// Marks the copy handed to the engine valid, as the engine does at the end of a completed run.
void validateMonitorStore(const QString& storeUUID, uid_t owner);

// Watches every file system and trusts it: the monitor's tables without the kernel.
class TrustingMarks : public daemon::FileSystemMarks {
public:
    daemon::FileSystemMark markFileSystemOf(const QByteArray& rootPath) override;
};

// Runs a shell command in a child process (so that its pid is not the test's) and waits.
void runInChild(const QString& command);

} // namespace vorn::test
