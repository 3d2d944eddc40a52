/*
 * Opens monitor-data stores as the daemon or as the engine does and flattens them into a
 * MonitorTree of paths and events that tests can compare. savedMonitorTree goes through
 * RootMonitorDataManager, handedMonitorTree through openHanded; both end in treeOf, which has
 * collect walk the nodes. A store that can't be opened gives an empty tree, not an error.
 */
#include "MonitorTestSupport.h"

#include "core/ipc/DaemonConnection.h"
#include "core/monitor/FSMonitorData.h"
#include "core/monitor/MonitorModel.h"
#include "core/monitor/RootInfo.h"
#include "core/store/ObjectContext.h"
#include "core/store/ObjectStore.h"
#include "daemon/monitor/MonitorDataFolders.h"
#include "daemon/monitor/RootMonitorDataManager.h"

#include <QFile>
#include <QProcess>

#include <gtest/gtest.h>

#include <sys/stat.h>

namespace vorn::test {

namespace {
// The root's own path is empty, so its child "x" is entered as "x" rather than "/x", and a child
// "y" of that as "x/y".
void collect(monitor::FSMonitorData* node, const QString& path, MonitorTree& out) {
    out.insert(path, node->event());
    for (store::ManagedObject* o : node->toMany(u"children")) {
        auto* child = dynamic_cast<monitor::FSMonitorData*>(o);
        collect(child, path.isEmpty() ? child->name() : path + QLatin1Char('/') + child->name(),
                out);
    }
}

MonitorTree treeOf(monitor::RootInfo* info, bool* valid) {
    // Leaves valid untouched. A store that was read has at least the root's "" entry, so an empty
    // tree means there was none.
    if (!info) return {};
    if (valid) *valid = info->validData();
    MonitorTree out;
    collect(info->monitorData(), QString(), out);
    return out;
}

// The handed copy opened as the engine opens it, with its root record.
struct HandedStore {
    std::shared_ptr<store::ObjectStore> store;
    // Declared after store so that it's destroyed first. info is an object fetched from this
    // context, for use only while the struct lives.
    std::unique_ptr<store::ObjectContext> context;
    monitor::RootInfo* info = nullptr;
};
HandedStore openHanded(const QString& storeUUID, uid_t owner) {
    HandedStore handed;
    Result<QString> path = ipc::monitorDataStorePathForStoreUUID(storeUUID, owner);
    if (!path.ok()) return handed;
    auto opened = store::ObjectStore::open(*path, monitor::monitorModelWithClasses(),
                                           store::OpenMode::ReadWrite, {.refuseSymlink = true});
    if (!opened.ok()) return handed;
    auto context = store::ObjectContext::create(*opened);
    if (!context.ok()) return handed;
    auto infos = (*context)->fetch(QStringLiteral("RootInfo"));
    if (!infos.ok() || infos->size() != 1) return handed;
    handed.store = *opened;
    handed.info = dynamic_cast<monitor::RootInfo*>(infos->first());
    handed.context = std::move(*context);
    return handed;
}
} // namespace

MonitorTree savedMonitorTree(const QString& storeUUID, uid_t owner, bool* valid) {
    if (storeUUID.isEmpty()) return {};
    auto m = daemon::RootMonitorDataManager::open(storeUUID, owner);
    return m ? treeOf(m->rootInfo(), valid) : MonitorTree();
}

MonitorTree handedMonitorTree(const QString& storeUUID, uid_t owner, bool* valid) {
    // The temporary HandedStore lasts until the end of this statement, so info still has its
    // context while treeOf walks it.
    return treeOf(openHanded(storeUUID, owner).info, valid);
}

bool monitorStoreExists(const QString& storeUUID, uid_t owner) {
    Result<QString> handed = ipc::monitorDataStorePathForStoreUUID(storeUUID, owner);
    Result<QString> own = daemon::daemonMonitorStorePath(storeUUID);
    return (handed.ok() && QFile::exists(*handed)) || (own.ok() && QFile::exists(*own));
}

void validateMonitorStore(const QString& storeUUID, uid_t owner) {
    HandedStore handed = openHanded(storeUUID, owner);
    // A failed ASSERT leaves only this helper; the calling test is marked failed but runs on.
    ASSERT_TRUE(handed.info);
    handed.info->setValidData(true);
    ASSERT_TRUE(handed.context->save().ok());
}

daemon::FileSystemMark TrustingMarks::markFileSystemOf(const QByteArray& rootPath) {
    daemon::FileSystemMark mark;
    struct stat st;
    // A root that can't be stat'ed stays untrusted even here.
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
