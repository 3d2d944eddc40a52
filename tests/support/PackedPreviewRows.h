/*
 * Turns preview row summaries into a packed page and back, so that tests can write and compare
 * plain rows. Packing hands each row's texts to the page writer as UTF-8 beside the fixed fields;
 * unpacking walks the rows in order and cuts the texts out of the page's joined names and causes.
 */
#pragma once

#include "core/ipc/PackedPreviewPageWriter.h"
#include "core/ipc/PreviewChildSummary.h"

#include <QByteArray>
#include <QList>

namespace vorn::test {

// A page of preview rows packed as the engine packs them, from the rows a test tells.
inline QByteArray packedPage(const QList<ipc::PreviewChildSummary>& rows, quint8 numRoots,
                             quint32 total) {
    ipc::PackedPreviewPageWriter page(numRoots, total);
    for (const ipc::PreviewChildSummary& told : rows) {
        ipc::PackedPreviewRow row;
        row.handle = told.handle;
        row.action = told.action;
        row.reasonCode = told.reasonCode;
        row.masterCopyIdx = told.masterCopyIdx;
        row.userDidSetAction = told.userDidSetAction;
        row.hasChildren = told.hasChildren;
        // One byte per flag, in list order: true, false, true becomes the bytes 1, 0, 1.
        QByteArray existence;
        for (bool held : told.existence)
            existence.append(char(held));
        page.add(row, told.displayName.toUtf8(), existence, told.cause.toUtf8());
    }
    return page.finish();
}

// The rows of a packed page as the engine told them, names and causes decoded.
inline QList<ipc::PreviewChildSummary> unpackedRows(const ipc::PackedPreviewPage& page) {
    QList<ipc::PreviewChildSummary> rows;
    // A row holds only the sizes of its texts, so their starts are running sums: after names of 3
    // and 5 bytes the third starts at 8. Skipping a row would shift the texts of those after it.
    qsizetype nameAt = 0, causeAt = 0;
    for (int i = 0; i < page.rowCount(); ++i) {
        const ipc::PackedPreviewRow row = page.row(i);
        ipc::PreviewChildSummary told;
        told.handle = row.handle;
        told.displayName = QString::fromUtf8(page.names().sliced(nameAt, row.nameSize));
        told.action = row.action;
        told.userDidSetAction = row.userDidSetAction;
        told.masterCopyIdx = row.masterCopyIdx;
        told.existence = page.existence(row.existence);
        told.hasChildren = row.hasChildren;
        told.reasonCode = row.reasonCode;
        told.cause = QString::fromUtf8(page.causes().sliced(causeAt, row.causeSize));
        nameAt += row.nameSize;
        causeAt += row.causeSize;
        rows.append(told);
    }
    return rows;
}

} // namespace vorn::test
