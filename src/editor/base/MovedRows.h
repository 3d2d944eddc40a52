#pragma once

#include <QList>
#include <QMimeData>
#include <QModelIndexList>
#include <QPointer>
#include <QString>

#include <optional>

namespace vorn::editor {

// The drag format of rows moved inside the application: the dragged row numbers of the source
// table, kept as a keyed archive of their list. The numbers mean something only to that table.
inline const QString kMovedRowsType = QStringLiteral("MOVED_ROWS_TYPE");

// The rows of a drag together with the table they were dragged from, which a drop checks: rows
// from another table, or from another program, are never taken for its own.
class MovedRowsMimeData : public QMimeData {
    Q_OBJECT
public:
    MovedRowsMimeData(QObject* sourceTable, QList<int> rows);
    QObject* sourceTable() const { return sourceTable_; }

private:
    QPointer<QObject> sourceTable_;
};

// The rows a drag carries, ascending; none when it carries no readable list of rows.
std::optional<QList<int>> movedRowsOf(const QMimeData* data);
// The table a drag of moved rows came from; nullptr for any other drag.
QObject* movedRowsSource(const QMimeData* data);
// How many of the rows lie above `row`.
int rowsAboveRow(int row, const QList<int>& rows);
// The rows of the indexes, ascending and once each.
QList<int> rowsOf(const QModelIndexList& indexes);
// The row a drop goes above, as a view proposes it: the proposed row, else the row the drop is
// over (`parent`), else past the last of `rowCount` rows. Drops are never taken onto a row.
int dropRowAbove(int row, const QModelIndex& parent, int rowCount);

} // namespace vorn::editor
