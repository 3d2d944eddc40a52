#include "core/catalog/CatalogNode.h"
#include "core/codes/EventCodes.h"
#include "core/codes/Reasons.h"
#include "core/model/AbstractRunLog.h"
#include "core/model/RunScript.h"
#include "core/monitor/MonitorDataNode.h"
#include "core/monitor/MonitorEvents.h"
#include "core/util/NameBytes.h"
#include "core/volumes/MountedVolumes.h"
#include "engine/items/ConcreteItem.h"
#include "engine/items/ItemizedConcreteItem.h"
#include "engine/items/NameSorting.h"
#include "engine/scan/BuiltInExclusions.h"
#include "engine/scan/ItemScanning.h"

#include <QSet>

#include <algorithm>

namespace vorn::engine {

namespace {

// Folders of the roots stay open while their children are looked up, and close when the scan
// moves on.
class HeldFolders {
public:
    explicit HeldFolders(Item& item) : item_(item) {
        for (int root = 0; root < item.numRoots(); ++root)
            if (ConcreteItem* folder = item.concreteItem(root)) (void)folder->holdOpen();
    }
    ~HeldFolders() {
        for (int root = 0; root < item_.numRoots(); ++root)
            if (ConcreteItem* folder = item_.concreteItem(root)) folder->releaseHold();
    }

private:
    Item& item_;
};

bool listsEverything(quint16 event) {
    return event == monitor::kCreated || event == monitor::kModified;
}

} // namespace

bool ItemScanning::useTrustedNames(Item& item, uint8_t forceCopyFrom) const {
    if (!item.useMonitorData() || !item.trustMonitorData() || forceCopyFrom != kNoRootIndex)
        return false;
    if (!item.parent()) return true;
    // A folder created or changed on any root is listed in full on every root: a name that only
    // one root's listing knows must still reach the others' items.
    for (int root = 0; root < item.numRoots(); ++root)
        if (const monitor::MonitorDataNode* node = item.monitorData(root, false);
            node && listsEverything(node->event()))
            return false;
    return true;
}

bool ItemScanning::listChildren(Item& item, bool trusted, std::vector<std::string>& names) {
    bool listed = true;
    QByteArray bytes;
    for (int root = 0; root < item.numRoots(); ++root) {
        if (trusted) {
            monitor::MonitorDataNode* node = item.monitorData(root, false);
            if (!node) continue;
            for (const QString& name : node->childrenNames()) {
                textToNameBytes(name, bytes);
                names.emplace_back(bytes.constData(), std::size_t(bytes.size()));
            }
            continue;
        }
        ConcreteItem* folder = item.concreteItem(root);
        if (!folder) continue;
        Result<std::vector<std::string>> children = folder->childrenNames();
        if (!children) {
            if (dynamic_cast<ItemizedConcreteItem*>(folder)) {
                item.setConcreteItem(root, nullptr);
                continue;
            }
            // An unreadable folder is no empty folder: its items would read as deleted there.
            reportLookupFailure(item, root, children.error());
            listed = false;
            continue;
        }
        noteLeftovers(item, root, *children);
        if (names.empty()) {
            names = std::move(children).value();
        } else {
            names.insert(names.end(), std::make_move_iterator(children->begin()),
                         std::make_move_iterator(children->end()));
        }
    }
    return listed;
}

void ItemScanning::noteLeftovers(const Item& item, int root, std::vector<std::string>& listed) {
    LeftoverKind kind;
    for (const std::string& name : listed)
        if (leftoverKindOf(name, kind))
            leftovers_.push_back(ScanLeftover{item.nativeSubpath(), root, name, kind});
}

bool ItemScanning::scanChildrenWithAlsoRun(Item& item, bool alsoRun, uint8_t forceCopyFrom) {
    if (!rootsStillThere()) return true;
    const HeldFolders held(item);
    const bool trusted = useTrustedNames(item, forceCopyFrom);
    if (!trusted) item.setTrustMonitorData(false);

    std::vector<std::string> names;
    if (!listChildren(item, trusted, names)) {
        item.setAction(int32_t(ItemAction::Error), reason::kCouldntScanAllCopies);
        return true;
    }
    // One root's listing after another: each name once.
    std::sort(names.begin(), names.end());
    names.erase(std::unique(names.begin(), names.end()), names.end());
    filterChildrenSet(item, names);

    // Remembered state is dropped only for names that really are gone from every root: a
    // Stillpass listing holds only the changed names.
    if (!trusted) {
        QSet<QString> present;
        present.reserve(qsizetype(names.size()));
        for (const std::string& name : names)
            present.insert(nameBytesToText(QByteArrayView(name.data(), qsizetype(name.size()))));
        item.catalogNode().removeChildrenNotNamed(present);
    }
    sortNamesByCollator(names, collator_);

    if (!alsoRun) item.reserveChildren(names.size());
    for (const std::string& name : names) {
        if (shouldCancel()) return false;
        if (alsoRun) {
            std::unique_ptr<Item> child = item.makeDetachedChild(name);
            if (!scanItemWithAlsoRun(*child, true, forceCopyFrom)) return false;
            continue;
        }
        if (!scanItemWithAlsoRun(item.addChild(name), false, forceCopyFrom)) return false;
    }
    return true;
}

void ItemScanning::filterChildrenSet(const Item& item, std::vector<std::string>& names) {
    std::erase_if(names, [](const std::string& name) {
        LeftoverKind kind;
        return leftoverKindOf(name, kind);
    });
    std::vector<ExclusionFolder> folders;
    folders.reserve(std::size_t(item.numRoots()));
    for (int root = 0; root < item.numRoots(); ++root) {
        const ConcreteItem* folder = item.concreteItem(root);
        if (!folder || folder->nativePath().empty()) continue;
        folders.push_back(ExclusionFolder{folder->nativePath(), mountPathOf(*folder)});
        if (!ownFiles_.names.empty() && folder->device() == ownFiles_.device &&
            folder->inode() == ownFiles_.inode)
            std::erase_if(names, [&](const std::string& name) {
                return std::find(ownFiles_.names.begin(), ownFiles_.names.end(), name) !=
                       ownFiles_.names.end();
            });
    }
    removeBuiltInExclusions(names, folders);
}

const std::string& ItemScanning::mountPathOf(const ConcreteItem& folder) {
    auto known = mountPaths_.find(folder.device());
    if (known != mountPaths_.end()) return known->second;
    const QString mount = volumes::mountPathForPath(folder.path());
    return mountPaths_.emplace(folder.device(), textToNameBytes(mount).toStdString()).first->second;
}

} // namespace vorn::engine
