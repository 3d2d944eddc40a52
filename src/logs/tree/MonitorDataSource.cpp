/*
 * Answers the item-model queries of an outline that has one column and no rows, and apart from the
 * model turns event codes into localized text.
 */
#include "logs/tree/MonitorDataSource.h"

#include "core/util/LocalizedString.h"

namespace vorn::logs {

QString MonitorDataSource::stringForMonitorEvent(int code) {
    switch (code) {
    case 0:
        return localizedString("None");
    case 1:
        return localizedString("Created");
    case 2:
        return localizedString("Deleted");
    case 3:
        return localizedString("Modified");
    default:
        return localizedString("Unknown Event");
    }
}

// No parent has rows, so there is no position for which a valid index could be made.
QModelIndex MonitorDataSource::index(int, int, const QModelIndex&) const {
    return {};
}

QModelIndex MonitorDataSource::parent(const QModelIndex&) const {
    return {};
}

int MonitorDataSource::rowCount(const QModelIndex&) const {
    return 0;
}

int MonitorDataSource::columnCount(const QModelIndex&) const {
    return 1;
}

// Follows rowCount(), so the two cannot disagree about whether a parent has children.
bool MonitorDataSource::hasChildren(const QModelIndex& parent) const {
    return rowCount(parent) > 0;
}

QVariant MonitorDataSource::data(const QModelIndex&, int role) const {
    return role == Qt::DisplayRole ? QVariant(QString()) : QVariant();
}

} // namespace vorn::logs
