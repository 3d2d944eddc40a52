/*
 * Feeds the editor's table from a sorted snapshot of a list root's members. Setting the list or
 * reloading takes the snapshot anew inside a model reset, and the table then reads rows from it
 * alone. The rows are bare pointers that the model doesn't own, so it must be reloaded after
 * members are added or deleted and before the table reads them again.
 */
#include "editor/roots/RootListModel.h"

#include "app/roots/PlaceLooks.h"
#include "app/roots/RootDisplay.h"
#include "core/model/Root.h"
#include "widgets/SelectionReadableIcon.h"

#include <algorithm>

namespace vorn::editor {

QList<model::Root*> sortedListMembers(const model::Root& list) {
    QList<model::Root*> members = list.containedRootsArray();
    // Stable, so members whose names differ only in case keep their order from the list root.
    std::stable_sort(members.begin(), members.end(), [](model::Root* a, model::Root* b) {
        return QString::localeAwareCompare(a->leafName().toLower(), b->leafName().toLower()) < 0;
    });
    return members;
}

RootListModel::RootListModel(QObject* parent) : QAbstractTableModel(parent) {
    // A row's icon waits for its place to be looked at.
    connect(&app::PlaceLooks::shared(), &app::PlaceLooks::placeSeen, this, [this] {
        // Only the icon column is redrawn. Without rows there is no valid index to name, hence the
        // check.
        if (!rows_.isEmpty()) emit dataChanged(index(0, 0), index(int(rows_.size()) - 1, 0));
    });
}

void RootListModel::setListRoot(model::Root* list) {
    list_ = list;
    reload();
}

void RootListModel::reload() {
    beginResetModel();
    rows_ = list_ ? sortedListMembers(*list_) : QList<model::Root*>();
    endResetModel();
}

// The table is flat: a valid parent is a cell, and cells have no children.
int RootListModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : int(rows_.size());
}

int RootListModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : 2;
}

QVariant RootListModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() >= rows_.size()) return {};
    const model::Root& root = *rows_.at(index.row());
    if (index.column() == 0)
        return role == Qt::DecorationRole
                   ? QVariant(widgets::selectionReadableIcon(QIcon(app::rootIcon(root).scaled(
                         16, 16, Qt::KeepAspectRatio, Qt::SmoothTransformation))))
                   : QVariant();
    return role == Qt::DisplayRole ? QVariant(root.stringValue()) : QVariant();
}

} // namespace vorn::editor
