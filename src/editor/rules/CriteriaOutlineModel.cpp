/*
 * Presents the tree of criterion rows to Qt's item views without keeping a copy: a valid index
 * carries a row pointer, and the structure is read from the rows' own parent and child lists on
 * each call. Because nothing is cached, reload must follow a change to those lists, or views go on
 * using indexes whose pointers and row numbers are stale. For a drag, mimeData leaves the rows
 * with the controller and returns a marker without content; the controller then checks the drop
 * and carries it out.
 */
#include "editor/rules/CriteriaOutlineModel.h"

#include "editor/rules/CriterionView.h"
#include "editor/rules/ProCriteriaController.h"

#include <QSize>

namespace vorn::editor {

CriterionDragMimeData::CriterionDragMimeData(QObject* source) : source_(source) {
    setData(kCriterionOutlineType, QByteArray());
}

CriteriaOutlineModel::CriteriaOutlineModel(ProCriteriaController& controller)
    : QAbstractItemModel(&controller), controller_(controller) {}

void CriteriaOutlineModel::reload() {
    beginResetModel();
    endResetModel();
}

// A child's row number is its place in the parent's list, so the third child gets row 2. A row
// with no parent that isn't the controller's root, such as one taken out of the tree, gets an
// invalid index.
QModelIndex CriteriaOutlineModel::indexOf(const CriterionView* row) const {
    if (!row) return {};
    const CriterionView* parent = row->parentCrit();
    if (!parent) return row == controller_.rootView() ? createIndex(0, 0, row) : QModelIndex();
    const qsizetype at = parent->children().indexOf(row);
    return at < 0 ? QModelIndex() : createIndex(int(at), 0, row);
}

CriterionView* CriteriaOutlineModel::rowAt(const QModelIndex& index) const {
    return index.isValid() ? static_cast<CriterionView*>(index.internalPointer()) : nullptr;
}

QModelIndex CriteriaOutlineModel::index(int row, int column, const QModelIndex& parent) const {
    if (column != 0 || row < 0) return {};
    if (!parent.isValid())
        return row == 0 && controller_.rootView() ? createIndex(0, 0, controller_.rootView())
                                                  : QModelIndex();
    const CriterionView* group = rowAt(parent);
    if (row >= group->children().size()) return {};
    return createIndex(row, 0, group->children().at(row));
}

QModelIndex CriteriaOutlineModel::parent(const QModelIndex& child) const {
    const CriterionView* row = rowAt(child);
    return row ? indexOf(row->parentCrit()) : QModelIndex();
}

int CriteriaOutlineModel::rowCount(const QModelIndex& parent) const {
    if (!parent.isValid()) return controller_.rootView() ? 1 : 0;
    if (parent.column() != 0) return 0;
    return int(rowAt(parent)->children().size());
}

int CriteriaOutlineModel::columnCount(const QModelIndex&) const {
    return 1;
}

QVariant CriteriaOutlineModel::data(const QModelIndex& index, int role) const {
    if (role == Qt::SizeHintRole && index.isValid())
        return QSize(rowAt(index)->minimumSizeHint().width(), kRowHeight);
    return {};
}

Qt::ItemFlags CriteriaOutlineModel::flags(const QModelIndex& index) const {
    const CriterionView* row = rowAt(index);
    if (!row) return Qt::NoItemFlags;
    Qt::ItemFlags flags = Qt::ItemIsEnabled | Qt::ItemIsSelectable;
    // The top row stays where it is.
    if (row != controller_.rootView()) flags |= Qt::ItemIsDragEnabled;
    if (row->isGroup()) flags |= Qt::ItemIsDropEnabled;
    return flags;
}

QStringList CriteriaOutlineModel::mimeTypes() const {
    return {kCriterionOutlineType};
}

// Several indexes may name one row, so duplicates are dropped. The rows must reach the controller
// before the mime object is returned, as that object doesn't hold them. Null tells Qt that there
// is nothing to drag.
QMimeData* CriteriaOutlineModel::mimeData(const QModelIndexList& indexes) const {
    QList<CriterionView*> rows;
    for (const QModelIndex& index : indexes)
        if (CriterionView* row = rowAt(index); row && !rows.contains(row)) rows << row;
    if (rows.isEmpty()) return nullptr;
    controller_.setDraggedNodes(rows);
    return new CriterionDragMimeData(&controller_);
}

Qt::DropActions CriteriaOutlineModel::supportedDragActions() const {
    return Qt::MoveAction;
}

Qt::DropActions CriteriaOutlineModel::supportedDropActions() const {
    return Qt::MoveAction;
}

bool CriteriaOutlineModel::canDropMimeData(const QMimeData* data, Qt::DropAction, int row, int,
                                           const QModelIndex& parent) const {
    return controller_.validateDrop(data, rowAt(parent), row);
}

// Checks again rather than rely on an earlier canDropMimeData, so a direct call is held to the
// same rule. A row of -1, Qt's sign for a drop on the item itself, is passed on unchanged.
bool CriteriaOutlineModel::dropMimeData(const QMimeData* data, Qt::DropAction, int row, int,
                                        const QModelIndex& parent) {
    if (!controller_.validateDrop(data, rowAt(parent), row)) return false;
    controller_.performDropOperation(data, rowAt(parent), row);
    return true;
}

} // namespace vorn::editor
