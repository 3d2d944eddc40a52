#include "engine/items/ItemChoice.h"

#include "core/catalog/CatalogNode.h"
#include "core/codes/EventCodes.h"
#include "core/codes/Reasons.h"
#include "core/model/AbstractRunLog.h"
#include "core/model/Settings.h"
#include "core/util/DateComparison.h"
#include "core/util/InternalError.h"
#include "core/util/Log.h"
#include "core/util/PathComponents.h"
#include "engine/items/ConcreteItem.h"
#include "engine/items/ItemMonitorUpkeep.h"
#include "engine/items/LeftoverTwins.h"
#include "engine/items/LinksEqual.h"
#include "engine/items/UnknownDescendants.h"
#include "engine/roots/ConcreteRoot.h"

#include <algorithm>
#include <string_view>

namespace vorn::engine {

namespace {

const QString kPathsKey = QStringLiteral("Paths");
const QString kModDatesKey = QStringLiteral("ModDates");
const QString kCatalogModDateKey = QStringLiteral("CatalogModDate");

// The folder-view file that every folder may hold: it never makes a conflict.
constexpr std::string_view kFolderViewFileName = ".DS_Store";

QVariant dateOrNull(const ComparedDate& date) {
    return date.isValid() ? QVariant(date.toDateTime()) : QVariant();
}

QVariantMap pathsDetails(const QString& first, const QString& second) {
    return {{kPathsKey, QStringList{first, second}}};
}

// Two copies' paths and dates, with the catalog's date when it has one.
QVariantMap comparisonDetails(const QString& firstPath, const ComparedDate& firstDate,
                              const QString& secondPath, const ComparedDate& secondDate,
                              const QDateTime& catalogDate) {
    QVariantMap details = pathsDetails(firstPath, secondPath);
    details.insert(kModDatesKey, QVariantList{dateOrNull(firstDate), dateOrNull(secondDate)});
    if (catalogDate.isValid()) details.insert(kCatalogModDateKey, catalogDate);
    return details;
}

// A file against a package folder is compared by date like two files.
bool fileAgainstPackage(const CopyFacts& winner, const CopyFacts& other) {
    return (winner.kind == fs::ItemKind::Folder && winner.isPackage &&
            other.kind == fs::ItemKind::File) ||
           (winner.kind == fs::ItemKind::File && other.kind == fs::ItemKind::Folder &&
            other.isPackage);
}

// The newest copy wins; of copies with the same date, the first root's.
std::optional<int> newestCopy(std::span<const CopyFacts> copies) {
    std::optional<int> newest;
    for (int i = 0; i < int(copies.size()); ++i) {
        const CopyFacts& copy = copies[std::size_t(i)];
        if (copy.exists && (!newest || copy.modDate > copies[std::size_t(*newest)].modDate))
            newest = i;
    }
    return newest;
}

// The settings' slop, or more where a root's file system keeps dates in coarser steps (FAT
// in 2 s): a copy there is never taken for another date than its source's.
quint64 slopFor(const Item& item, quint64 slop) {
    for (int root = 0; root < item.numRoots(); ++root)
        if (const ConcreteItem* copy = item.concreteItem(root))
            if (const ConcreteRoot* where = copy->concreteRoot())
                slop = std::max<quint64>(slop, where->capabilities.dateSlopSeconds());
    return slop;
}

void assertMasterRootIsARoot(int master, int numRoots) {
    VORN_ASSERT(master >= 0 && master < numRoots, "Couldn't find master root in roots array "
                                                  "(68800D03-9134-44B4-8346-F1F9165B69EC)");
}

class DefaultChoice {
public:
    DefaultChoice(Item& item, std::span<const CopyFacts> copies, const ChoiceContext& context)
        : item_(item), copies_(copies), context_(context), settings_(context.settings),
          slop_(slopFor(item, settings_.secondsSlop)), backup_(context.masterRoot.has_value()),
          folderViewFile_(item.nativeName() == kFolderViewFileName) {}

    void choose();

private:
    void set(ItemAction action, int32_t reason, const QVariantMap& details = {}) {
        item_.setAction(int32_t(action), reason, details);
    }
    int compare(const ComparedDate& date, const ComparedDate& other) const {
        return compareWithSlop(date, other, slop_);
    }
    const CopyFacts& winner() const { return copies_[std::size_t(winner_)]; }
    int numRoots() const { return int(copies_.size()); }

    bool isArchiveFolder() const;
    bool folderAttributesDiffer() const;
    bool findNewestCopy();
    void chooseForVanishedItem();
    void chooseForExtraItem();
    bool chooseForKindMismatch();
    bool chooseForChangesSinceLastRun();
    // Whether the folder holds something the catalog doesn't know, or, with changesCount, a
    // file changed since the last run. A walk that fails can't prove the folder unchanged, so
    // it counts as holding something.
    bool holdsUnseenDescendant(const CopyFacts& folder, bool changesCount);
    bool chooseForFolder();
    void chooseByComparingCopies();
    std::int32_t reasonToChangeForm() const;
    bool changedOnSeveralSidesWithinTolerance() const;

    const QDateTime& catalogDateAsRead() const { return item_.catalogNode().modDate(); }
    // The catalog remembers the winner's date; one it holds already stays as it is.
    void rememberWinnerDate() {
        if (!(catalogDate_ == winnerDate_))
            item_.catalogNode().setModDate(winnerDate_.toDateTime());
    }

    Item& item_;
    std::span<const CopyFacts> copies_;
    const ChoiceContext& context_;
    const ChoiceSettings& settings_;
    const quint64 slop_;
    const bool backup_;
    const bool folderViewFile_;
    int winner_ = 0;
    ComparedDate winnerDate_;
    ComparedDate catalogDate_;
};

void DefaultChoice::choose() {
    if (!item_.parent()) {
        set(ItemAction::Directory, reason::kIsBaseDirectory);
        return;
    }
    if (isArchiveFolder()) {
        set(ItemAction::Excluded, reason::kIsArchiveFolder);
        return;
    }
    if (backup_) {
        const int master = *context_.masterRoot;
        assertMasterRootIsARoot(master, numRoots());
        winner_ = master;
        item_.setMasterCopyIdx(uint8_t(winner_));
        if (!winner().exists) {
            chooseForExtraItem();
            return;
        }
    } else if (!findNewestCopy()) {
        chooseForVanishedItem();
        return;
    }
    item_.setMasterCopyIdx(uint8_t(winner_));
    winnerDate_ = winner().modDate;
    catalogDate_ = item_.catalogNode().modDate();

    if (winner().kind == fs::ItemKind::Special) {
        set(ItemAction::Excluded, reason::kSpecialType);
        return;
    }
    if (!backup_ && chooseForKindMismatch()) return;
    if (catalogDate_.isValid() && chooseForChangesSinceLastRun()) return;
    if (chooseForFolder()) return;
    chooseByComparingCopies();
}

bool DefaultChoice::isArchiveFolder() const {
    if (!settings_.archivingEnabled || context_.archiveFolder.isEmpty()) return false;
    // Paths of copies never end in "/"; the archive folder's may. Compared in place: this runs
    // for every item of the tree.
    const QStringView archive = withoutTrailingSlashes(QStringView(context_.archiveFolder));
    for (const CopyFacts& copy : copies_)
        if (copy.exists && archive == copy.path()) return true;
    return false;
}

bool DefaultChoice::findNewestCopy() {
    const std::optional<int> newest = newestCopy(copies_);
    if (!newest) return false;
    winner_ = *newest;
    winnerDate_ = winner().modDate;
    return true;
}

// Listed, but gone from every root before it was looked at.
void DefaultChoice::chooseForVanishedItem() {
    const bool trusted = item_.useMonitorData() && item_.trustMonitorData();
    if (!trusted && context_.runLog) {
        context_.runLog->beginLogEntry(item_.subpath(), quint8(ItemAction::Error));
        context_.runLog->eventWithEventCode(event::kItemVanished);
    }
    set(ItemAction::Nothing, reason::kVanished);
    clearMonitorData(item_, true);
}

// A backup whose source doesn't hold the item.
void DefaultChoice::chooseForExtraItem() {
    switch (settings_.extraFilesHandling) {
    case kLeaveExtraFiles:
        set(ItemAction::Nothing, reason::kLeaveInDestination);
        break;
    case kDeleteExtraFilesSeenBefore:
        if (!item_.catalogNode().modDate().isValid()) {
            set(ItemAction::Nothing, reason::kNotPreviouslySeenInSource);
            break;
        }
        // The source deleted a folder that a destination has since filled: what was never seen
        // stays, as it would anywhere else, so the folder's children are decided one by one.
        for (int i = 0; i < numRoots(); ++i) {
            const CopyFacts& copy = copies_[std::size_t(i)];
            if (i == winner_ || !copy.isPlainFolder() || !holdsUnseenDescendant(copy, false))
                continue;
            set(ItemAction::Directory, reason::kDirectoryExists);
            item_.setNeedsToRun(true);
            return;
        }
        set(ItemAction::Delete, reason::kDeletedFromSource);
        break;
    case kDeleteExtraFiles:
        set(ItemAction::Delete, reason::kRemoveExtraFiles);
        break;
    default:
        break;
    }
}

// Two-way: a folder on one root and a file (or link) on another can't be reconciled.
bool DefaultChoice::chooseForKindMismatch() {
    for (const CopyFacts& copy : copies_) {
        if (!copy.exists || copy.kind == winner().kind || fileAgainstPackage(winner(), copy))
            continue;
        const QVariantMap details = pathsDetails(winner().path(), copy.path());
        if (context_.runLog) {
            context_.runLog->beginLogEntry(item_.subpath(), quint8(ItemAction::Error));
            context_.runLog->eventWithEventCode(event::kFileFolderMismatch, std::nullopt, details);
        }
        set(ItemAction::Error, reason::kFolderAndFile, details);
        return true;
    }
    return false;
}

bool DefaultChoice::chooseForChangesSinceLastRun() {
    int missing = -1;
    int modified = -1;
    for (int i = 0; i < numRoots(); ++i) {
        const CopyFacts& copy = copies_[std::size_t(i)];
        if (!copy.exists) {
            missing = i;
            continue;
        }
        if (!winner().hasComparableDate() || folderViewFile_) continue;
        if (compare(copy.modDate, catalogDate_) <= 0) continue;
        modified = i;
        // Only one side changed: the winner, or this copy (then it is the winner's date).
        if (compare(catalogDate_, winnerDate_) == 0 || compare(copy.modDate, winnerDate_) == 0)
            continue;
        if (settings_.sgMultMods == kSafeguardConflict) {
            set(ItemAction::Conflict,
                backup_ ? reason::kDestinationModified : reason::kMultipleModified,
                comparisonDetails(winner().path(), winnerDate_, copy.path(), copy.modDate,
                                  catalogDateAsRead()));
            return true;
        }
    }
    if (backup_ || missing < 0) return false;

    if (modified < 0 || folderViewFile_) {
        if (!settings_.synchronizeDeletions) return false;
        // A folder's date says nothing of what it holds: before deleting the copies that are
        // left, look for what was added or changed in them since the last run.
        if (winner().isPlainFolder()) {
            for (const CopyFacts& copy : copies_) {
                if (!copy.isPlainFolder() || !holdsUnseenDescendant(copy, true)) continue;
                set(ItemAction::Directory, reason::kDirectoryExists);
                item_.setNeedsToRun(true);
                return true;
            }
        }
        set(ItemAction::Delete, reason::kDeletedSinceLastRun);
        return true;
    }
    if (settings_.sgModAndDeleted == kSafeguardConflict) {
        const CopyFacts& changed = copies_[std::size_t(modified)];
        set(ItemAction::Conflict, reason::kModifiedAndDeleted,
            comparisonDetails(changed.path(), changed.modDate, copies_[std::size_t(missing)].path(),
                              ComparedDate(), catalogDateAsRead()));
        return true;
    }
    return false;
}

bool DefaultChoice::holdsUnseenDescendant(const CopyFacts& folder, bool changesCount) {
    const Result<bool> holds = holdsUnknownDescendant(
        item_.catalogNode(), folder, changesCount ? std::optional(slop_) : std::nullopt,
        context_.walkDescendants);
    if (holds) return holds.value();
    logMessage(QStringLiteral("Kept the folder \"%1\": couldn't look through it (%2)")
                   .arg(folder.path(), holds.error().toString()));
    return true;
}

// A folder held as a folder by another root too is never copied as a whole: copying would
// replace the other roots' folders and what they hold. The run makes the folder where it is
// missing and decides its children one by one.
bool DefaultChoice::chooseForFolder() {
    if (!winner().isPlainFolder()) return false;
    bool folderElsewhere = false;
    bool lackingSomewhere = false;
    for (int i = 0; i < numRoots(); ++i) {
        if (i == winner_) continue;
        const CopyFacts& copy = copies_[std::size_t(i)];
        if (copy.isPlainFolder())
            folderElsewhere = true;
        else if (!copy.exists || copy.kind != fs::ItemKind::Folder)
            lackingSomewhere = true;
    }
    if (!folderElsewhere) return false;
    set(ItemAction::Directory, reason::kDirectoryExists);
    if (lackingSomewhere || folderAttributesDiffer())
        item_.setNeedsToRun(true);
    else
        rememberWinnerDate();
    return true;
}

// A folder whose copies differ only in their attributes (mode, owner, dates) still runs: the
// run brings them in line with the winner's.
bool DefaultChoice::folderAttributesDiffer() const {
    if (winner_ < 0 || winner_ >= item_.numRoots()) return false;
    const ConcreteItem* winning = item_.concreteItem(winner_);
    if (!winning) return false;
    for (int i = 0; i < std::min(numRoots(), item_.numRoots()); ++i) {
        const ConcreteItem* copy = item_.concreteItem(i);
        if (i != winner_ && copy && !copy->hasSameAttributesAs(*winning)) return true;
    }
    return false;
}

void DefaultChoice::chooseByComparingCopies() {
    set(ItemAction::Nothing, reason::kInSynch);
    for (const CopyFacts& copy : copies_) {
        if (!copy.exists) {
            set(ItemAction::Copy, reason::kNewItem);
            continue;
        }
        if (winner().kind == fs::ItemKind::Link && copy.kind == fs::ItemKind::Link &&
            linksEqual(winner().path(), copy.path()))
            continue;
        const int order = compare(copy.modDate, winnerDate_);
        if (order < 0) {
            if (!backup_ && !catalogDate_.isValid() &&
                settings_.sgNewDifferentMods == kSafeguardConflict && !folderViewFile_) {
                set(ItemAction::Conflict, reason::kNewItemDatesDiffer);
                return;
            }
            set(ItemAction::Copy, reason::kFileUpdated);
        } else if (order > 0) {
            VORN_ASSERT(backup_, "We shouldn't find anything more recent than the master root "
                                 "unless we're doing Backup");
            if (settings_.sgDestNewer == kReplaceNewerDestination) {
                set(ItemAction::Copy, reason::kReplaceNewerInDestination);
                continue;
            }
            const QVariantMap details = comparisonDetails(winner().path(), winnerDate_, copy.path(),
                                                          copy.modDate, catalogDateAsRead());
            if (!folderViewFile_) {
                set(ItemAction::Conflict, reason::kDestinationNewer, details);
                return;
            }
            set(ItemAction::Copy, reason::kFileUpdated, details);
        } else if (copy.kind != winner().kind) {
            // Same date but another kind (a backup's file where the source has a folder, a
            // package against a file): never in step, the winner replaces it. Links to
            // different places with equal dates are in step, as files are.
            set(ItemAction::Copy, reason::kFileUpdated);
        }
    }
    if (item_.action() != int32_t(ItemAction::Nothing)) return;
    rememberWinnerDate();
    if (const std::int32_t why = reasonToChangeForm())
        set(ItemAction::Copy, why);
    else if (changedOnSeveralSidesWithinTolerance())
        set(ItemAction::Nothing, reason::kChangedWithinTolerance);
}

// A copy in its root's former form, or in its root's form with a leftover twin in the former
// form beside it, is replaced by (or gives way to) its copy in the root's form, even where the
// item is in step: the reason says which form the root no longer holds; none when all are right.
std::int32_t DefaultChoice::reasonToChangeForm() const {
    for (int i = 0; i < std::min(numRoots(), item_.numRoots()); ++i)
        if (const ConcreteItem* copy = item_.concreteItem(i);
            copy && (copy->isInFormerForm() || hasLeftoverTwin(*copy)))
            return copy->encrypted() ? reason::kStoredUnencrypted : reason::kStoredEncrypted;
    return 0;
}

// Copies changed since the last run whose dates differ by no more than the tolerance are taken
// as in step; the reason says so, since their contents may well differ.
bool DefaultChoice::changedOnSeveralSidesWithinTolerance() const {
    if (!catalogDate_.isValid() || !winner().hasComparableDate() || folderViewFile_) return false;
    int changed = 0;
    bool datesDiffer = false;
    for (const CopyFacts& copy : copies_) {
        if (!copy.exists || compare(copy.modDate, catalogDate_) <= 0) continue;
        ++changed;
        datesDiffer = datesDiffer || !(copy.modDate == winnerDate_);
    }
    return changed > 1 && datesDiffer;
}

} // namespace

ChoiceSettings ChoiceSettings::of(const model::Settings& settings) {
    ChoiceSettings values;
    values.archivingEnabled = settings.value(u"archivingEnabled").toBool();
    values.synchronizeDeletions = settings.synchronizeDeletions();
    values.extraFilesHandling = settings.extraFilesHandling();
    values.secondsSlop = settings.secondsSlop();
    values.sgMultMods = settings.sgMultMods();
    values.sgModAndDeleted = settings.sgModAndDeleted();
    values.sgDestNewer = settings.sgDestNewer();
    values.sgNewDifferentMods = settings.sgNewDifferentMods();
    return values;
}

void chooseDefaultAction(Item& item, std::span<const CopyFacts> copies,
                         const ChoiceContext& context) {
    VORN_ASSERT(int(copies.size()) == item.numRoots(), "the choice needs one copy per root");
    DefaultChoice(item, copies, context).choose();
}

void chooseDefaultAction(Item& item, const ChoiceContext& context) {
    // One list for the whole scan: a scan decides items one at a time on one thread.
    thread_local std::vector<CopyFacts> copies;
    gatherCopyFacts(item, copies);
    chooseDefaultAction(item, copies, context);
}

std::optional<int> winningCopy(std::span<const CopyFacts> copies, const ChoiceContext& context) {
    if (!context.masterRoot) return newestCopy(copies);
    const int master = *context.masterRoot;
    assertMasterRootIsARoot(master, int(copies.size()));
    if (!copies[std::size_t(master)].exists) return std::nullopt;
    return master;
}

void gatherCopyFacts(const Item& item, std::vector<CopyFacts>& copies) {
    copies.resize(std::size_t(item.numRoots()));
    for (int root = 0; root < item.numRoots(); ++root) {
        CopyFacts& facts = copies[std::size_t(root)];
        if (const fs::ItemAttributes* attributes = item.attrsOfConcreteItem(root))
            CopyFacts::fill(facts, attributes, QString());
        else
            // Where it would be is spelled out only when asked for: a first copy has an absent
            // copy for every item, and most choices never look at it.
            CopyFacts::fillAbsent(
                facts, item.parent() ? item.parent()->attrsOfConcreteItem(root) : nullptr,
                item.nativeName());
    }
}

} // namespace vorn::engine
