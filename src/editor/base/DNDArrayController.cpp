/*
 * Presents the members of an owner's to-many as a table, with arranged_ as the sorted snapshot
 * that row numbers refer to. The snapshot is read again when the content is set, when the context
 * reports a change that affects the sequence, and after a move or deletion made here. A drag runs
 * from mimeData through canDropMimeData and dropMimeData to validateDrop and acceptDrop, which
 * calls moveRows. Drops need setTableView first, because validateDrop compares the drag's source
 * with that view.
 */
#include "editor/base/DNDArrayController.h"

#include "core/store/ChangeSet.h"
#include "core/store/ManagedObject.h"
#include "core/store/ObjectContext.h"
#include "core/store/OrderedMembers.h"
#include "editor/base/MovedRows.h"
#include "editor/base/OrderedRowMoves.h"

#include <QAbstractItemView>
#include <QItemSelectionModel>

#include <algorithm>

namespace vorn::editor {

DNDArrayController::DNDArrayController(store::ObjectContext& context, QList<Column> columns,
                                       QObject* parent)
    : QAbstractTableModel(parent), context_(context), columns_(std::move(columns)) {
    connect(&context_, &store::ObjectContext::objectsDidChange, this,
            &DNDArrayController::contextChanged);
}

void DNDArrayController::setContent(store::ManagedObject* owner, const QString& key) {
    owner_ = owner;
    key_ = key;
    reload();
}

void DNDArrayController::setTableView(QAbstractItemView* view) {
    view_ = view;
    if (!view) return;
    view->setModel(this);
    view->setDragEnabled(true);
    view->setAcceptDrops(true);
    view->setDropIndicatorShown(true);
    view->setDragDropMode(QAbstractItemView::DragDrop);
    view->setDragDropOverwriteMode(false);
}

void DNDArrayController::rearrangeObjects() {
    reload();
}

void DNDArrayController::reload() {
    beginResetModel();
    // A deleted owner counts as none, so the list empties instead of asking that object for
    // members. The pointers are replaced inside the model reset because indexes the views hold
    // would otherwise refer to the old rows.
    arranged_ = owner_ && !owner_->isDeleted() ? store::ordered::sortedMembers(owner_, key_)
                                               : QList<store::ManagedObject*>();
    endResetModel();
}

void DNDArrayController::contextChanged(const store::ChangeSet& changes) {
    if (!owner_) return;
    // An owner that didn't change yields an empty entry here, so the test fails and the members
    // are checked next.
    if (owner_->isDeleted() || changes.updated.value(owner_).contains(key_)) {
        reload();
        return;
    }
    // A deleted member or a changed order makes the snapshot wrong and needs a reset. A reset also
    // clears the view's selection, so other changes don't cause one.
    for (store::ManagedObject* member : std::as_const(arranged_)) {
        const auto updated = changes.updated.constFind(member);
        if (changes.deleted.contains(member) ||
            (updated != changes.updated.constEnd() &&
             updated->contains(store::ordered::kOrderKey.toString()))) {
            reload();
            return;
        }
    }
    // The remaining changes refresh all cells, even when they concern an unrelated object, as the
    // changed keys aren't compared with the columns.
    if (!arranged_.isEmpty())
        emit dataChanged(index(0, 0), index(rowCount() - 1, columnCount() - 1));
}

void DNDArrayController::moveRows(const QList<int>& rows, int target) {
    numberInOrder(withRowsMoved(arranged_, rows, target));
    // The rows are read again now, so that the caller selects rows of the new order.
    context_.processPendingChanges();
    reload();
}

void DNDArrayController::removeObjectsAtArrangedObjectIndexes(const QList<int>& rows) {
    // The survivors are collected from the old snapshot, so they are numbered by the places they
    // were shown in. Deleting rows {0, 2} of A B C D keeps B and D, which get 0 and 1 if they have
    // an order.
    QList<store::ManagedObject*> kept;
    for (int row = 0; row < arranged_.size(); ++row) {
        if (rows.contains(row))
            context_.deleteObject(arranged_[row]);
        else
            kept << arranged_[row];
    }
    numberOrderedKeepingNone(kept);
    context_.processPendingChanges();
    // Reloading here makes arranged_ current on return, without relying on contextChanged.
    reload();
}

int DNDArrayController::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : int(arranged_.size());
}

int DNDArrayController::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : int(columns_.size());
}

QVariant DNDArrayController::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() >= arranged_.size()) return {};
    // Showing and editing use the same stored value, so an editor opens with what the cell holds.
    if (role != Qt::DisplayRole && role != Qt::EditRole) return {};
    return arranged_[index.row()]->value(columns_[index.column()].key);
}

bool DNDArrayController::setData(const QModelIndex& index, const QVariant& value, int role) {
    if (!index.isValid() || role != Qt::EditRole || !columns_[index.column()].editable)
        return false;
    arranged_[index.row()]->setValue(columns_[index.column()].key, value);
    emit dataChanged(index, index);
    return true;
}

QVariant DNDArrayController::headerData(int section, Qt::Orientation orientation, int role) const {
    if (orientation == Qt::Horizontal && role == Qt::DisplayRole && section < columns_.size())
        return columns_[section].title;
    return QAbstractTableModel::headerData(section, orientation, role);
}

Qt::ItemFlags DNDArrayController::flags(const QModelIndex& index) const {
    // Drops land between rows, never on one.
    if (!index.isValid()) return Qt::ItemIsDropEnabled;
    Qt::ItemFlags flags = Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsDragEnabled;
    if (columns_[index.column()].editable) flags |= Qt::ItemIsEditable;
    return flags;
}

QStringList DNDArrayController::mimeTypes() const {
    return {kMovedRowsType};
}

QMimeData* DNDArrayController::mimeData(const QModelIndexList& indexes) const {
    // A view passes one index per selected cell, so they are first reduced to one number per row.
    // With no rows the null result keeps the view from starting a drag.
    const QList<int> rows = rowsOf(indexes);
    if (rows.isEmpty()) return nullptr;
    return new MovedRowsMimeData(view_, rows);
}

// After a drag that ends as a move, the view asks the model to remove the dragged rows. This class
// leaves removeRows at Qt's default, which removes nothing; an override that deletes would destroy
// the members just moved.
Qt::DropActions DNDArrayController::supportedDragActions() const {
    return Qt::MoveAction;
}

Qt::DropActions DNDArrayController::supportedDropActions() const {
    // dropMimeData ignores the action, so a drop offered as a copy moves the rows too.
    return Qt::MoveAction | Qt::CopyAction;
}

bool DNDArrayController::canDropMimeData(const QMimeData* data, Qt::DropAction, int row, int,
                                         const QModelIndex& parent) const {
    return validateDrop(data, dropRowAbove(row, parent, rowCount()));
}

bool DNDArrayController::dropMimeData(const QMimeData* data, Qt::DropAction, int row, int,
                                      const QModelIndex& parent) {
    const int target = dropRowAbove(row, parent, rowCount());
    return validateDrop(data, target) && acceptDrop(data, target);
}

bool DNDArrayController::validateDrop(const QMimeData* data, int) const {
    // A readable but empty list of rows passes this test; acceptDrop turns it down.
    return view_ && movedRowsSource(data) == view_ && movedRowsOf(data);
}

bool DNDArrayController::acceptDrop(const QMimeData* data, int target) {
    const std::optional<QList<int>> rows = movedRowsOf(data);
    if (!rows || rows->isEmpty()) return false;
    // The list may have become shorter since the drag began, so row numbers past its end are left
    // out.
    QList<int> inList;
    for (int row : *rows)
        if (row < arranged_.size()) inList << row;
    moveRows(inList, target);
    // Moved rows that stood above the target leave a gap that closes, which shifts the block up.
    // Rows {0, 1} dropped at 3 start at 3 - 2 = 1, so rows 1 and 2 are selected.
    selectRows(target - rowsAboveRow(target, inList), int(inList.size()));
    return true;
}

void DNDArrayController::selectRows(int first, int count) {
    if (!view_ || !view_->selectionModel() || count <= 0) return;
    const QItemSelection rows(index(first, 0), index(first + count - 1, columnCount() - 1));
    view_->selectionModel()->select(rows, QItemSelectionModel::ClearAndSelect);
    // NoUpdate moves the current cell without touching the selection made just before.
    view_->selectionModel()->setCurrentIndex(index(first, 0), QItemSelectionModel::NoUpdate);
}

} // namespace vorn::editor
