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
#include "engine/items/NameSorting.h"
#include "engine/rootengines/ItemizedConcreteItem.h"
#include "engine/scan/BuiltInExclusions.h"
#include "engine/scan/ChildLookups.h"
#include "engine/scan/ItemScanning.h"
#include "engine/scan/ListingAhead.h"
#include "engine/scan/LookupThreads.h"

#include <QSet>

#include <algorithm>
#include <atomic>
#include <utility>

namespace vorn::engine {

namespace {

// Folders of the roots stay open while their children are looked up, and close when the scan
// moves on; those held already (the run holds a folder it fills until its copies are made)
// stay as they are.
class HeldFolders {
public:
    explicit HeldFolders(Item& item) {
        for (int root = 0; root < item.numRoots(); ++root) {
            ConcreteItem* folder = item.concreteItem(root);
            if (folder && !folder->isHeldOpen() && folder->holdOpen()) opened_.push_back(folder);
        }
    }
    ~HeldFolders() {
        for (ConcreteItem* folder : opened_)
            folder->releaseHold();
    }
    // Whether any folder is closed at the end.
    bool letsGoOfAny() const { return !opened_.empty(); }

private:
    std::vector<ConcreteItem*> opened_;
};

// Folders with fewer children are looked in one child at a time: handing them to the lookup
// threads would cost more than it saves.
constexpr std::size_t kLookAheadFrom = 8;

// How far past the child being scanned the next child folder is looked for, to list it ahead.
constexpr std::size_t kListAheadReach = 64;

// The item's object on each root (null where it has none), and how many roots have one.
std::vector<ConcreteItem*> foldersOf(const Item& item, int& present) {
    std::vector<ConcreteItem*> folders(std::size_t(item.numRoots()), nullptr);
    present = 0;
    for (int root = 0; root < item.numRoots(); ++root)
        if ((folders[std::size_t(root)] = item.concreteItem(root))) ++present;
    return folders;
}

// The child with its remembered node, when its folder's node has one of its name (the i-th).
Item& withRememberedNode(Item& child, const std::vector<CatalogNode*>& remembered, std::size_t i) {
    if (i < remembered.size() && remembered[i]) child.setCatalogNode(*remembered[i]);
    return child;
}

bool listsEverything(quint16 event) {
    return event == monitor::kCreated || event == monitor::kModified;
}

} // namespace

bool ItemScanning::useTrustedNames(Item& item, uint8_t forceCopyFrom) const {
    // Where a root folds case, a name that clashes with one unchanged since the last run would
    // be missing from the changed names: such folders are listed in full.
    if (!item.useMonitorData() || !item.trustMonitorData() || forceCopyFrom != kNoRootIndex ||
        namesFold_)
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

LookupThreads& ItemScanning::lookupThreads(int roots) {
    // Three per root: a file system answers several lookups at once faster than one after the
    // other, and the scan's own thread, which only makes the objects of what they found, keeps
    // up with them. At most six beside the scan's own thread.
    if (!lookupThreads_) lookupThreads_ = std::make_unique<LookupThreads>(std::min(3 * roots, 6));
    // A folder's lookups still running ahead make way for its child folder's.
    if (aheadInFolder_) aheadInFolder_->pause();
    return *lookupThreads_;
}

void ItemScanning::listSideBySide(const Item& item, std::vector<std::optional<Listing>>& listings) {
    int present = 0;
    const std::vector<ConcreteItem*> folders = foldersOf(item, present);
    if (present < 2 || !ChildLookups::canLookUpAhead(folders, false)) return;
    std::atomic<std::size_t> next{0};
    lookupThreads(item.numRoots()).runOnAll([&] {
        for (std::size_t root = next++; root < folders.size(); root = next++)
            if (folders[root]) listings[root].emplace(folders[root]->childrenNames());
    });
}

bool ItemScanning::takeListedAhead(const Item& item,
                                   std::vector<std::optional<Listing>>& listings) {
    const std::optional<ListedAhead> ahead = std::exchange(listedAhead_, std::nullopt);
    if (!ahead || ahead->item != &item) return false;
    std::vector<std::optional<ListingAhead::Listed>> listed = ahead->listings->take(ahead->index);
    if (listed.size() != listings.size()) return false;
    for (std::size_t root = 0; root < listings.size(); ++root) {
        const ConcreteItem* folder = item.concreteItem(int(root));
        if (!folder) continue;
        const std::optional<ListingAhead::Listed>& made = listed[root];
        if (!made || made->device != folder->device() || made->inode != folder->inode())
            return false;
    }
    for (std::size_t root = 0; root < listings.size(); ++root)
        if (item.concreteItem(int(root))) listings[root].emplace(std::move(listed[root]->names));
    return true;
}

void ItemScanning::listNextFolderAhead(ListingAhead& ahead, const ChildLookups& lookups,
                                       std::span<ConcreteItem* const> folders,
                                       const std::vector<std::string>& names, std::size_t index) {
    if (const std::optional<std::size_t> started = ahead.started()) {
        // Still to come, or the child about to be scanned.
        if (*started >= index) return;
        // Passed without being taken: that child was no folder to list after all.
        ahead.drop();
    }
    const std::size_t end = std::min(names.size(), index + 1 + kListAheadReach);
    std::size_t& lookedAt = ahead.lookedAt();
    for (std::size_t next = std::max(lookedAt, index + 1); next < end; lookedAt = ++next) {
        bool folder = false;
        for (std::size_t root = 0; root < folders.size(); ++root) {
            if (!folders[root]) continue;
            const std::optional<const fs::ItemAttributes*> seen =
                lookups.capturedIfDone(next, int(root));
            // Not looked up yet: the next child's turn comes again.
            if (!seen) return;
            if (*seen && (*seen)->kind() == fs::ItemKind::Folder) folder = true;
        }
        if (folder) {
            ahead.start(next, names[next]);
            return;
        }
    }
}

bool ItemScanning::listChildren(Item& item, bool trusted, std::vector<std::string>& names,
                                uint8_t onlyRoot) {
    bool listed = true;
    QByteArray bytes;
    std::vector<std::optional<Listing>> listings(std::size_t(item.numRoots()));
    if (!trusted && onlyRoot == kNoRootIndex && !takeListedAhead(item, listings))
        listSideBySide(item, listings);
    for (int root = 0; root < item.numRoots(); ++root) {
        if (onlyRoot != kNoRootIndex && root != onlyRoot) continue;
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
        std::optional<Listing>& listing = listings[std::size_t(root)];
        Listing children = listing ? std::move(*listing) : folder->childrenNames();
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
        } else if (*children != names) {
            // Roots on one file system that hold the same names list them alike: those add
            // nothing to sort.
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

bool ItemScanning::scanChildrenWithAlsoRun(Item& item, bool alsoRun, uint8_t forceCopyFrom,
                                           bool othersJustMade, bool rootsJustChecked) {
    if (!rootsJustChecked && !rootsStillThere()) return true;
    learnNameRules(item);
    const HeldFolders held(item);
    // What the run took of the children is finished while their folders are still held, also
    // when the walk stops on the way; where the run holds them itself, it finishes that later.
    const bool settleAtEnd = alsoRun && held.letsGoOfAny();
    struct Settled {
        ItemScanning& scan;
        bool settle;
        ~Settled() {
            if (settle) (void)scan.settleRuns();
        }
    } settled{*this, settleAtEnd};
    const bool trusted = useTrustedNames(item, forceCopyFrom);
    if (!trusted) item.setTrustMonitorData(false);
    const uint8_t onlyRoot = othersJustMade && alsoRun ? forceCopyFrom : kNoRootIndex;

    std::vector<std::string> names;
    if (!listChildren(item, trusted, names, onlyRoot)) {
        markUnscanned(item);
        return true;
    }
    // One root's listing after another: each name once.
    sortUniqueNamesByBytes(names);
    filterChildrenSet(item, names);

    // A preview's lookups start as soon as the children's order is known, and run while the
    // names are made text and matched with the catalog. Names that the collator orders as their
    // bytes (most listings) are looked up in that order at once; should the collator disagree
    // after all, the lookups start again in its order.
    int present = 0;
    const std::vector<ConcreteItem*> folders = foldersOf(item, present);
    const bool lookUpAhead = !alsoRun && present > 1 && names.size() >= kLookAheadFrom &&
                             ChildLookups::canLookUpAhead(folders, resolveLinks_);
    std::optional<ChildLookups> lookups;
    if (lookUpAhead && likelyInCollatorOrder(names))
        lookups.emplace(lookupThreads(item.numRoots()), folders, names);

    // Each name made text once, for the catalog and the sort alike.
    std::vector<QString> texts;
    texts.reserve(names.size());
    for (const std::string& name : names)
        texts.push_back(nameBytesToText(QByteArrayView(name.data(), qsizetype(name.size()))));
    if (!inCollatorOrder(texts, collator_)) {
        lookups.reset();
        sortNamesByCollator(names, texts, collator_);
    }
    if (lookUpAhead && !lookups) lookups.emplace(lookupThreads(item.numRoots()), folders, names);
    std::vector<bool> clashing;
    markClashingNames(names, clashing);
    const auto clashes = [&clashing](std::size_t i) { return i < clashing.size() && clashing[i]; };
    // Each child's remembered node, found by the text made above. Remembered state is dropped
    // only for names that really are gone from every root (a Stillpass listing holds only the
    // changed names): when every remembered child was found, none is.
    std::vector<CatalogNode*> remembered;
    if (!trusted && item.catalogNode().children()) {
        CatalogNode& node = item.catalogNode();
        remembered.resize(texts.size());
        std::size_t found = 0;
        for (std::size_t i = 0; i < texts.size(); ++i)
            if ((remembered[i] = node.knownChild(texts[i]))) ++found;
        if (found != node.children()->size()) node.removeChildrenNotNamed(texts);
    }

    if (!alsoRun) {
        if (lookups)
            return scanChildrenLookedUpAhead(item, names, texts, remembered, clashing, folders,
                                             *lookups, forceCopyFrom);
        item.reserveChildren(names.size());
    } else if (onlyRoot != kNoRootIndex && names.size() >= kLookAheadFrom) {
        // A run that fills a folder changes it between its children, so a run looks ahead only
        // in the one root it copies from, which it never changes.
        std::vector<ConcreteItem*> fromRoot(std::size_t(item.numRoots()), nullptr);
        fromRoot[onlyRoot] = item.concreteItem(onlyRoot);
        if (fromRoot[onlyRoot] && ChildLookups::canLookUpAhead(fromRoot, resolveLinks_)) {
            ChildLookups inRoot(lookupThreads(item.numRoots()), fromRoot, names);
            return scanChildrenLookedUpAhead(item, names, texts, remembered, clashing, fromRoot,
                                             inRoot, forceCopyFrom, onlyRoot) &&
                   (!settleAtEnd || settleRuns());
        }
    }
    const QString folderPath = item.subpath();
    for (std::size_t i = 0; i < names.size(); ++i) {
        if (shouldCancel()) return false;
        if (alsoRun) {
            std::unique_ptr<Item> child = item.makeDetachedChild(names[i]);
            if (!scanChild(withRememberedNode(*child, remembered, i), folderPath, texts[i], true,
                           forceCopyFrom, nullptr, 0, onlyRoot, &child, nullptr, clashes(i)))
                return false;
            continue;
        }
        if (!scanChild(withRememberedNode(item.addChild(names[i]), remembered, i), folderPath,
                       texts[i], false, forceCopyFrom, nullptr, 0, kNoRootIndex, nullptr, nullptr,
                       clashes(i)))
            return false;
    }
    if (!alsoRun) keepOnlyWhatRuns(item);
    return !settleAtEnd || settleRuns();
}

bool ItemScanning::scanChild(Item& child, const QString& folderPath, const QString& text,
                             bool alsoRun, uint8_t forceCopyFrom, ChildLookups* lookups,
                             std::size_t index, uint8_t onlyRoot, std::unique_ptr<Item>* detached,
                             ListingAhead* listings, bool nameClash) {
    next_ = NextChild{&folderPath, &text, lookups, index, onlyRoot, detached, listings, nameClash};
    const bool scanned = scanItemWithAlsoRun(child, alsoRun, forceCopyFrom);
    next_.reset();
    ahead_.reset();
    listedAhead_.reset();
    return scanned;
}

bool ItemScanning::scanChildrenLookedUpAhead(Item& item, const std::vector<std::string>& names,
                                             const std::vector<QString>& texts,
                                             const std::vector<CatalogNode*>& remembered,
                                             const std::vector<bool>& clashing,
                                             std::span<ConcreteItem* const> folders,
                                             ChildLookups& lookups, uint8_t forceCopyFrom,
                                             uint8_t onlyRoot) {
    const auto clashes = [&clashing](std::size_t i) { return i < clashing.size() && clashing[i]; };
    const bool alsoRun = onlyRoot != kNoRootIndex;
    if (!alsoRun) item.reserveChildren(names.size());
    const QString folderPath = item.subpath();
    // The folder's lookups are the ones running until the scan is back from its children.
    struct Ahead {
        ChildLookups*& active;
        ChildLookups* outer;
        ~Ahead() { active = outer; }
    } ahead{aheadInFolder_, std::exchange(aheadInFolder_, &lookups)};
    // A preview changes nothing: the next child folder is listed while the children before it
    // are decided, so that the scan finds its names ready. With Stillpass on, a trusted folder
    // is not listed at all.
    std::optional<ListingAhead> listingAhead;
    if (!alsoRun && !settingUseMonitorData_ && ListingAhead::canListAhead(folders)) {
        if (!lister_) lister_ = std::make_unique<FolderLister>();
        listingAhead.emplace(*lister_, folders);
    }
    for (std::size_t i = 0; i < names.size(); ++i) {
        if (shouldCancel()) return false;
        if (alsoRun) {
            std::unique_ptr<Item> child = item.makeDetachedChild(names[i]);
            if (!scanChild(withRememberedNode(*child, remembered, i), folderPath, texts[i], true,
                           forceCopyFrom, &lookups, i, onlyRoot, &child, nullptr, clashes(i)))
                return false;
            continue;
        }
        if (listingAhead) listNextFolderAhead(*listingAhead, lookups, folders, names, i);
        if (!scanChild(withRememberedNode(item.addChild(names[i]), remembered, i), folderPath,
                       texts[i], false, forceCopyFrom, &lookups, i, kNoRootIndex, nullptr,
                       listingAhead ? &*listingAhead : nullptr, clashes(i)))
            return false;
    }
    if (!alsoRun) keepOnlyWhatRuns(item);
    return true;
}

void ItemScanning::keepOnlyWhatRuns(Item& folder) {
    // Without an application nobody looks at the tree but the run, which visits only what it
    // has something to do with.
    if (!setup_.interactive) folder.releaseChildrenNotToRun();
}

void ItemScanning::filterChildrenSet(const Item& item, std::vector<std::string>& names) {
    std::erase_if(names, [](const std::string& name) {
        LeftoverKind kind;
        return leftoverKindOf(name, kind);
    });
    std::vector<ExclusionFolder> folders;
    folders.reserve(std::size_t(item.numRoots()));
    // The folders' paths are made when asked for: kept here (never moved, as reserved) for as
    // long as the exclusions look at them.
    std::vector<std::string> paths;
    paths.reserve(std::size_t(item.numRoots()));
    for (int root = 0; root < item.numRoots(); ++root) {
        const ConcreteItem* folder = item.concreteItem(root);
        if (!folder) continue;
        std::string path = folder->nativePath();
        if (path.empty()) continue;
        folders.push_back(
            ExclusionFolder{paths.emplace_back(std::move(path)), mountPathOf(*folder)});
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
