#pragma once

#include "core/monitor/FSMonitorData.h"
#include "core/monitor/MonitorModel.h"
#include "core/monitor/RootInfo.h"
#include "core/store/ObjectContext.h"
#include "core/store/ObjectStore.h"

#include "support/TempDir.h"

#include <QMap>

#include <gtest/gtest.h>

namespace vorn::monitor::test {

// A monitor-data store file with its root record and top node, like the daemon makes them.
struct MonitorStore {
    explicit MonitorStore(const QString& path, const QString& rootPath = QStringLiteral("/data"));
    // Another context on the same file, as a fresh process would read it.
    std::unique_ptr<store::ObjectContext> newContext() const;
    RootInfo* rootInfoIn(store::ObjectContext& context) const;
    void save();
    // Drops every object and reads the root record again: the next operations go to the file.
    void reopen();

    std::shared_ptr<store::ObjectStore> objectStore;
    std::unique_ptr<store::ObjectContext> context;
    RootInfo* rootInfo = nullptr;
    FSMonitorData* top() const { return rootInfo->monitorData(); }
};

// Every node of a tree as "relative/path" -> event ("" is the top).
QMap<QString, int> treeOf(FSMonitorData* top);
// The tree as saved in the file, read through a fresh context.
QMap<QString, int> savedTree(const MonitorStore& store);

// Records a change at a path given relative to the top ("a/b/c").
void record(FSMonitorData* top, quint16 change, const QString& relativePath);

struct MonitorTest : ::testing::Test {
    vorn::test::TempDir dir;
    MonitorStore store{dir.filePath(QStringLiteral("mine"))};
};

} // namespace vorn::monitor::test
