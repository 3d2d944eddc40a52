/*
 * Packs dragged row numbers into mime data and reads them back, along with the arithmetic that
 * turns a drop position into a target row. Reading checks the format, the archive, the list and
 * its numbers in turn, and gives nullopt at the first that fails.
 */
#include "editor/base/MovedRows.h"

#include "core/archive/KeyedArchiver.h"
#include "core/archive/KeyedUnarchiver.h"

#include <algorithm>

namespace vorn::editor {

MovedRowsMimeData::MovedRowsMimeData(QObject* sourceTable, QList<int> rows)
    : sourceTable_(sourceTable) {
    std::sort(rows.begin(), rows.end());
    QVariantList list;
    for (int row : rows)
        list << row;
    archive::KeyedArchiver archiver;
    setData(kMovedRowsType, archiver.finish(archiver.encodeValue(list)));
}

std::optional<QList<int>> movedRowsOf(const QMimeData* data) {
    if (!data || !data->hasFormat(kMovedRowsType)) return std::nullopt;
    auto unarchiver = archive::KeyedUnarchiver::open(data->data(kMovedRowsType));
    if (!unarchiver) return std::nullopt;
    const Result<QVariant> value = unarchiver->decodeValue(unarchiver->rootUid());
    if (!value || value->typeId() != QMetaType::QVariantList) return std::nullopt;
    QList<int> rows;
    for (const QVariant& item : value->toList()) {
        bool ok = false;
        const int row = item.toInt(&ok);
        // One bad or negative number rejects the whole list, so a drag is never carried out in
        // part.
        if (!ok || row < 0) return std::nullopt;
        rows << row;
    }
    std::sort(rows.begin(), rows.end());
    // std::unique drops only neighbouring duplicates and therefore needs the sort before it: 3, 1,
    // 3 becomes 1, 3.
    rows.erase(std::unique(rows.begin(), rows.end()), rows.end());
    return rows;
}

QObject* movedRowsSource(const QMimeData* data) {
    // The cast succeeds only for the object type made in this program. Null data or another kind
    // of drag gives nullptr, and so does a source table that has since been destroyed.
    const auto* moved = qobject_cast<const MovedRowsMimeData*>(data);
    return moved ? moved->sourceTable() : nullptr;
}

int rowsAboveRow(int row, const QList<int>& rows) {
    return int(std::count_if(rows.begin(), rows.end(), [row](int r) { return r < row; }));
}

QList<int> rowsOf(const QModelIndexList& indexes) {
    QList<int> rows;
    for (const QModelIndex& index : indexes)
        if (!rows.contains(index.row())) rows << index.row();
    std::sort(rows.begin(), rows.end());
    return rows;
}

int dropRowAbove(int row, const QModelIndex& parent, int rowCount) {
    // A view proposes -1 when the drop isn't between rows. Over row 2 the result is then 2; over
    // the empty area of a table with 5 rows it is 5, the end.
    if (row >= 0) return row;
    return parent.isValid() ? parent.row() : rowCount;
}

} // namespace vorn::editor
