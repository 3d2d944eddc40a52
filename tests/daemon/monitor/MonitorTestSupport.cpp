#include "MonitorTestSupport.h"

#include "core/ipc/DaemonConnection.h"
#include "core/monitor/FSMonitorData.h"
#include "core/monitor/RootInfo.h"
#include "daemon/monitor/RootMonitorDataManager.h"

#include <QFile>
#include <QProcess>

#include <gtest/gtest.h>

#include <sys/stat.h>

namespace vorn::test {

namespace {
void collect(monitor::FSMonitorData* node, const QString& path, MonitorTree& out) {
    out.insert(path, node->event());
    for (store::ManagedObject* o : node->toMany(u"children")) {
        auto* child = dynamic_cast<monitor::FSMonitorData*>(o);
        collect(child, path.isEmpty() ? child->name() : path + QLatin1Char('/') + child->name(),
                out);
    }
}
} // namespace

MonitorTree savedMonitorTree(const QString& storeUUID, uid_t owner, bool* valid) {
    if (storeUUID.isEmpty()) return {};
    auto m = daemon::RootMonitorDataManager::open(storeUUID, owner);
    if (!m) return {};
    if (valid) *valid = m->rootInfo()->validData();
    MonitorTree out;
    collect(m->rootInfo()->monitorData(), QString(), out);
    return out;
}

bool monitorStoreExists(const QString& storeUUID, uid_t owner) {
    Result<QString> path = ipc::monitorDataStorePathForStoreUUID(storeUUID, owner);
    return path.ok() && QFile::exists(*path);
}

void validateMonitorStore(const QString& storeUUID, uid_t owner) {
    auto m = daemon::RootMonitorDataManager::open(storeUUID, owner);
    ASSERT_TRUE(m);
    m->rootInfo()->setValidData(true);
    ASSERT_TRUE(m->save());
}

daemon::FileSystemMark TrustingMarks::markFileSystemOf(const QByteArray& rootPath) {
    daemon::FileSystemMark mark;
    struct stat st;
    mark.trusted = ::stat(rootPath.constData(), &st) == 0;
    mark.device = st.st_dev;
    return mark;
}

void runInChild(const QString& command) {
    QProcess shell;
    shell.start(QStringLiteral("/bin/sh"), {QStringLiteral("-c"), command});
    ASSERT_TRUE(shell.waitForFinished(30000));
    ASSERT_EQ(shell.exitCode(), 0) << shell.readAllStandardError().toStdString();
}

} // namespace vorn::test
