#pragma once

#include <QAbstractItemModel>

namespace vorn::logs {

// An outline of file-system monitor events, which lists none.
class MonitorDataSource : public QAbstractItemModel {
    Q_OBJECT
public:
    using QAbstractItemModel::QAbstractItemModel;

    // "None", "Created", "Deleted", "Modified" for the codes 0 to 3; "Unknown Event" otherwise.
    static QString stringForMonitorEvent(int code);

    QModelIndex index(int row, int column, const QModelIndex& parent = {}) const override;
    QModelIndex parent(const QModelIndex& child) const override;
    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    bool hasChildren(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
};

} // namespace vorn::logs
