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

void logSwallowed(const InternalErrorException& exception) {
    logMessage(QStringLiteral("Caught exception when updating Stillpass data: %1")
                   .arg(QString::fromUtf8(exception.what())));
}

} // namespace

void clearMonitorData(Item& item, bool clearChildren) {
    if (!item.useMonitorData()) return;
    for (int root = 0; root < item.numRoots(); ++root) {
        try {
            monitor::MonitorDataNode* node = item.monitorData(root, false);
            if (!node) continue;
            node->setEvent(monitor::kNoEvent);
            // A list root's virtual top holds its members' top nodes, which are never deleted.
            auto* stored = dynamic_cast<monitor::FSMonitorData*>(node);
            if (!clearChildren || !stored) continue;
            for (const QString& name : stored->childrenNames())
                stored->deleteChildWithName(name);
            maybeSaveStoreOf(stored);
        } catch (const InternalErrorException& exception) {
            logSwallowed(exception);
        }
    }
}

void insertIntoMonitorData(Item& item) {
    if (!item.useMonitorData()) return;
    for (int root = 0; root < item.numRoots(); ++root) {
        try {
            monitor::MonitorDataNode* node = item.monitorData(root, true);
            if (!node) continue;
            node->setEvent(monitor::kModified);
            maybeSaveStoreOf(node);
        } catch (const InternalErrorException& exception) {
            logSwallowed(exception);
        }
    }
}

} // namespace vorn::engine
