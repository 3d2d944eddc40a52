#include "engine/running/ItemRunning.h"

#include "core/catalog/CatalogNode.h"
#include "core/codes/EventCodes.h"
#include "core/codes/Reasons.h"
#include "core/fs/SetIdBits.h"
#include "core/model/Root.h"
#include "core/model/RunStatus.h"
#include "core/model/Script.h"
#include "engine/copier/CopyFlush.h"
#include "engine/items/ConcreteItem.h"
#include "engine/items/ConcreteItemAccess.h"
#include "engine/items/Item.h"
#include "engine/items/ItemMonitorUpkeep.h"
#include "engine/items/LeftoverTwins.h"
#include "engine/running/ItemRunContext.h"
#include "engine/running/ScanComparison.h"

#include <ctime>
#include <fcntl.h>
#include <optional>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

namespace vorn::engine {

namespace {
const QString kNoMasterLoc = QStringLiteral("E8E65F54-1943-4040-81B2-727577EB00E5");
const QString kNoFolderLoc = QStringLiteral("CB8DEBAE-CA72-4269-BA25-82A1DDBC86C9");
const QString kDurableLoc = QStringLiteral("5B0E7C3A-91D4-4F2B-A6E8-3C7D14F09B52");

// The folder a copy goes into on a root; an error when the parent is missing there.
Result<ConcreteItem*> folderOnRoot(const Item& item, int root) {
    const Item* parent = item.parent();
    ConcreteItem* folder = parent ? parent->concreteItem(root) : nullptr;
    if (!folder)
        return Error::posix(ENOENT, kNoFolderLoc,
                            QStringLiteral("The folder to copy into is missing on this root"));
    return folder;
}

// Copies of files made on worker threads beside the run thread, which keeps scanning. Three,
// each in a folder of its own while there is one: the kernel's making of the files is most of
// a small copy's cost, and it runs side by side in different folders. A first backup of 100,000
// small files on ext4 took about four fifths of the time with three as with two; a fourth only
// queued on the file system's own locks (and two copies into one folder queue on its lock),
// costing processor time and thread switches for nothing.
constexpr int kCopyWorkers = 3;

// Folders waiting for their copies to be made at a time, at most: each holds its folders open.
constexpr std::size_t kFoldersWaiting = 16;

// Where a plain copy of the item's file goes: the common copy of a first backup, a file to the
// one other root, where its name was free at the scan, while the scan holds both folders open.
struct FreshCopyTarget {
    int root;
    ConcreteItem* folder;
    ConcreteItem* source;
    const ConcreteItem* sourceFolder;
};
std::optional<FreshCopyTarget> freshCopyTarget(const Item& item) {
    const int source = item.masterCopyIdx();
    int destination = -1;
    for (int root = 0; root < item.numRoots(); ++root) {
        if (root == source) continue;
        // With more roots to fill, all are checked before any is changed.
        if (item.concreteItem(root) || destination >= 0) return std::nullopt;
        destination = root;
    }
    const Item* parent = item.parent();
    ConcreteItem* master = source < item.numRoots() ? item.concreteItem(source) : nullptr;
    ConcreteItem* folder = parent && destination >= 0 ? parent->concreteItem(destination) : nullptr;
    const ConcreteItem* sourceFolder = parent ? parent->concreteItem(source) : nullptr;
    if (!master || !folder || !sourceFolder || !folder->canCopyInFresh(*master, *sourceFolder))
        return std::nullopt;
    return FreshCopyTarget{destination, folder, master, sourceFolder};
}

// A copy made under a new name, on its disk with its name, before the plain copy it stands in
// for goes: a crash never leaves neither.
Status madeDurable(const ConcreteItem& copy) {
    Result<UniqueFd> folder = ConcreteItemAccess::openParent(copy);
    if (!folder) return folder.error();
    const std::string name(copy.name());
    const fs::ItemAttributes* attributes = copy.attributes();
    if (!copier::flushCopy(folder->get(), name.c_str(),
                           attributes ? attributes->mode() : S_IFREG) ||
        ::fsync(folder->get()) != 0)
        return Error::fromErrno(kDurableLoc).with(QStringLiteral("path"), copy.path());
    return {};
}

QDateTime modDateOf(const ConcreteItem& object) {
    const fs::ItemAttributes* attributes = object.attributes();
    return attributes ? attributes->modDate() : QDateTime();
}

std::optional<timespec> contentDateOf(const ConcreteItem& object) {
    const fs::ItemAttributes* attributes = object.attributes();
    if (!attributes) return std::nullopt;
    return attributes->catalogInfo().contentModDate.toTimespec();
}

// The winner's modification date as it stands now, read once for all the copies of an item.
std::optional<timespec> winnersDate(ConcreteItem& master) {
    master.refreshAttributes();
    return contentDateOf(master);
}

// The warning for a copy of a program made without its source's set-id bits, because it has
// another owner or group; none for any other copy. Only such a source costs a look at the copy.
std::optional<Error> setIdBitsWarning(const ConcreteItem& master, const ConcreteItem& copy) {
    const fs::ItemAttributes* source = master.attributes();
    if (!source || !(source->mode() & (S_ISUID | S_ISGID))) return std::nullopt;
    struct stat made;
    if (::lstat(copy.nativePath().c_str(), &made) != 0 ||
        !fs::setIdBitsDropped(source->mode(), made.st_mode))
        return std::nullopt;
    return fs::setIdBitsDroppedWarning(copy.path());
}

// Gives a folder the run made and filled its winner's modification date: filling it moved its
// own, and a later date would make it the winner of the next run, which would carry its
// attributes back over the source's. Like the rest of a folder's attributes written after
// its fill, a failure here is not reported.
void giveWinnersDate(const timespec& date, ConcreteItem& folder) {
    const timespec times[2] = {{0, UTIME_OMIT}, date};
    (void)::utimensat(AT_FDCWD, folder.nativePath().c_str(), times, AT_SYMLINK_NOFOLLOW);
    folder.refreshAttributes();
}

} // namespace

bool ItemRunning::copyAction(Item& item) {
    const int source = item.masterCopyIdx();
    const ConcreteItem* master = source < item.numRoots() ? item.concreteItem(source) : nullptr;
    if (!master) {
        // A tree that asks for a copy from nowhere is a fault of the engine; reported, not fatal.
        event(event::kInternalError,
              Error::vorn(event::kInternalError, kNoMasterLoc,
                          QStringLiteral("Tried to copy, but master copy didn't exist...")));
        return true;
    }
    return copyFileAction(item);
}

bool ItemRunning::fillsFolder(const Item& item) const {
    if (item.action() != int32_t(ItemAction::Copy)) return false;
    const int source = item.masterCopyIdx();
    const ConcreteItem* master = source < item.numRoots() ? item.concreteItem(source) : nullptr;
    return master && S_ISDIR(master->seenState().type);
}

bool ItemRunning::fillFolder(Item& item, std::unique_ptr<Item>* detached) {
    auto fill = std::make_shared<FolderFill>();
    fill->item = &item;
    (void)inOrder({0, false, fill});
    triedWriting_ = true;
    script_.setCurrentItemAction(model::kCurrentActionCopying);
    const bool ok = copyDirectoryAction(item, *fill);
    // The copies still to be made into the folder need the scan's item for it until its end.
    if (!inOrder({0, true, fill}) && detached) fill->owned = std::move(*detached);
    return ok;
}

bool ItemRunning::inOrder(InOrder step) {
    if (inOrder_.empty() && (!copies_ || copies_->empty())) {
        doStep(step, false);
        return true;
    }
    step.after = copies_ ? copies_->started() : 0;
    if (step.end) ++endsWaiting_;
    inOrder_.push_back(std::move(step));
    return false;
}

void ItemRunning::doStepsDue(bool stopped) {
    const std::size_t handedBack = copies_ ? copies_->handedBack() : 0;
    while (!inOrder_.empty() && inOrder_.front().after <= handedBack) {
        const InOrder step = std::move(inOrder_.front());
        inOrder_.pop_front();
        if (step.end) --endsWaiting_;
        doStep(step, stopped);
    }
}

void ItemRunning::doStep(const InOrder& step, bool stopped) {
    FolderFill& fill = *step.fill;
    Item& item = *fill.item;
    if (!step.end) {
        fill.before = script_.bytesComplete();
        if (!stopped) beginItem(item);
        return;
    }
    // Filling the folders changed their dates. The fill copies from the winner's folder and
    // never changes it: its snapshot, read when the copies were made, still has its date.
    for (int root = 0; root < item.numRoots(); ++root) {
        ConcreteItem* folder = item.concreteItem(root);
        if (!folder) continue;
        if (fill.date && !stopped && root != item.masterCopyIdx())
            giveWinnersDate(*fill.date, *folder);
        if (fill.held) folder->releaseHold();
    }
    item.releaseChildren();
    script_.setBytesComplete(fill.before + item.bytesToBeMoved());
    fill.owned.reset();
}

bool ItemRunning::makeRoomForFolder() {
    bool ok = true;
    while (ok && endsWaiting_ >= kFoldersWaiting)
        ok = finishStartedCopies(false, true);
    return ok;
}

bool ItemRunning::copyFileAction(Item& item) {
    if (std::optional<bool> done = copyFileToFreeName(item)) return *done;
    const int source = item.masterCopyIdx();
    if (!stillAsScanned(item, source, true, true)) return true;
    if (item.concreteItem(source)->isInFormerForm()) {
        std::optional<Error> failure = changeFormInPlace(item, source);
        if (failure) {
            event(event::kCopyFailed, failure, pathsDetails(pathOnRoot(item, source)));
            if (!item.trustMonitorData()) insertIntoMonitorData(item);
            return !stopsTheRun(failure);
        }
    }
    ConcreteItem& master = *item.concreteItem(source);
    // Where only the form of some copies was wrong, the copies in step stay as they are.
    const bool formOnly = item.reasonCode() == reason::kStoredUnencrypted ||
                          item.reasonCode() == reason::kStoredEncrypted;
    bool allCopied = true;
    for (int root = 0; root < item.numRoots(); ++root) {
        if (root == source) continue;
        if (shouldCancel()) return false;
        const ConcreteItem* old = item.concreteItem(root);
        const bool oldInFormerForm = old && old->isInFormerForm();
        if (formOnly && old && !oldInFormerForm) continue;
        std::optional<Error> failure;
        Result<ConcreteItem*> folder = folderOnRoot(item, root);
        if (!folder) failure = folder.error();
        if (folder) {
            Result<ConcreteItem::Placed> placed =
                (*folder)->createCItem(item.nativeName(), master, false);
            if (!placed) {
                failure = placed.error();
            } else {
                std::unique_ptr<ConcreteItem> replaced = std::move(placed->replaced);
                if (const std::optional<Error> warning = setIdBitsWarning(master, *placed->item))
                    event(event::kCouldntCopyAttributes, warning,
                          pathsDetails(master.path(), placed->item->path()));
                // The copy in the former form goes once the new one is safe under its own name;
                // it is archived like any replaced copy (encrypted where either form was), unless
                // it only had the wrong form.
                if (oldInFormerForm) {
                    Status disposed = madeDurable(*placed->item);
                    if (disposed)
                        disposed = formOnly
                                       ? item.concreteItem(root)->deleteObject()
                                       : disposeOfReplaced(item, root, *item.concreteItem(root));
                    if (!disposed) failure = disposed.error();
                }
                item.setConcreteItem(root, std::move(placed->item));
                warnOfAttributesNotKept(item, root, master);
                // The old object stays under its temporary name when this fails: never lost.
                if (replaced)
                    if (Status disposed = disposeOfReplaced(item, root, *replaced); !disposed)
                        failure = disposed.error();
            }
        }
        if (failure) {
            event(event::kCopyFailed, failure, pathsDetails(master.path(), pathOnRoot(item, root)));
            allCopied = false;
        }
        if (stopsTheRun(failure)) return false;
    }
    if (!removeLeftoverTwins(item)) allCopied = false;
    noteFileCopied(item, master, allCopied);
    return true;
}

bool ItemRunning::removeLeftoverTwins(Item& item) {
    bool allRemoved = true;
    for (int root = 0; root < item.numRoots(); ++root) {
        const ConcreteItem* copy = item.concreteItem(root);
        if (!copy || !hasLeftoverTwin(*copy)) continue;
        Result<std::unique_ptr<ConcreteItem>> twin = leftoverTwinOf(*copy);
        Status removed = twin ? Status() : Status(twin.error());
        if (twin && *twin) removed = disposeOfReplaced(item, root, **twin);
        if (!removed) {
            event(event::kDeletionFailed, removed.error(), pathsDetails(pathOnRoot(item, root)));
            allRemoved = false;
        }
    }
    return allRemoved;
}

std::optional<Error> ItemRunning::changeFormInPlace(Item& item, int root) {
    ConcreteItem& former = *item.concreteItem(root);
    Result<ConcreteItem*> folder = folderOnRoot(item, root);
    if (!folder) return folder.error();
    Result<ConcreteItem::Placed> placed = (*folder)->createCItem(item.nativeName(), former, false);
    if (!placed) return placed.error();
    // Nothing stood under the name of the root's form (the lookup would have found it): no
    // replaced.
    if (Status durable = madeDurable(*placed->item); !durable) return durable.error();
    if (Status deleted = former.deleteObject(); !deleted) return deleted.error();
    item.setConcreteItem(root, std::move(placed->item));
    return std::nullopt;
}

std::optional<bool> ItemRunning::copyFileToFreeName(Item& item) {
    const std::optional<FreshCopyTarget> target = freshCopyTarget(item);
    if (!target) return std::nullopt;
    if (shouldCancel()) return false;
    Result<ConcreteItem::FreshCopy> copied =
        target->folder->copyInFresh(item.nativeName(), *target->source, *target->sourceFolder);
    if (copied && copied->item)
        flushAhead_.noteCopy(ConcreteItemAccess::heldFd(*target->folder), target->folder->device());
    return finishFreshCopy(item, target->root, *target->source, std::move(copied));
}

bool ItemRunning::finishFreshCopy(Item& item, int destination, const ConcreteItem& master,
                                  Result<ConcreteItem::FreshCopy> copied) {
    if (copied && !copied->changed.isEmpty()) {
        leaveChangedAlone(item, {copied->changed});
        return true;
    }
    std::optional<Error> failure;
    if (copied) {
        if (const std::optional<Error> warning = setIdBitsWarning(master, *copied->item))
            event(event::kCouldntCopyAttributes, warning,
                  pathsDetails(master.path(), copied->item->path()));
        item.setConcreteItem(destination, std::move(copied->item));
        warnOfAttributesNotKept(item, destination, master);
    } else {
        failure = copied.error();
        event(event::kCopyFailed, failure,
              pathsDetails(master.path(), pathOnRoot(item, destination)));
    }
    if (stopsTheRun(failure)) return false;
    noteFileCopied(item, master, !failure);
    return true;
}

std::optional<bool> ItemRunning::startFreshCopy(Item& item, std::unique_ptr<Item>& owner) {
    if (item.action() != int32_t(ItemAction::Copy)) return std::nullopt;
    const std::optional<FreshCopyTarget> target = freshCopyTarget(item);
    if (!target || shouldCancel()) return std::nullopt;
    if (!copies_) copies_ = std::make_unique<StartedCopies>(kCopyWorkers, flushAhead_);
    // With every slot taken, the oldest copy is waited for.
    if (copies_->full() && !finishStartedCopies(false, true)) return false;
    triedWriting_ = true;
    copies_->start({std::move(owner), target->root, target->folder, target->source,
                    target->sourceFolder, target->folder->freshCopyDestination(), std::nullopt});
    // What is done already is finished at once: the log and progress keep up.
    return finishStartedCopies(false);
}

bool ItemRunning::finishStartedCopies(bool all, bool oneAtLeast) {
    // Called again through the log while finishing (an entry begun): that is in order already.
    if (finishing_ || (!copies_ && inOrder_.empty())) return true;
    finishing_ = true;
    if (copies_ && shouldCancel()) copies_->dropUnstarted();
    bool ok = true;
    for (bool wait = all || oneAtLeast;; wait = all || !ok) {
        doStepsDue(!ok);
        StartedCopies::Copy* copy = copies_ ? copies_->oldest(wait) : nullptr;
        if (!copy) break;
        if (ok && !(ok = finishStartedCopy(*copy))) copies_->dropUnstarted();
        copies_->dropOldest();
    }
    doStepsDue(!ok);
    finishing_ = false;
    return ok;
}

bool ItemRunning::finishStartedCopy(StartedCopies::Copy& copy) {
    // A copy dropped before it began: the run was stopping.
    if (!copy.made) return false;
    Item& item = *copy.item;
    const quint64 before = script_.bytesComplete();
    beginItem(item);
    script_.setCurrentItemAction(model::kCurrentActionCopying);
    const bool ok =
        finishFreshCopy(item, copy.root, *copy.source,
                        copy.folder->takeFreshFile(item.nativeName(), std::move(*copy.made)));
    script_.setBytesComplete(before + item.bytesToBeMoved());
    return ok;
}

void ItemRunning::noteFileCopied(Item& item, const ConcreteItem& master, bool allCopied) {
    if (allCopied) {
        item.catalogNode().setModDate(modDateOf(master));
        clearMonitorData(item, false);
    } else if (!item.trustMonitorData()) {
        insertIntoMonitorData(item);
    }
}

bool ItemRunning::copyDirectoryAction(Item& item, FolderFill& fill) {
    // The roots were asked for this very folder when it began: only its own making comes
    // between that answer and the listing of its source.
    const bool rootsJustChecked = rootsCheckedForItem_;
    const int source = item.masterCopyIdx();
    if (!stillAsScanned(item, source, true, true)) return true;
    ConcreteItem& master = *item.concreteItem(source);
    bool allMade = true;
    for (int root = 0; root < item.numRoots(); ++root) {
        if (root == source) continue;
        if (shouldCancel()) return false;
        std::optional<Error> failure;
        // Whatever stands under the name (a file, a link, a package) goes first.
        if (const ConcreteItem* inTheWay = item.concreteItem(root)) {
            const std::string ownName(inTheWay->name());
            if (!removeCopy(item, root, event::kArchivalFailed, ownName, failure)) {
                allMade = false;
                if (stopsTheRun(failure)) return false;
                continue;
            }
        }
        if (!createFolder(item, root, master, failure)) allMade = false;
        if (stopsTheRun(failure)) return false;
    }
    if (!allMade) return true;

    item.catalogNode().setModDate(modDateOf(master));
    clearMonitorData(item, true);
    // The new folders are filled at once, every child from the same root, without keeping them.
    item.releaseChildren();
    // The folders stay open until the copies into them are made, after the fill.
    for (int root = 0; root < item.numRoots(); ++root)
        if (ConcreteItem* folder = item.concreteItem(root)) (void)folder->holdOpen(true);
    fill.held = true;
    if (!context_.scanChildrenAndRun(item, source, rootsJustChecked)) return false;
    const fs::ItemAttributes* attributes = master.attributes();
    if (!attributes || !attributes->isPackage()) {
        fill.date = contentDateOf(master);
        return true;
    }
    // A package takes all its attributes again, once everything in it is made.
    if (!finishStartedCopies(true)) return false;
    for (int root = 0; root < item.numRoots(); ++root)
        if (ConcreteItem* copy = item.concreteItem(root); copy && root != source)
            (void)copy->copyAttributesFrom(master);
    return true;
}

void ItemRunning::datesOfFoldersFilled(Item& item) {
    if (!item.parent() || item.action() != int32_t(ItemAction::Directory)) return;
    ConcreteItem* master = item.concreteItem(item.masterCopyIdx());
    if (!master) return;
    // A folder made, or one whose content the run changed, no longer shows the scan's dates.
    bool dateRead = false;
    std::optional<timespec> date;
    for (int root = 0; root < item.numRoots(); ++root) {
        ConcreteItem* folder = item.concreteItem(root);
        if (!folder || root == item.masterCopyIdx() || compareWithScan(*folder) == SeenByScan::Same)
            continue;
        if (!std::exchange(dateRead, true)) date = winnersDate(*master);
        if (date) giveWinnersDate(*date, *folder);
    }
}

bool ItemRunning::createFolder(Item& item, int root, const ConcreteItem& master,
                               std::optional<Error>& failure) {
    Result<ConcreteItem*> folder = folderOnRoot(item, root);
    Result<ConcreteItem::NewFolder> made =
        folder ? (*folder)->createSubdirectory(item.nativeName(), master)
               : Result<ConcreteItem::NewFolder>(folder.error());
    if (!made) {
        failure = made.error();
        event(event::kDirectoryCreationFailed, failure, pathsDetails(pathOnRoot(item, root)));
        return false;
    }
    // Some attribute that didn't apply leaves the folder made: a warning, not a failure.
    failure = made->warning;
    item.setConcreteItem(root, std::move(made->item));
    if (made->warning)
        event(event::kCouldntCopyAttributes, made->warning, pathsDetails(pathOnRoot(item, root)));
    else
        warnOfAttributesNotKept(item, root, master);
    return true;
}

bool ItemRunning::directoryAction(Item& item) {
    const int source = item.masterCopyIdx();
    ConcreteItem* master = source < item.numRoots() ? item.concreteItem(source) : nullptr;
    if (!master) {
        // Only a backup's folder that its source deleted runs without a winning copy.
        if (item.parent() && item.reasonCode() == reason::kDirectoryExists)
            return sourceDeletedFolderAction(item);
        if (item.parent())
            event(event::kInternalError,
                  Error::vorn(event::kInternalError, kNoMasterLoc,
                              QStringLiteral("No master copy existed to synch directory from!")));
        return true;
    }
    if (!stillAsScanned(item, source, false, true)) return true;
    bool allInStep = true;
    for (int root = 0; root < item.numRoots(); ++root) {
        if (root == source) continue;
        if (ConcreteItem* mine = item.concreteItem(root)) {
            if (mine->hasSameAttributesAs(*master)) continue;
            triedWriting_ = true;
            if (Status copied = mine->copyAttributesFrom(*master); !copied) {
                event(event::kCouldntCopyAttributes, copied.error(),
                      pathsDetails(master->path(), mine->path()));
                allInStep = false;
            } else {
                warnOfAttributesNotKept(item, root, *master);
            }
            continue;
        }
        std::optional<Error> failure;
        triedWriting_ = true;
        if (!createFolder(item, root, *master, failure)) allInStep = false;
        if (stopsTheRun(failure)) return false;
    }
    if (allInStep) {
        item.setCatalogModDate(modDateOf(*master));
        clearMonitorData(item, false);
    } else if (!item.trustMonitorData()) {
        insertIntoMonitorData(item);
    }
    return true;
}

} // namespace vorn::engine
