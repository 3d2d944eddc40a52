#include "engine/running/ItemRunning.h"

#include "core/catalog/CatalogNode.h"
#include "core/codes/EventCodes.h"
#include "core/model/Root.h"
#include "engine/items/ConcreteItem.h"
#include "engine/items/Item.h"
#include "engine/items/ItemMonitorUpkeep.h"
#include "engine/items/UnknownDescendants.h"
#include "engine/running/ItemRunContext.h"
#include "engine/running/ScanComparison.h"

namespace vorn::engine {

namespace {
const QString kNoArchiveFolderLoc = QStringLiteral("43B78C8C-584D-4898-BB38-E378D8B9C5CB");

// A root's objects below an item that is gone from it: what is decided below no longer has them.
void forgetRootBelow(Item& item, int root) {
    for (const std::unique_ptr<Item>& child : item.children()) {
        child->setConcreteItem(root, nullptr);
        forgetRootBelow(*child, root);
    }
}

// Whether a folder's copy holds anything the catalog never saw; a copy that can't be looked
// through is taken to hold something.
bool holdsUnseen(Item& item, const ConcreteItem& copy) {
    const fs::ItemAttributes* attributes = copy.attributes();
    if (!attributes) return true;
    const Result<bool> holds = holdsUnknownDescendant(
        item.catalogNode(), CopyFacts::of(attributes, QString()), std::nullopt);
    return !holds || holds.value();
}
} // namespace

bool ItemRunning::deleteAction(Item& item) {
    // A copy that vanished meanwhile is reported by its root below; anything else that
    // changed since the scan (inside a folder too) keeps the whole item as it is.
    if (!stillAsScanned(item, -1, true, false)) return true;
    bool allRemoved = true;
    for (int root = 0; root < item.numRoots(); ++root) {
        if (!item.concreteItem(root)) continue;
        std::optional<Error> failure;
        if (!removeCopy(item, root, event::kCouldntCreateArchiveSubfolder, item.nativeName(),
                        failure))
            allRemoved = false;
        // A full disk while archiving ends the run, as it does for a copy.
        if (stopsTheRun(failure)) return false;
    }
    if (allRemoved) {
        item.catalogNode().setModDate(QDateTime());
        clearMonitorData(item, true);
    } else if (!item.trustMonitorData()) {
        insertIntoMonitorData(item);
    }
    return true;
}

bool ItemRunning::sourceDeletedFolderAction(Item& item) {
    // Each destination is judged by its own copy, now: one that holds nothing the catalog never
    // saw goes whole, like any folder the source deleted; the others stay for their children
    // to be decided one by one.
    bool allDone = true;
    for (int root = 0; root < item.numRoots(); ++root) {
        ConcreteItem* copy = item.concreteItem(root);
        if (!copy || root == item.masterCopyIdx() || holdsUnseen(item, *copy)) continue;
        if (compareWithScan(*copy) != SeenByScan::Same ||
            changedBelowSince(*copy, context_.scanStarted())) {
            leaveChangedAlone(item, {copy->path()});
            allDone = false;
            continue;
        }
        triedWriting_ = true;
        std::optional<Error> failure;
        if (removeCopy(item, root, event::kCouldntCreateArchiveSubfolder, item.nativeName(),
                       failure))
            forgetRootBelow(item, root);
        else
            allDone = false;
        if (stopsTheRun(failure)) return false;
    }
    if (allDone)
        clearMonitorData(item, false);
    else if (!item.trustMonitorData())
        insertIntoMonitorData(item);
    return true;
}

bool ItemRunning::removeCopy(Item& item, int root, int archiveFailure, std::string_view archiveName,
                             std::optional<Error>& failure) {
    const Item* parent = item.parent();
    const ConcreteItem* folder = parent ? parent->concreteItem(root) : nullptr;
    std::unique_ptr<ConcreteItem> object;
    if (folder) {
        Result<std::unique_ptr<ConcreteItem>> found =
            folder->concreteChildNamed(item.nativeName(), false);
        if (found)
            object = std::move(found).value();
        else
            failure = found.error();
    }
    if (!object) {
        event(event::kCouldntAccessItem, failure, pathsDetails(pathOnRoot(item, root)));
        return false;
    }

    const QString path = object->path();
    int code = 0;
    if (shouldArchive(item, *object)) {
        bool folderFailed = false;
        if (Status archived = archiveObject(item, root, *object, archiveName, folderFailed);
            !archived) {
            failure = archived.error();
            code = folderFailed ? archiveFailure : event::kArchivalFailed;
        }
    } else if (Status deleted = object->deleteObject(); !deleted) {
        failure = deleted.error();
        code = event::kDeletionFailed;
    }
    if (failure) {
        event(code, failure, pathsDetails(path));
        return false;
    }
    item.setConcreteItem(root, nullptr);
    return true;
}

Status ItemRunning::archiveObject(Item& item, int root, ConcreteItem& object, std::string_view name,
                                  bool& folderFailed) {
    const Item* parent = item.parent();
    Result<std::unique_ptr<ConcreteItem>> folder =
        context_.archiveSubfolder(parent ? parent->nativeSubpath() : QByteArray(), root);
    if (!folder || !*folder) {
        folderFailed = true;
        if (!folder) return folder.error();
        return Error::posix(ENOENT, kNoArchiveFolderLoc, QStringLiteral("No archive folder"));
    }
    return (*folder)->mergeInCItem(object, name);
}

Status ItemRunning::disposeOfReplaced(Item& item, int root, ConcreteItem& replaced) {
    if (shouldArchive(item, replaced)) {
        bool folderFailed = false;
        return archiveObject(item, root, replaced, item.nativeName(), folderFailed);
    }
    return replaced.deleteObject();
}

} // namespace vorn::engine
