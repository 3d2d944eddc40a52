// Monitor-data stores (a root's tree of recorded changes), with a file of any bytes in place of
// one: read as a scan reads it, changes recorded into it and pruned as the daemon does, and its
// tree folded into a fresh store as a restarted monitor folds an older one.

#include "FuzzSupport.h"

#include "core/monitor/FSMonitorData.h"
#include "core/monitor/MonitorEvents.h"
#include "core/monitor/MonitorModel.h"
#include "core/monitor/RootInfo.h"
#include "core/store/ObjectContext.h"
#include "core/store/ObjectStore.h"

#include <QDir>

#include <unordered_set>
#include <vector>

using namespace vorn;

namespace {

using Context = std::unique_ptr<store::ObjectContext>;

Context openContext(const QString& path, store::OpenMode mode) {
    Result<std::shared_ptr<store::ObjectStore>> opened =
        store::ObjectStore::open(path, monitor::monitorModelWithClasses(), mode);
    if (!opened) return nullptr;
    Result<Context> context = store::ObjectContext::create(*opened);
    return context ? std::move(context).value() : nullptr;
}

// Every node the way a scan goes down: by the names of each node's children. The walk itself
// keeps to each node once, so that only the store's own operations meet what the file holds.
void readAsScan(monitor::FSMonitorData* top) {
    std::unordered_set<monitor::FSMonitorData*> seen;
    std::vector<monitor::FSMonitorData*> pending{top};
    while (!pending.empty() && seen.size() < 100000) {
        monitor::FSMonitorData* node = pending.back();
        pending.pop_back();
        if (!node || !seen.insert(node).second) continue;
        (void)node->event();
        (void)node->name();
        for (const QString& name : node->childrenNames())
            pending.push_back(node->childWithName(name, false));
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    fuzz::setUpOnce();
    const QString folder = fuzz::scratchFolder() + QStringLiteral("/monitor");
    QDir(folder).removeRecursively();
    const QString path = fuzz::writeFile(folder + QStringLiteral("/older"), fuzz::bytesOf(data, size));

    Context context = openContext(path, store::OpenMode::ReadWrite);
    if (!context) return 0;
    Result<QList<store::ManagedObject*>> infos = context->fetch(QStringLiteral("RootInfo"));
    if (!infos) return 0;
    for (store::ManagedObject* object : *infos) {
        auto* info = dynamic_cast<monitor::RootInfo*>(object);
        if (!info) continue;
        (void)info->rootUUID();
        (void)info->owningStorePath();
        (void)info->validData();
        monitor::FSMonitorData* top = info->monitorData();
        if (!top) continue;
        readAsScan(top);
        monitor::FSMonitorData::readWholeTree(*context);
        info->recordEvent(monitor::kModified, QString(info->rootPath() + QStringLiteral("/a/b")));
        top->cleanUnusedEntries();

        Context fresh = openContext(folder + QStringLiteral("/newer"), store::OpenMode::ReadWriteCreate);
        if (!fresh) continue;
        auto* newTop = fresh->insertAs<monitor::FSMonitorData>(QStringLiteral("FSMonitorData"));
        (void)newTop->reEnterUnhandledMonitorData(*top);
        newTop->cleanUnusedEntries();
        (void)fresh->save();
    }
    (void)context->save();
    return 0;
}
