#pragma once

#include "core/fs/NameRules.h"
#include "core/model/RuleMatching.h"
#include "engine/items/Item.h"
#include "engine/items/ItemChoice.h"
#include "engine/rules/PlainRules.h"
#include "engine/scan/ScanLeftovers.h"

#include <QCollator>
#include <QList>
#include <QString>

#include <atomic>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <sys/types.h>
#include <unordered_map>
#include <vector>

namespace vorn::model {
class Root;
class RunScript;
class Settings;
} // namespace vorn::model
namespace vorn::store {
class ManagedObject;
}
namespace vorn {
class CatalogNode;
}

namespace vorn::engine {

class ChildLookups;
class ConcreteItem;
class FolderLister;
class ListingAhead;
class LookupThreads;

// What the scan of one preview or run needs from outside the tree.
struct ScanSetup {
    model::RunScript* script = nullptr;
    // Whether every root is still where it was opened; empty: they always are.
    std::function<bool()> rootsStillExist;
    // Records that the run can't go on; every later cancel test then stops the walk.
    std::function<void()> fatalError;
    // An application is attached: the preview shows sizes and counts.
    bool interactive = false;
    // The run's one rule matching, shared with the run's own questions; none: the scanner's.
    model::RuleMatching* matching = nullptr;
    // The running script's store file: it, its journal and the engine's folders beside it are
    // never items, even when a root holds them.
    QString storePath;
};

// The scan of a run script's roots: builds the item tree, one item per relative name found under
// any root, and decides every item's action (the rules first, then the default choice).
//
// One scanner serves one preview or run: it holds what stays the same for every item (the
// settings, rules, the collator that sorts names, the volumes of the roots' folders) and what
// the run needs afterwards (the leftovers of an interrupted run found on the way).
class ItemScanning {
public:
    // Carries out one item's action while it is scanned; false stops the walk. `detached` owns
    // an item the scan drops once it has run (null for one the tree keeps): the run may take it
    // and finish its action later, by the next settle at the latest.
    using RunItem = std::function<bool(Item& item, std::unique_ptr<Item>* detached)>;
    // Finishes the actions the run took items for, in the order it took them; false stops the
    // walk. The scan settles before it writes to the run log and before it lets go of a folder.
    using SettleRuns = std::function<bool()>;

    explicit ItemScanning(ScanSetup setup);
    ~ItemScanning();
    ItemScanning(const ItemScanning&) = delete;
    ItemScanning& operator=(const ItemScanning&) = delete;

    void setRunItem(RunItem runItem, SettleRuns settle = {}) {
        runItem_ = std::move(runItem);
        settle_ = std::move(settle);
    }

    // One scan step: the item's objects, Stillpass data and action, its statistics, with
    // alsoRun its run, and for a folder its children. A forced source (a root index) turns every
    // action but Excluded and Error into a copy from that root, or a deletion where that root
    // lacks the item. False once the scan was canceled.
    bool scanItemWithAlsoRun(Item& item, bool alsoRun, uint8_t forceCopyFrom = kNoRootIndex);
    // Lists, filters and sorts the item's children and scans each. With alsoRun the children
    // are scanned, run and dropped one at a time and the item keeps none. With othersJustMade
    // (the run has just made the item's folder on every root but forceCopyFrom) only
    // forceCopyFrom's folder is listed and looked in: the new folders hold nothing to scan, and
    // a name taken there meanwhile fails the copy that would take it. With rootsJustChecked the
    // caller has just found the roots still there, and they are not asked again.
    bool scanChildrenWithAlsoRun(Item& item, bool alsoRun, uint8_t forceCopyFrom,
                                 bool othersJustMade = false, bool rootsJustChecked = false);

    // Looks up the item's object under every root that has none yet (only under `onlyRoot`
    // when one is named). False when a lookup failed (reported in the run log); the other roots
    // are still tried.
    bool createConcreteItems(Item& item, uint8_t onlyRoot = kNoRootIndex);
    // Attaches the item's Stillpass nodes and decides whether its data is in use and trusted.
    void checkMonitorData(Item& item);
    // Notes a file that has other names on some root (its Stillpass node is then kept).
    static void noteOtherNames(Item& item);
    // Removes the names that are never items from a folder's listing: the built-in exclusions,
    // the running script's own files and the leftovers of an interrupted run.
    void filterChildrenSet(const Item& item, std::vector<std::string>& names);
    // Fills the item's own statistics from its action and objects (a folder's are the sums of
    // its children's). Does nothing unless an application is attached.
    void calculateStatistics(Item& item);
    bool shouldArchiveConcreteItem(const Item& item, const ConcreteItem& concreteItem);

    // The run was canceled or can't go on.
    bool shouldCancel() const;
    // Whether every item was scanned: none was left with copies that couldn't be looked at.
    bool scannedEverything() const { return !somethingUnscanned_.load(std::memory_order_relaxed); }
    // Leftovers of an interrupted run seen in the roots' folders, for the run to clear.
    const std::vector<ScanLeftover>& leftovers() const { return leftovers_; }
    model::RuleMatching& ruleMatching() { return *matching_; }

private:
    struct OwnFiles {
        dev_t device = 0;
        ino_t inode = 0;
        std::vector<std::string> names;
    };

    // Whether every root is still where it was opened; when one is gone the run can't go on.
    // Asked once per folder, before it is listed, not per item: its children are then looked
    // up through the folder's open descriptor, never through the root's path.
    bool rootsStillThere();
    using Listing = Result<std::vector<std::string>>;
    // The scan's lookup threads, made when first needed.
    LookupThreads& lookupThreads(int roots);
    // Lists the roots' folders of the item at once, where they can be listed from other threads.
    void listSideBySide(const Item& item, std::vector<std::optional<Listing>>& listings);
    // The item's listings made ahead, when they were made for it and each root's is of the
    // very folder the item's object there is; false (and none taken) otherwise.
    bool takeListedAhead(const Item& item, std::vector<std::optional<Listing>>& listings);
    // Has the next child folder after the index-th listed ahead, when the lookups show one.
    void listNextFolderAhead(ListingAhead& ahead, const ChildLookups& lookups,
                             std::span<ConcreteItem* const> folders,
                             const std::vector<std::string>& names, std::size_t index);
    // The names under root i: from its Stillpass node (trusted) or its real listing; only
    // `onlyRoot`'s when one is named.
    bool listChildren(Item& item, bool trusted, std::vector<std::string>& names,
                      uint8_t onlyRoot = kNoRootIndex);
    bool useTrustedNames(Item& item, uint8_t forceCopyFrom) const;
    void noteLeftovers(const Item& item, int root, std::vector<std::string>& listed);
    // Logs why the item couldn't be looked at on the root, and keeps it for markUnscanned.
    void reportLookupFailure(const Item& item, int root, const Error& error);
    // The item is an error: it couldn't be scanned on every root, for the cause reported last.
    void markUnscanned(Item& item);
    struct LookedUpAhead;
    // The item's object on one root: from the lookups made ahead when given; null where the
    // item's folder has none there.
    Result<std::unique_ptr<ConcreteItem>>
    lookUpConcreteItem(const Item& item, int root, const std::optional<LookedUpAhead>& ahead);
    // The top folder of the volume that holds a folder, remembered per device.
    const std::string& mountPathOf(const ConcreteItem& folder);
    void forceSource(Item& item, uint8_t root);
    // Scans the children of a preview's folder, their objects looked up ahead on every root at
    // once; or, with `onlyRoot`, scans and runs (then drops) the children of a folder the run
    // fills from that root, their objects there looked up ahead. The lookups are of `names`
    // in the folders.
    bool scanChildrenLookedUpAhead(Item& item, const std::vector<std::string>& names,
                                   const std::vector<QString>& texts,
                                   const std::vector<CatalogNode*>& remembered,
                                   const std::vector<bool>& clashing,
                                   std::span<ConcreteItem* const> folders, ChildLookups& lookups,
                                   uint8_t forceCopyFrom, uint8_t onlyRoot = kNoRootIndex);
    // Scans one child: its path shown as its folder's and its name's text, its objects from
    // the lookups made ahead when given; `detached` owns a child that is run and dropped;
    // `nameClash` marks a name that another child's names the same object on some root.
    bool scanChild(Item& child, const QString& folderPath, const QString& text, bool alsoRun,
                   uint8_t forceCopyFrom, ChildLookups* lookups = nullptr, std::size_t index = 0,
                   uint8_t onlyRoot = kNoRootIndex, std::unique_ptr<Item>* detached = nullptr,
                   ListingAhead* listings = nullptr, bool nameClash = false);
    // What the roots' file systems make of names, taken from the roots' objects of the top item
    // the first time a folder is listed.
    void learnNameRules(const Item& item);
    // The children of a folder whose names clash on a root that folds case (none where no root
    // folds case): clashing[i] answers for names[i].
    void markClashingNames(const std::vector<std::string>& names, std::vector<bool>& clashing);
    // Makes an item whose name can't be used an error, logged with why: its name clashes with
    // another child's, or a root that lacks the item can't hold its name. Nothing is then copied
    // or deleted for it on any root. False when its name is fine.
    bool refuseUnusableName(Item& item, bool nameClash);
    // In an engine without an application, frees the folder's children the run won't visit
    // once they are all scanned.
    void keepOnlyWhatRuns(Item& folder);
    // Lets the run finish what it took items for; false stops the walk.
    bool settleRuns() { return !settle_ || settle_(); }
    uint64_t sizeOf(const ConcreteItem* object) const;

    ScanSetup setup_;
    model::RunScript& script_;
    model::Settings* settings_;
    QList<model::Root*> roots_;
    QList<store::ManagedObject*> rules_;
    // The same rules, read once for every item the scan decides.
    PlainRules plainRules_;
    bool resolveLinks_ = false;
    bool settingUseMonitorData_ = false;
    ChoiceContext choice_;
    model::RuleMatching ownMatching_;
    model::RuleMatching* matching_;
    QCollator collator_;
    OwnFiles ownFiles_;
    std::unordered_map<dev_t, std::string> mountPaths_;
    // Each root's name rules, and whether any root folds case or refuses some names.
    std::vector<fs::NameRules> nameRules_;
    bool nameRulesLearned_ = false;
    bool namesFold_ = false;
    bool namesRestricted_ = false;
    std::vector<ScanLeftover> leftovers_;
    // Why the last item that couldn't be looked at failed, until that item is marked.
    QString lookupFailure_;
    std::atomic<bool> somethingUnscanned_{false};
    RunItem runItem_;
    SettleRuns settle_;
    std::unique_ptr<LookupThreads> lookupThreads_;
    // Lists folders ahead of the scan in a preview, made when first needed.
    std::unique_ptr<FolderLister> lister_;
    // The lookups running ahead in the folder whose children are being scanned.
    ChildLookups* aheadInFolder_ = nullptr;
    // What the scan of the next child starts from, made while its folder was listed: its path
    // (for the progress shown), its objects when they were looked up ahead, and the one root
    // it is looked for under when its folder is new on the others.
    struct NextChild {
        // Its folder's path and its name, joined only when the progress is asked for.
        const QString* folder = nullptr;
        const QString* name = nullptr;
        ChildLookups* lookups = nullptr;
        std::size_t index = 0;
        uint8_t onlyRoot = kNoRootIndex;
        std::unique_ptr<Item>* detached = nullptr;
        // Its folder's listings ahead, which may hold its own.
        ListingAhead* listings = nullptr;
        bool nameClash = false;
    };
    std::optional<NextChild> next_;
    // The listings ahead that may hold those of the item scanned now, the index-th child.
    struct ListedAhead {
        const Item* item;
        ListingAhead* listings;
        std::size_t index;
    };
    std::optional<ListedAhead> listedAhead_;
    // The lookups made ahead for the item whose objects are looked for next.
    struct LookedUpAhead {
        ChildLookups* lookups;
        std::size_t index;
    };
    std::optional<LookedUpAhead> ahead_;
};

// The choice's view of a script: its settings, master root, archive folder and run log.
ChoiceContext choiceContextOf(model::RunScript& script);

} // namespace vorn::engine
