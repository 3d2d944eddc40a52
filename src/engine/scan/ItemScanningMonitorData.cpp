/*
 * Gives an item its node of Stillpass data on each root and marks files that have further hard
 * links. The top item gets its nodes from the root engines, an item below from its parent's nodes,
 * so a parent has to be checked before its children. useTrustedNames reads the two flags set here
 * when it chooses between recorded names and a full listing.
 */
#include "core/monitor/FSMonitorData.h"
#include "core/monitor/MonitorDataNode.h"
#include "core/util/InternalError.h"
#include "core/util/Log.h"
#include "engine/items/ConcreteItem.h"
#include "engine/rootengines/RootEngine.h"
#include "engine/scan/ItemScanning.h"

#include <sys/stat.h>

namespace vorn::engine {

void ItemScanning::checkMonitorData(Item& item) {
    const Item* parent = item.parent();
    // With the setting off the loop does not run and trust stays true at the top, so trust means
    // nothing without use.
    bool use = parent ? parent->useMonitorData() : settingUseMonitorData_;
    bool trust = parent ? parent->trustMonitorData() : true;
    try {
        for (int root = 0; use && root < item.numRoots(); ++root) {
            VORN_ASSERT(!item.monitorData(root, false), "monitorData[i] wasn't nil");
            if (parent) {
                // Only names below which changes were recorded have nodes; none is made here.
                monitor::MonitorDataNode* folder =
                    const_cast<Item*>(parent)->monitorData(root, false);
                item.setMonitorData(root, folder ? folder->childWithName(item.displayName(), false)
                                                 : nullptr);
                continue;
            }
            const ConcreteItem* object = item.concreteItem(root);
            model::Root* owner = object && object->owningRoot()
                                     ? object->owningRoot()
                                     : (root < roots_.size() ? roots_.at(root) : nullptr);
            RootEngine* engine = engineOf(owner);
            monitor::MonitorDataNode* top = engine ? engine->monitorData(use, trust) : nullptr;
            // One root without data turns it off for the whole item. Nodes set on earlier roots
            // stay, so use has to be tested before a node is read.
            if (!top) {
                use = false;
                trust = false;
                break;
            }
            item.setMonitorData(root, top);
        }
    } catch (const InternalErrorException& exception) {
        logMessage(QStringLiteral("Caught exception when trying to check Stillpass data: %1")
                       .arg(QString::fromUtf8(exception.what())));
        use = false;
        trust = false;
    }
    item.setUseMonitorData(use);
    item.setTrustMonitorData(trust);
}

void ItemScanning::noteOtherNames(Item& item) {
    for (int root = 0; root < item.numRoots(); ++root) {
        const ConcreteItem* object = item.concreteItem(root);
        const fs::ItemAttributes* attributes = object ? object->attributes() : nullptr;
        // A folder's link count can include its subfolders, so it is no sign of other names.
        if (attributes && !S_ISDIR(attributes->mode()) && attributes->linkCount() > 1) {
            item.setHasOtherNames(true);
            return;
        }
    }
}

} // namespace vorn::engine
