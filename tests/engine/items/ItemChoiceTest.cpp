/*
 * Checks what chooseDefaultAction leaves on an Item: action, reason, details, winning root and
 * catalog date. The first half is a table: each row describes one copy per root, the catalog date
 * and the settings, and a single parameterized test builds that situation, runs the choice and
 * compares. The second half puts real objects on disk, attaches them as concrete items and goes
 * through gatherCopyFacts, checking the facts themselves and that a list reused for several items
 * carries nothing over. Where an absent copy should get a path, the parent folder's objects have
 * to be attached first.
 */
#include "ChoiceFixture.h"

#include "core/catalog/CatalogNode.h"
#include "core/codes/Reasons.h"
#include "engine/items/ItemChoice.h"

#include <gtest/gtest.h>

#include <optional>

using namespace vorn;
using namespace vorn::engine;
using vorn::test::at;
using vorn::test::ChoiceFixture;
using vorn::test::CopyDescription;

namespace {

// Only a marker inside the table: the test leaves masterRoot empty for it, since a masterRoot that
// is set to -1 makes the choice throw.
constexpr int kTwoWay = -1;

// Which keys the reason details must hold. None is checked too: the map must then be empty once
// DetailsReason is removed.
enum class Details {
    None,
    Paths,         // {"Paths": [first, second]}
    PathsAndDates, // and "ModDates", and "CatalogModDate" when the catalog has a date
};

// WinnerDate is expected when the copies are in step or each root already holds the folder; rows
// that end in a copy, a deletion or a conflict leave the catalog date as it was before the choice.
enum class CatalogAfter { Unchanged, WinnerDate };

// One situation and its expected outcome. Rows use designated initializers, which must follow the
// order of declaration, so a new field belongs where rows can name it in order, with a default
// that keeps existing rows valid.
struct ChoiceRow {
    const char* what;
    std::vector<CopyDescription> copies;
    const char* catalog = nullptr; // the date the catalog remembers; null: none
    int master = kTwoWay;          // backup: the master root
    // Rows name only what they change, so the others depend on the defaults: the row with 10:00:00
    // against 10:00:03 is in step only because the default tolerance covers 3 s.
    ChoiceSettings settings = {};
    const char* name = "doc";
    int archiveOn = -1; // the archive folder is this root's copy
    bool archiveEndsInSlash = false;
    // Expected:
    ItemAction action = ItemAction::Nothing;
    int32_t reason = 0;
    // Compared with masterCopyIdx. In a backup it is the master root even when that root lacks the
    // item: the extra-item rows with master 0 and copies {"-"}, {"f 10:00:00"} still expect 0.
    int winner = 0;
    Details details = Details::None;
    // Winner first, then the copy it clashes with. For {"-"}, {"f 10:00:00"}, {"f 09:00:00"} that
    // is {1, 0}: the deleted copy on root 0, not the merely older one on root 2.
    std::pair<int, int> detailRoots = {0, 0};
    // Needed only for Directory rows; actions from Delete to Error are expected to run without it.
    bool needsToRun = false;
    CatalogAfter catalogAfter = CatalogAfter::Unchanged;
};

using A = ItemAction;
using D = Details;
namespace r = vorn::reason;

// Long link texts that agree on all but their last byte.
const std::string kLongTarget(1500, 'x');
// The table takes c_str() of these strings, so they are defined above it: objects at namespace
// scope in one file are constructed in the order of their definitions.
const std::string kLongLinkA = "l 10:00:00 >" + kLongTarget + "a";
// Same text as kLongLinkA but an hour older: if the texts were not recognised as equal, the date
// would turn the row into a copy.
const std::string kLongLinkA2 = "l 09:00:00 >" + kLongTarget + "a";
// Differs from kLongLinkA only in byte 1501 of the text, so a comparison that stopped early would
// call the two in step.
const std::string kLongLinkB = "l 09:00:00 >" + kLongTarget + "b";

// Each copy is a letter and a time: f file, d folder, p package folder, l link with its text after
// >, s special file, and - for no copy. The position in the list is the root number. Example:
// missing, 10:00, 09:00 with the catalog at 09:00 and no safeguard. Root 1 is newest and wins;
// root 0 alone would give kNewItem, but root 2 is older and gives kFileUpdated, which stands
// because it comes last. With sgModAndDeleted at 100 the same copies conflict, as the file changed
// on root 1 and is gone from root 0.
const std::vector<ChoiceRow> kRows = {
    // Which copy wins, and tolerance.
    {.what = "two-way 10:00/10:00/09:00: the first of the newest wins, the older is updated",
     .copies = {{"f 10:00:00"}, {"f 10:00:00"}, {"f 09:00:00"}},
     .action = A::Copy,
     .reason = r::kFileUpdated,
     .winner = 0},
    {.what = "two-way 10:00:00 against 10:00:03 within 5 s: in step, the later wins",
     .copies = {{"f 10:00:00"}, {"f 10:00:03"}},
     .action = A::Nothing,
     .reason = r::kInSynch,
     .winner = 1,
     .catalogAfter = CatalogAfter::WinnerDate},
    {.what = "tolerance 0 makes 3 s count",
     .copies = {{"f 10:00:00"}, {"f 10:00:03"}},
     .settings = {.secondsSlop = 0},
     .action = A::Copy,
     .reason = r::kFileUpdated,
     .winner = 1},
    {.what = "all copies equal: in step, the catalog learns the date",
     .copies = {{"f 10:00:00"}, {"f 10:00:00"}},
     .catalog = "08:00:00",
     .action = A::Nothing,
     .reason = r::kInSynch,
     .winner = 0,
     .catalogAfter = CatalogAfter::WinnerDate},
    {.what = "a new item on one root is copied to the other",
     .copies = {{"-"}, {"f 10:00:00"}},
     .action = A::Copy,
     .reason = r::kNewItem,
     .winner = 1},

    // Backup: the master always wins; a newer destination.
    {.what = "backup, destination newer, replace newer (101)",
     .copies = {{"f 10:00:00"}, {"f 11:00:00"}},
     .master = 0,
     .settings = {.sgDestNewer = 101},
     .action = A::Copy,
     .reason = r::kReplaceNewerInDestination,
     .winner = 0},
    {.what = "backup, destination newer, 100 with a catalog date: conflict, three keys",
     .copies = {{"f 10:00:00"}, {"f 11:00:00"}},
     .catalog = "10:00:00",
     .master = 0,
     .settings = {.sgDestNewer = 100},
     .action = A::Conflict,
     .reason = r::kDestinationNewer,
     .winner = 0,
     .details = D::PathsAndDates,
     .detailRoots = {0, 1}},
    {.what = "backup, destination newer, 0 without a catalog date: conflict, two keys",
     .copies = {{"f 10:00:00"}, {"f 11:00:00"}},
     .master = 0,
     .settings = {.sgDestNewer = 0},
     .action = A::Conflict,
     .reason = r::kDestinationNewer,
     .winner = 0,
     .details = D::PathsAndDates,
     .detailRoots = {0, 1}},
    {.what = "backup, master is the second root, older destination is updated",
     .copies = {{"f 09:00:00"}, {"f 10:00:00"}},
     .master = 1,
     .action = A::Copy,
     .reason = r::kFileUpdated,
     .winner = 1},
    {.what = "backup, destination missing",
     .copies = {{"f 10:00:00"}, {"-"}},
     .master = 0,
     .action = A::Copy,
     .reason = r::kNewItem,
     .winner = 0},

    // Changes since the last run.
    {.what = "two-way, both changed since the last run, multiple modifications conflict",
     .copies = {{"f 10:00:00"}, {"f 11:00:00"}},
     .catalog = "09:00:00",
     .settings = {.sgMultMods = 100},
     .action = A::Conflict,
     .reason = r::kMultipleModified,
     .winner = 1,
     .details = D::PathsAndDates,
     .detailRoots = {1, 0}},
    {.what = "two-way, both changed, no safeguard: the newer wins",
     .copies = {{"f 10:00:00"}, {"f 11:00:00"}},
     .catalog = "09:00:00",
     .settings = {.sgMultMods = 0},
     .action = A::Copy,
     .reason = r::kFileUpdated,
     .winner = 1},
    {.what = "two-way, only one changed: no conflict even with the safeguard",
     .copies = {{"f 09:00:00"}, {"f 11:00:00"}},
     .catalog = "09:00:00",
     .settings = {.sgMultMods = 100},
     .action = A::Copy,
     .reason = r::kFileUpdated,
     .winner = 1},
    {.what = "backup, master and destination both changed: destination-modified conflict",
     .copies = {{"f 10:00:00"}, {"f 11:00:00"}},
     .catalog = "09:00:00",
     .master = 0,
     .settings = {.sgMultMods = 100},
     .action = A::Conflict,
     .reason = r::kDestinationModified,
     .winner = 0,
     .details = D::PathsAndDates,
     .detailRoots = {0, 1}},
    {.what = "deleted on one root, none changed, deletions synchronised",
     .copies = {{"f 10:00:00"}, {"-"}},
     .catalog = "10:00:00",
     .settings = {.synchronizeDeletions = true},
     .action = A::Delete,
     .reason = r::kDeletedSinceLastRun,
     .winner = 0},
    {.what = "deleted on one root, none changed, deletions not synchronised: copied back",
     .copies = {{"f 10:00:00"}, {"-"}},
     .catalog = "10:00:00",
     .action = A::Copy,
     .reason = r::kNewItem,
     .winner = 0},
    {.what = "changed on one root, deleted on another: conflict",
     .copies = {{"-"}, {"f 10:00:00"}, {"f 09:00:00"}},
     .catalog = "09:00:00",
     .settings = {.sgModAndDeleted = 100},
     .action = A::Conflict,
     .reason = r::kModifiedAndDeleted,
     .winner = 1,
     .details = D::PathsAndDates,
     .detailRoots = {1, 0}},
    {.what = "changed on one root, deleted on another, no safeguard: the last root decides",
     .copies = {{"-"}, {"f 10:00:00"}, {"f 09:00:00"}},
     .catalog = "09:00:00",
     .settings = {.sgModAndDeleted = 0},
     .action = A::Copy,
     .reason = r::kFileUpdated,
     .winner = 1},
    {.what = "changed on one root, deleted on the last: copied back as new",
     .copies = {{"f 10:00:00"}, {"-"}},
     .catalog = "09:00:00",
     .settings = {.synchronizeDeletions = true},
     .action = A::Copy,
     .reason = r::kNewItem,
     .winner = 0},

    // The folder-view file is never a conflict.
    {.what = ".DS_Store: destination newer is copied over, with details",
     .copies = {{"f 10:00:00"}, {"f 11:00:00"}},
     .catalog = "10:00:00",
     .master = 0,
     .name = ".DS_Store",
     .action = A::Copy,
     .reason = r::kFileUpdated,
     .winner = 0,
     .details = D::PathsAndDates,
     .detailRoots = {0, 1}},
    {.what = ".DS_Store: destination newer with replace newer",
     .copies = {{"f 10:00:00"}, {"f 11:00:00"}},
     .master = 0,
     .settings = {.sgDestNewer = 101},
     .name = ".DS_Store",
     .action = A::Copy,
     .reason = r::kReplaceNewerInDestination,
     .winner = 0},
    {.what = ".DS_Store: deleted on one root and changed on another goes with the deletion",
     .copies = {{"-"}, {"f 10:00:00"}},
     .catalog = "09:00:00",
     .settings = {.synchronizeDeletions = true, .sgModAndDeleted = 100},
     .name = ".DS_Store",
     .action = A::Delete,
     .reason = r::kDeletedSinceLastRun,
     .winner = 1},
    {.what = ".DS_Store: both changed is no conflict",
     .copies = {{"f 10:00:00"}, {"f 11:00:00"}},
     .catalog = "09:00:00",
     .settings = {.sgMultMods = 100},
     .name = ".DS_Store",
     .action = A::Copy,
     .reason = r::kFileUpdated,
     .winner = 1},
    {.what = ".DS_Store: new with different dates is no conflict",
     .copies = {{"f 10:00:00"}, {"f 11:00:00"}},
     .settings = {.sgNewDifferentMods = 100},
     .name = ".DS_Store",
     .action = A::Copy,
     .reason = r::kFileUpdated,
     .winner = 1},

    // New items with different dates.
    {.what = "new item with different dates: conflict",
     .copies = {{"f 10:00:00"}, {"f 11:00:00"}},
     .settings = {.sgNewDifferentMods = 100},
     .action = A::Conflict,
     .reason = r::kNewItemDatesDiffer,
     .winner = 1},
    {.what = "known item with different dates: no new-item conflict",
     .copies = {{"f 10:00:00"}, {"f 11:00:00"}},
     .catalog = "10:00:00",
     .settings = {.sgNewDifferentMods = 100},
     .action = A::Copy,
     .reason = r::kFileUpdated,
     .winner = 1},

    // Folders.
    {.what = "folder on every root: directory, the catalog learns its date",
     .copies = {{"d 10:00:00"}, {"d 11:00:00"}, {"d 09:00:00"}},
     .action = A::Directory,
     .reason = r::kDirectoryExists,
     .winner = 1,
     .catalogAfter = CatalogAfter::WinnerDate},
    {.what = "folder on two of three, the missing root last: directory to run",
     .copies = {{"d 10:00:00"}, {"d 10:00:00"}, {"-"}},
     .action = A::Directory,
     .reason = r::kDirectoryExists,
     .winner = 0,
     .needsToRun = true},
    {.what = "folder on two of three, the missing root first: still a directory to run",
     .copies = {{"-"}, {"d 10:00:00"}, {"d 10:00:00"}},
     .action = A::Directory,
     .reason = r::kDirectoryExists,
     .winner = 1,
     .needsToRun = true},
    {.what = "folder on two of three, the missing root between, folder dates differ",
     .copies = {{"d 09:00:00"}, {"-"}, {"d 10:00:00"}},
     .catalog = "08:00:00",
     .action = A::Directory,
     .reason = r::kDirectoryExists,
     .winner = 2,
     .needsToRun = true},
    {.what = "folder on one root only: copied as new",
     .copies = {{"-"}, {"d 10:00:00"}, {"-"}},
     .action = A::Copy,
     .reason = r::kNewItem,
     .winner = 1},
    {.what = "backup, folder against a file of the same date: the file is replaced",
     .copies = {{"d 10:00:00"}, {"f 10:00:00"}},
     .master = 0,
     .action = A::Copy,
     .reason = r::kFileUpdated,
     .winner = 0},
    {.what = "backup, folder against a newer file: the newer-destination rule",
     .copies = {{"d 10:00:00"}, {"f 11:00:00"}},
     .master = 0,
     .settings = {.sgDestNewer = 0},
     .action = A::Conflict,
     .reason = r::kDestinationNewer,
     .winner = 0,
     .details = D::PathsAndDates,
     .detailRoots = {0, 1}},
    {.what = "backup, file against a folder of the same date: the folder is replaced",
     .copies = {{"f 10:00:00"}, {"d 10:00:00"}},
     .master = 0,
     .action = A::Copy,
     .reason = r::kFileUpdated,
     .winner = 0},
    {.what = "backup, one destination holds the folder, another a file: directory to run",
     .copies = {{"d 10:00:00"}, {"d 10:00:00"}, {"f 10:00:00"}},
     .master = 0,
     .action = A::Directory,
     .reason = r::kDirectoryExists,
     .winner = 0,
     .needsToRun = true},
    {.what = "two-way folder against a file: error, nothing touched",
     .copies = {{"d 10:00:00"}, {"f 11:00:00"}},
     .action = A::Error,
     .reason = r::kFolderAndFile,
     .winner = 1,
     .details = D::Paths,
     .detailRoots = {1, 0}},
    {.what = "two-way folder against a link: error",
     .copies = {{"d 11:00:00"}, {"l 10:00:00 >elsewhere"}},
     .action = A::Error,
     .reason = r::kFolderAndFile,
     .winner = 0,
     .details = D::Paths,
     .detailRoots = {0, 1}},

    // Packages are compared by date like files.
    {.what = "package folder against an older file: no mismatch, the package wins",
     .copies = {{"f 09:00:00"}, {"p 10:00:00"}},
     .action = A::Copy,
     .reason = r::kFileUpdated,
     .winner = 1},
    {.what = "file against an older package folder",
     .copies = {{"f 10:00:00"}, {"p 09:00:00"}},
     .action = A::Copy,
     .reason = r::kFileUpdated,
     .winner = 0},
    {.what = "package folder against a file of the same date: never in step",
     .copies = {{"p 10:00:00"}, {"f 10:00:00"}},
     .action = A::Copy,
     .reason = r::kFileUpdated,
     .winner = 0},
    {.what = "package folders on both roots compare by date",
     .copies = {{"p 10:00:00"}, {"p 09:00:00"}},
     .action = A::Copy,
     .reason = r::kFileUpdated,
     .winner = 0},
    {.what = "package folders of the same date are in step",
     .copies = {{"p 10:00:00"}, {"p 10:00:02"}},
     .action = A::Nothing,
     .reason = r::kInSynch,
     .winner = 1,
     .catalogAfter = CatalogAfter::WinnerDate},

    // Links.
    {.what = "links with the same text are in step whatever their dates",
     .copies = {{"l 10:00:00 >target"}, {"l 08:00:00 >target"}},
     .action = A::Nothing,
     .reason = r::kInSynch,
     .winner = 0,
     .catalogAfter = CatalogAfter::WinnerDate},
    {.what = "long links with the same text are in step",
     .copies = {{kLongLinkA.c_str()}, {kLongLinkA2.c_str()}},
     .action = A::Nothing,
     .reason = r::kInSynch,
     .winner = 0,
     .catalogAfter = CatalogAfter::WinnerDate},
    {.what = "long links that differ only at the end are compared by date",
     .copies = {{kLongLinkA.c_str()}, {kLongLinkB.c_str()}},
     .action = A::Copy,
     .reason = r::kFileUpdated,
     .winner = 0},
    {.what = "links with different texts are compared by date",
     .copies = {{"l 10:00:00 >one"}, {"l 11:00:00 >two"}},
     .action = A::Copy,
     .reason = r::kFileUpdated,
     .winner = 1},

    // Dates decide for links as for files: neither link replaces the other.
    {.what = "links with different texts and the same date are in step",
     .copies = {{"l 10:00:00 >one"}, {"l 10:00:02 >two"}},
     .action = A::Nothing,
     .reason = r::kInSynch,
     .winner = 1,
     .catalogAfter = CatalogAfter::WinnerDate},
    {.what = "three roots, links elsewhere with equal dates are in step",
     .copies = {{"l 10:00:00 >one"}, {"l 10:00:00 >two"}, {"l 10:00:00 >three"}},
     .action = A::Nothing,
     .reason = r::kInSynch,
     .winner = 0,
     .catalogAfter = CatalogAfter::WinnerDate},
    {.what = "backup, a destination link elsewhere with the same date is in step",
     .copies = {{"l 10:00:00 >one"}, {"l 10:00:00 >two"}},
     .master = 0,
     .action = A::Nothing,
     .reason = r::kInSynch,
     .winner = 0,
     .catalogAfter = CatalogAfter::WinnerDate},
    {.what = "backup, a link against a file of the same date is replaced",
     .copies = {{"l 10:00:00 >one"}, {"f 10:00:00"}},
     .master = 0,
     .action = A::Copy,
     .reason = r::kFileUpdated,
     .winner = 0},

    // Backup items that only the destinations hold.
    {.what = "extra item, leave it (0)",
     .copies = {{"-"}, {"f 10:00:00"}},
     .catalog = "10:00:00",
     .master = 0,
     .settings = {.extraFilesHandling = 0},
     .action = A::Nothing,
     .reason = r::kLeaveInDestination,
     .winner = 0},
    {.what = "extra item seen before, delete when seen (1)",
     .copies = {{"-"}, {"f 10:00:00"}},
     .catalog = "10:00:00",
     .master = 0,
     .settings = {.extraFilesHandling = 1},
     .action = A::Delete,
     .reason = r::kDeletedFromSource,
     .winner = 0},
    {.what = "extra item never seen, delete when seen (1): left",
     .copies = {{"-"}, {"f 10:00:00"}},
     .master = 0,
     .settings = {.extraFilesHandling = 1},
     .action = A::Nothing,
     .reason = r::kNotPreviouslySeenInSource,
     .winner = 0},
    {.what = "extra item seen before, delete (2)",
     .copies = {{"-"}, {"f 10:00:00"}},
     .catalog = "10:00:00",
     .master = 0,
     .settings = {.extraFilesHandling = 2},
     .action = A::Delete,
     .reason = r::kRemoveExtraFiles,
     .winner = 0},
    {.what = "extra item never seen, delete (2)",
     .copies = {{"f 10:00:00"}, {"-"}},
     .master = 1,
     .settings = {.extraFilesHandling = 2},
     .action = A::Delete,
     .reason = r::kRemoveExtraFiles,
     .winner = 1},
    {.what = "extra item, an unknown handling leaves the item as it was",
     .copies = {{"-"}, {"f 10:00:00"}},
     .catalog = "10:00:00",
     .master = 0,
     .settings = {.extraFilesHandling = 3},
     .action = A::Nothing,
     .reason = 0,
     .winner = 0},

    // Excluded objects.
    {.what = "the archive folder is excluded",
     .copies = {{"d 10:00:00"}, {"d 10:00:00"}},
     .settings = {.archivingEnabled = true},
     .archiveOn = 1,
     .action = A::Excluded,
     .reason = r::kIsArchiveFolder,
     .winner = 0},
    {.what = "the archive folder named with a trailing slash is excluded",
     .copies = {{"d 10:00:00"}, {"-"}},
     .settings = {.archivingEnabled = true},
     .archiveOn = 0,
     .archiveEndsInSlash = true,
     .action = A::Excluded,
     .reason = r::kIsArchiveFolder,
     .winner = 0},
    {.what = "the archive folder's path without archiving is an ordinary folder",
     .copies = {{"d 10:00:00"}, {"d 10:00:00"}},
     .archiveOn = 1,
     .action = A::Directory,
     .reason = r::kDirectoryExists,
     .winner = 0,
     .catalogAfter = CatalogAfter::WinnerDate},
    {.what = "a special file is excluded",
     .copies = {{"s 10:00:00"}, {"-"}},
     .action = A::Excluded,
     .reason = r::kSpecialType,
     .winner = 0},
    {.what = "backup, a special file on the master is excluded",
     .copies = {{"f 11:00:00"}, {"s 10:00:00"}},
     .master = 1,
     .action = A::Excluded,
     .reason = r::kSpecialType,
     .winner = 1},
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// ChoiceRow; without it a failing row would be printed as raw bytes.
void PrintTo(const ChoiceRow& row, std::ostream* out) {
    *out << row.what;
}

class ChoiceTable : public ::testing::TestWithParam<ChoiceRow> {};

// Builds the expected map from the same facts the choice was given, so the paths are those of this
// run's roots and not fixed text. detailRoots must lie within copies, as the indexes are not
// checked.
QVariantMap expectedDetails(const ChoiceRow& row, const std::vector<CopyFacts>& copies) {
    if (row.details == D::None) return {};
    const CopyFacts& first = copies[std::size_t(row.detailRoots.first)];
    const CopyFacts& second = copies[std::size_t(row.detailRoots.second)];
    QVariantMap details{{"Paths", QStringList{first.path(), second.path()}}};
    if (row.details == D::Paths) return details;
    // An absent copy contributes an invalid QVariant, so ModDates keeps two entries that line up
    // with Paths. Changed on root 1 and deleted on root 0 gives [10:00:00, invalid].
    const auto date = [](const CopyFacts& copy) {
        return copy.exists ? QVariant(copy.modDate.toDateTime()) : QVariant();
    };
    details.insert("ModDates", QVariantList{date(first), date(second)});
    // The key is left out altogether when the catalog has no date; that is the difference between
    // the three-key and two-key conflict rows.
    if (row.catalog) details.insert("CatalogModDate", at(row.catalog));
    return details;
}

TEST_P(ChoiceTable, DecidesActionReasonDetailsAndWinner) {
    const ChoiceRow& row = GetParam();
    SCOPED_TRACE(row.what);
    ChoiceFixture fixture(int(row.copies.size()));
    Item& item = fixture.top().addChild(QString::fromLatin1(row.name));
    const std::vector<CopyFacts> copies = fixture.makeCopies(item.subpath(), row.copies);
    // Has to come before the choice: this date decides whether a copy counts as changed, or a
    // missing one as deleted, and the choice may overwrite it.
    item.catalogNode().setModDate(at(row.catalog));

    ChoiceContext context;
    context.settings = row.settings;
    // Left empty for a two-way run; copying -1 across would make it a backup with an unknown
    // master.
    if (row.master != kTwoWay) context.masterRoot = row.master;
    // The check also guards the cast: -1 as std::size_t would index far past the end of copies.
    if (row.archiveOn >= 0)
        context.archiveFolder = copies[std::size_t(row.archiveOn)].path() +
                                (row.archiveEndsInSlash ? QStringLiteral("/") : QString());
    chooseDefaultAction(item, copies, context);

    EXPECT_EQ(item.action(), int32_t(row.action));
    EXPECT_EQ(item.reasonCode(), row.reason);
    EXPECT_EQ(item.masterCopyIdx(), row.winner);
    QVariantMap details = item.reasonDetails();
    // The rows do not describe this key, so it is taken out before the whole maps are compared;
    // any other unexpected key still fails the test.
    details.remove("DetailsReason");
    EXPECT_EQ(details, expectedDetails(row, copies));
    // Depends on the numeric order of ItemAction: whatever lies from Delete to Error must need a
    // run. Outside that range the row decides, so a folder missing on one of three roots sets
    // needsToRun, while a folder on all of them expects false.
    EXPECT_EQ(item.needsToRun(),
              row.needsToRun || (row.action >= A::Delete && row.action <= A::Error));
    // For copies at 10:00:00 and 10:00:03 within the tolerance the winner is 1, so the catalog
    // must hold 10:00:03 afterwards. Unchanged compares with the date put in before the choice.
    const QDateTime expectedCatalog = row.catalogAfter == CatalogAfter::WinnerDate
                                          ? copies[std::size_t(row.winner)].modDate.toDateTime()
                                          : at(row.catalog);
    EXPECT_EQ(item.catalogNode().modDate(), expectedCatalog);
}

INSTANTIATE_TEST_SUITE_P(Rows, ChoiceTable, ::testing::ValuesIn(kRows),
                         [](const ::testing::TestParamInfo<ChoiceRow>& info) {
                             // Test names may hold only letters, digits and underscores here,
                             // which rules out the what text. Names follow the position, row0
                             // being the first, so a row added in the middle renumbers those after
                             // it.
                             return "row" + std::to_string(info.index);
                         });

} // namespace

namespace {

using vorn::test::PresentItem;

// The roots' real objects as the scan hands them over: a concrete item per root that has one.
void attachRealObjects(ChoiceFixture& roots, Item& item) {
    // A root without an object is skipped and gets no concrete item, which is how its copy comes
    // to count as absent. Call this after the files and their dates are in place, because the
    // attributes are read from disk here.
    for (int root = 0; root < item.numRoots(); ++root) {
        const QString path = roots.pathOn(root, item.subpath());
        // QFileInfo::exists follows links and returns false for one whose target is missing; the
        // second test keeps such a link as a present copy.
        if (!QFileInfo::exists(path) && !QFileInfo(path).isSymLink()) continue;
        Result<fs::ItemAttributes> attributes = fs::ItemAttributes::fromPath(path);
        // ASSERT returns from this helper only, so after a failure the calling test carries on
        // with the roots attached so far.
        ASSERT_TRUE(attributes.ok()) << attributes.error().toString().toStdString();
        // The item takes over ownership, and attributes is moved from, so it must not be read
        // after this line.
        item.setConcreteItem(root, std::make_unique<PresentItem>(std::move(attributes).value()));
    }
}

// Roots 0 and 1 hold the folder and the file, root 2 neither, so one item covers a newest copy, an
// older copy and a copy with no parent folder.
TEST(ItemChoiceOverConcreteItems, ReadsKindDateAndPathOfEachRootsObject) {
    ChoiceFixture roots(3);
    Item& folder = roots.top().addChild(QStringLiteral("Photos"));
    roots.makeCopies(folder.subpath(), {{"d"}, {"d"}, {"-"}});
    attachRealObjects(roots, folder);
    Item& file = folder.addChild(QStringLiteral("a.jpg"));
    roots.makeCopies(file.subpath(), {{"f"}, {"f"}, {"-"}});
    // Explicit dates make root 1 the newer by an hour. They are set before attachRealObjects,
    // which reads the attributes from disk.
    vorn::test::setModDate(roots.pathOn(0, file.subpath()), at("10:00:00"));
    vorn::test::setModDate(roots.pathOn(1, file.subpath()), at("11:00:00"));
    attachRealObjects(roots, file);

    std::vector<CopyFacts> copies;
    // Fills one entry per root, absent copies included, so that the index stays the root number.
    gatherCopyFacts(file, copies);
    ASSERT_EQ(copies.size(), 3u);
    EXPECT_TRUE(copies[1].exists);
    EXPECT_EQ(copies[1].kind, fs::ItemKind::File);
    EXPECT_EQ(copies[1].modDate, at("11:00:00"));
    EXPECT_EQ(copies[1].path(), roots.pathOn(1, file.subpath()));
    // Root 2 holds neither the file nor its folder: no place to name.
    EXPECT_FALSE(copies[2].exists);
    EXPECT_EQ(copies[2].path(), QString());

    // This overload is given no facts, so they have to come from the item's own concrete items.
    // The empty context means two-way with default settings.
    chooseDefaultAction(file, ChoiceContext());
    EXPECT_EQ(file.action(), int32_t(ItemAction::Copy));
    // Root 0 is older, root 2 lacks it: the last root's reason stands.
    EXPECT_EQ(file.reasonCode(), reason::kNewItem);
    EXPECT_EQ(file.masterCopyIdx(), 1);

    chooseDefaultAction(folder, ChoiceContext());
    EXPECT_EQ(folder.action(), int32_t(ItemAction::Directory));
    EXPECT_TRUE(folder.needsToRun());
}

TEST(ItemChoiceOverConcreteItems, FactsGatheredIntoTheListOfAnEarlierItemAreThisItemsOwn) {
    // The scan gathers every item's facts into one list: nothing of a longer path, a present
    // copy or a path that is no plain ASCII may stay behind.
    ChoiceFixture roots(2);
    // Goes first and exists on both roots, so a path or an exists flag that is not reset shows up
    // in the second item's facts.
    Item& longer = roots.top().addChild(QStringLiteral("a much longer name than the next.txt"));
    roots.makeCopies(longer.subpath(), {{"f"}, {"f"}});
    attachRealObjects(roots, longer);
    Item& accented = roots.top().addChild(QStringLiteral("\u00e9t\u00e9.txt"));
    roots.makeCopies(accented.subpath(), {{"-"}, {"f"}});
    attachRealObjects(roots, accented);

    std::vector<CopyFacts> copies;
    gatherCopyFacts(longer, copies);
    gatherCopyFacts(accented, copies);
    EXPECT_FALSE(copies[0].exists);
    // No objects were attached for the top item, so the absent copy has no parent folder to be
    // placed in and its path is empty, not the longer item's path.
    EXPECT_EQ(copies[0].path(), QString());
    EXPECT_TRUE(copies[1].exists);
    EXPECT_EQ(copies[1].path(), roots.pathOn(1, accented.subpath()));
}

// The counterpart of the empty path: here the parent folder is attached on both roots, so an
// absent copy can name where it would be.
TEST(ItemChoiceOverConcreteItems, AnAbsentCopyIsPlacedInItsParentsFolder) {
    ChoiceFixture roots(2);
    Item& folder = roots.top().addChild(QStringLiteral("Docs"));
    roots.makeCopies(folder.subpath(), {{"d"}, {"d"}});
    attachRealObjects(roots, folder);
    Item& file = folder.addChild(QStringLiteral("new.txt"));
    roots.makeCopies(file.subpath(), {{"-"}, {"f"}});
    attachRealObjects(roots, file);

    std::vector<CopyFacts> copies;
    gatherCopyFacts(file, copies);
    EXPECT_FALSE(copies[0].exists);
    EXPECT_EQ(copies[0].path(), roots.pathOn(0, file.subpath()));

    ChoiceContext context;
    context.settings.sgModAndDeleted = kSafeguardConflict;
    // Makes the item known: root 0's missing copy now counts as deleted, and root 1's as modified
    // because its date is not 08:00:00. With the safeguard set, that pair is a conflict.
    file.catalogNode().setModDate(at("08:00:00"));
    chooseDefaultAction(file, context);
    EXPECT_EQ(file.reasonCode(), reason::kModifiedAndDeleted);
    EXPECT_EQ(file.reasonDetails().value("Paths").toStringList(),
              (QStringList{roots.pathOn(1, file.subpath()), roots.pathOn(0, file.subpath())}));

    // Where an absent copy would be is made only when asked for: facts kept for the next item,
    // present there, or absent from another folder, never take the earlier item's place.
    Item& present = folder.addChild(QStringLiteral("old.txt"));
    roots.makeCopies(present.subpath(), {{"f"}, {"f"}});
    attachRealObjects(roots, present);
    Item& deeper = roots.top().addChild(QStringLiteral("Other"));
    roots.makeCopies(deeper.subpath(), {{"d"}, {"d"}});
    attachRealObjects(roots, deeper);
    // Absent on root 0 like file, but with a different parent and a non-ASCII name, so a kept
    // folder or file name would show.
    Item& elsewhere = deeper.addChild(QStringLiteral("\u00e9t\u00e9.txt"));
    roots.makeCopies(elsewhere.subpath(), {{"-"}, {"f"}});
    attachRealObjects(roots, elsewhere);
    gatherCopyFacts(file, copies);
    // Entry 0 goes from absent to present with no path() call in between, so a place still pending
    // from file must be dropped in favour of the real path.
    gatherCopyFacts(present, copies);
    EXPECT_EQ(copies[0].path(), roots.pathOn(0, present.subpath()));
    // Brings back the absent entry, so the next call goes from absent to absent and must take both
    // folder and name from the new item.
    gatherCopyFacts(file, copies);
    gatherCopyFacts(elsewhere, copies);
    EXPECT_EQ(copies[0].path(), roots.pathOn(0, elsewhere.subpath()));
}

} // namespace
