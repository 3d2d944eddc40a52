#include "engine/items/ItemMonitorUpkeep.h"

#include "core/monitor/FSMonitorData.h"
#include "core/monitor/MonitorEvents.h"
#include "core/store/ObjectContext.h"
#include "core/util/InternalError.h"
#include "core/util/Log.h"
#include "engine/items/Item.h"

namespace vorn::engine {

namespace {

// The store's changes are written occasionally during a run; the run saves them all at its end.
void maybeSaveStoreOf(monitor::MonitorDataNode* node) {
    auto* stored = dynamic_cast<monitor::FSMonitorData*>(node);
    if (!stored || !monitor::oneChanceIn(1024)) return;
    store::ObjectContext* context = stored->context();
    if (!context) return;
    const Status saved = context->save();
    if (!saved)
        logMessage(QStringLiteral("Couldn't save Stillpass data during the run: %1")
                       .arg(saved.error().toString()));
}

// Runs update on each root's node. A failure inside the store on one root must not end the scan
// or run: it is logged and the next root is tried.
template <typename Update> void forEachRoot(Item& item, Update update) {
    for (int root = 0; root < item.numRoots(); ++root) {
        try {
            update(root);
        } catch (const InternalErrorException& exception) {
            logMessage(QStringLiteral("Caught exception when updating Stillpass data: %1")
                           .arg(QString::fromUtf8(exception.what())));
        }
    }
}

} // namespace

void clearMonitorData(Item& item, bool clearChildren) {
    if (!item.useMonitorData()) return;
    // A change through one of its other names is recorded under that name only: the next run
    // must look at this one too, wherever it stands.
    if (item.hasOtherNames()) {
        insertIntoMonitorData(item);
        return;
    }
    forEachRoot(item, [&](int root) {
        monitor::MonitorDataNode* node = item.monitorData(root, false);
        if (!node) return;
        node->setEvent(monitor::kNoEvent);
        // A list root's virtual top holds its members' top nodes, which are never deleted.
        auto* stored = dynamic_cast<monitor::FSMonitorData*>(node);
        if (!clearChildren || !stored) return;
        for (const QString& name : stored->childrenNames())
            stored->deleteChildWithName(name);
        maybeSaveStoreOf(stored);
    });
}

void insertIntoMonitorData(Item& item) {
    if (!item.useMonitorData()) return;
    forEachRoot(item, [&](int root) {
        monitor::MonitorDataNode* node = item.monitorData(root, true);
        if (!node) return;
        node->setEvent(monitor::kModified);
        maybeSaveStoreOf(node);
    });
}

} // namespace vorn::engine
