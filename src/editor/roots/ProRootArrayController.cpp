/*
 * Presents a script's roots, without the master root, as a flat two-column table and turns drops
 * into changes of the script's ordered "roots". A row number and a position in "roots" differ once
 * the master root stands before the row, so moves and insertions translate a row to its root and
 * then to that root's index. Both then let the context process the change and reload. The rows are
 * cached until the model resets, so lookups before the reload still answer for the old rows.
 */
#include "editor/roots/ProRootArrayController.h"

#include "app/roots/DuplicateVolumeUUIDs.h"
#include "app/roots/PlaceLooks.h"
#include "app/roots/RootDisplay.h"
#include "app/roots/RootsFromPaths.h"
#include "core/model/Root.h"
#include "core/model/RunScript.h"
#include "core/store/ChangeSet.h"
#include "core/store/ObjectContext.h"
#include "core/store/OrderedMembers.h"
#include "core/util/LocalizedString.h"
#include "editor/base/FolderDrops.h"
#include "editor/base/MovedRows.h"
#include "editor/roots/ProRootTransformers.h"
#include "editor/roots/RootDropView2.h"
#include "widgets/SelectionReadableIcon.h"

#include <QAbstractItemView>
#include <QItemSelectionModel>
#include <QMimeData>

#include <algorithm>

namespace vorn::editor {

namespace {

constexpr QStringView kRoots = u"roots";

QList<model::Root*> rootsOf(const QList<store::ManagedObject*>& objects) {
    QList<model::Root*> roots;
    for (store::ManagedObject* object : objects)
        if (auto* root = dynamic_cast<model::Root*>(object)) roots << root;
    return roots;
}

} // namespace

ProRootArrayController::ProRootArrayController(store::ObjectContext& context, QObject* parent)
    : DNDArrayController(context, {{QStringLiteral("#"), QStringLiteral("order")},
                                   {localizedString("Locations"), QString()}},
                         parent),
      locationsTitle_(localizedString("Locations")) {
    // A row's icon waits for its place to be looked at.
    connect(&app::PlaceLooks::shared(), &app::PlaceLooks::placeSeen, this, [this] {
        // Only column 1 carries icons. The check for rows keeps the last index from being row -1
        // in an empty table.
        if (rowCount() > 0) emit dataChanged(index(0, 1), index(rowCount() - 1, 1));
    });
    // Connected before any view: the views read the new rows.
    connect(this, &QAbstractItemModel::modelReset, this, [this] { rowsRead_ = false; });
    // Another master root is another set of rows, even where the roots stay the same.
    connect(&context, &store::ObjectContext::objectsDidChange, this,
            [this](const store::ChangeSet& changes) {
                model::RunScript* owner = script();
                // Without a run script the iterator is the end, so the test below fails and
                // nothing reloads. A change that names "roots" as well as the master root isn't
                // reloaded here.
                const auto updated = owner ? changes.updated.constFind(owner)
                                           : changes.updated.constEnd();
                if (updated != changes.updated.constEnd() &&
                    updated->contains(QStringLiteral("masterRoot")) &&
                    !updated->contains(kRoots.toString()))
                    reload();
            });
}

// Read again only at a reset of the rows, never in the middle of a change: until the views hear
// of the reset, a row is the root they show there, which is how the selection outlives the
// change (the source replaced changes the master root before the rows are read again).
const QList<model::Root*>& ProRootArrayController::rows() const {
    if (!rowsRead_) {
        model::Root* master = masterRoot();
        rows_.clear();
        for (model::Root* root : rootsOf(arrangedObjects()))
            if (root != master) rows_ << root;
        // The flag, not the list's emptiness, says whether the rows were read, so a script without
        // further roots isn't read again at every call.
        rowsRead_ = true;
    }
    return rows_;
}

// A script that isn't a RunScript becomes null here, and rowCount then gives 0.
void ProRootArrayController::setScript(model::Script* script) {
    setContent(dynamic_cast<model::RunScript*>(script), QStringLiteral("roots"));
}

model::RunScript* ProRootArrayController::script() const {
    return dynamic_cast<model::RunScript*>(contentOwner());
}

void ProRootArrayController::setDestinationWell(RootDropView2* well) {
    destinationWell_ = well;
}

void ProRootArrayController::setLocationsTitle(const QString& title) {
    locationsTitle_ = title;
    emit headerDataChanged(Qt::Horizontal, 1, 1);
}

model::Root* ProRootArrayController::masterRoot() const {
    const model::RunScript* owner = script();
    return owner ? owner->masterRoot() : nullptr;
}

model::Root* ProRootArrayController::rootForRow(int row) const {
    return row >= 0 ? rows().value(row) : nullptr;
}

// The const_cast only satisfies indexOf, which compares pointers and changes nothing.
int ProRootArrayController::rowForRoot(const model::Root* root) const {
    return root ? int(rows().indexOf(const_cast<model::Root*>(root))) : -1;
}

void ProRootArrayController::renormalizeRootOrders() {
    if (model::RunScript* owner = script()) store::ordered::renumber(owner, kRoots);
    context().processPendingChanges();
    reload();
}

// The table is flat: a valid parent is a row, and rows have no children.
int ProRootArrayController::rowCount(const QModelIndex& parent) const {
    if (parent.isValid() || !script()) return 0;
    return int(rows().size());
}

QVariant ProRootArrayController::data(const QModelIndex& index, int role) const {
    const model::Root* root = rootForRow(index.row());
    if (!index.isValid() || !root) return {};
    if (index.column() == 0) {
        // The number comes from the row, not from the stored "order": with the master root between
        // the first two rows, their orders are 0 and 2, yet they show 1 and 2.
        if (role == Qt::DisplayRole) return QString::number(index.row() + 1);
        if (role == Qt::TextAlignmentRole) return int(Qt::AlignCenter);
        return {};
    }
    if (role == Qt::DisplayRole) return rootTruncationText(*root);
    if (role == Qt::DecorationRole)
        return widgets::selectionReadableIcon(QIcon(
            app::rootIcon(*root).scaled(16, 16, Qt::KeepAspectRatio, Qt::SmoothTransformation)));
    if (role == Qt::ToolTipRole) return root->completePath();
    return {};
}

// The title of column 1 can change after construction, so it is answered here and the rest is left
// to the base class.
QVariant ProRootArrayController::headerData(int section, Qt::Orientation orientation,
                                            int role) const {
    if (orientation == Qt::Horizontal && role == Qt::DisplayRole && section == 1)
        return locationsTitle_;
    return DNDArrayController::headerData(section, orientation, role);
}

Qt::ItemFlags ProRootArrayController::flags(const QModelIndex& index) const {
    // The invalid index stands for the table itself; without drops enabled on it, nothing could be
    // dropped between the rows or below them.
    if (!index.isValid()) return Qt::ItemIsDropEnabled;
    return Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsDragEnabled |
           Qt::ItemIsDropEnabled;
}

QStringList ProRootArrayController::mimeTypes() const {
    return {kMovedRowsType, QStringLiteral("text/uri-list")};
}

Qt::DropActions ProRootArrayController::supportedDropActions() const {
    return Qt::MoveAction | Qt::CopyAction | Qt::LinkAction;
}

bool ProRootArrayController::canDropMimeData(const QMimeData* data, Qt::DropAction, int row, int,
                                             const QModelIndex& parent) const {
    if (!script() || !data) return false;
    // Moved rows are bare row numbers, which mean something only in the table they came from, so
    // those of another table are refused.
    if (data->hasFormat(kMovedRowsType))
        return movedRowsSource(data) == tableView() && movedRowsOf(data).has_value();
    const QStringList paths = draggedPaths(data);
    if (paths.isEmpty()) return false;
    // Qt reports a drop on a row as row -1 with that row as parent. One row can take one folder
    // only, so several are refused there.
    const bool ontoRow = row < 0 && parent.isValid();
    if (ontoRow && paths.size() > 1) return false;
    return std::all_of(paths.begin(), paths.end(), isFolder);
}

bool ProRootArrayController::dropMimeData(const QMimeData* data, Qt::DropAction action, int row,
                                          int column, const QModelIndex& parent) {
    if (!canDropMimeData(data, action, row, column, parent)) return false;
    const bool ontoRow = row < 0 && parent.isValid();
    // A drop onto row 2 and a drop between rows 1 and 2 both give 2; a drop on the empty space
    // below gives rowCount(), the end.
    const int target = ontoRow ? parent.row() : row < 0 ? rowCount() : row;
    if (data->hasFormat(kMovedRowsType)) {
        // canDropMimeData has already made sure that there is a value to dereference. Of several
        // rows only the last is moved.
        const QList<int> moved = *movedRowsOf(data);
        if (!moved.isEmpty()) moveRow(moved.last(), target);
    } else if (ontoRow) {
        replaceRowRoot(draggedPaths(data).constFirst(), target);
    } else {
        insertFolders(draggedPaths(data), target);
    }
    emit selectionChangedByDrop();
    return true;
}

void ProRootArrayController::moveRow(int movedRow, int target) {
    model::Root* moved = rootForRow(movedRow);
    if (!moved) return;
    model::RunScript* owner = script();
    const QList<model::Root*> roots = owner->rootsArray();
    const model::Root* before = rootForRow(std::max(target, 0));
    // The index is counted in "roots" as it stands before the move. With M as master in [M, A, B,
    // C], moving row 2 (C) to target 0 finds A at index 1, so C goes there and M stays first. A
    // target past the last row finds no root and gives 4, the end.
    store::ordered::move(owner, kRoots, moved, int(before ? roots.indexOf(before) : roots.size()));
    context().processPendingChanges();
    reload();
    // A move ends with no row selected, unlike an insertion.
    if (tableView() && tableView()->selectionModel()) tableView()->selectionModel()->clear();
}

// New roots go in above row `row`, right after the root of the row before it (before every
// root when there is none), and are selected.
void ProRootArrayController::insertFolders(const QStringList& paths, int row) {
    model::RunScript* owner = script();
    const model::Root* previous = row >= 1 ? rootForRow(row - 1) : nullptr;
    // In [M, A, B] with M as master, a drop above row 1 follows A at index 1, so it goes in at 2,
    // before B.
    int at = previous ? int(owner->rootsArray().indexOf(previous)) + 1 : 0;
    const int count = int(paths.size());
    QList<model::Root*> added;
    for (const QString& path : paths) {
        model::Root* root = app::parseNewPath(path, true, false, context());
        // Counting up keeps the folders in the order they were dropped: two of them starting at 2
        // land at 2 and 3.
        store::ordered::insert(owner, kRoots, root, at++);
        app::scrubDuplicateUUIDs(owner);
        added << root;
    }
    context().processPendingChanges();
    reload();
    // The list can't be empty, since canDropMimeData refuses a drop without paths. The new roots
    // stand next to each other, so the first row and the count describe them all.
    const int first = rowForRoot(added.constFirst());
    if (first >= 0) selectRows(first, count);
    const bool needsEditor = std::any_of(added.begin(), added.end(), [](const model::Root* root) {
        return chainNeedsRootEditor(*root);
    });
    if (needsEditor && destinationWell_) {
        // Sent before the panel opens, so that the well can show the new row's root first;
        // dropMimeData sends it once more at the end.
        emit selectionChangedByDrop();
        destinationWell_->openEditPanel();
    }
}

void ProRootArrayController::replaceRowRoot(const QString& path, int row) {
    // The row is selected and announced first because the replacement goes through the well, which
    // has to be showing this row's root by then.
    selectRows(row, 1);
    emit selectionChangedByDrop();
    if (!destinationWell_) return;
    // Made only once a well is known to be there, so a drop without one creates no root and just
    // selects the row.
    model::Root* root = app::parseNewPath(path, true, false, context());
    destinationWell_->replaceWithRoot(root);
    reload();
    selectRows(row, 1);
    if (chainNeedsRootEditor(*root)) destinationWell_->openEditPanel();
}

} // namespace vorn::editor
