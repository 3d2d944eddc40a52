#pragma once

#include "core/ipc/PreviewItemProtocol.h"
#include "core/util/Result.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QList>
#include <QtGlobal>

namespace vorn::ipc {

// What a packed page says of one row, its name and cause aside.
struct PackedPreviewRow {
    quint64 handle = 0;
    qint32 action = 0;
    qint32 reasonCode = 0;
    quint8 masterCopyIdx = 0;
    bool userDidSetAction = false;
    bool hasChildren = false;
    // The row's way of existing on the roots, of the page's existences.
    quint16 existence = 0;
    // The row's name and cause are that many bytes of the page's names and causes, after
    // those of the rows before it.
    quint32 nameSize = 0;
    quint32 causeSize = 0;

    bool operator==(const PackedPreviewRow&) const = default;
};

// A page of preview rows as the engine packed them (core/ipc/PreviewPageLayout.h), checked whole
// before anything of it is read: the bytes come from another process, so every count, size and
// index in them is checked against the page's own length and the page's limits, and a page that
// is short, long or garbled anywhere is refused. Once read, its rows are read without checks.
class PackedPreviewPage {
public:
    // Why a page was refused (the code of its error).
    enum Failure {
        kDamagedPage = 4620, // short, long, or a size, count, index or flag out of range
        kUnknownVersion = 4621,
        kTooManyRows = 4622, // more rows than a page may hold
    };

    // The page, or the error that refused it. A page holds at most maxRows rows.
    static Result<PackedPreviewPage> read(QByteArray bytes,
                                          quint32 maxRows = kPreviewChildrenPageRows);

    // How many filtered children the item has in all, as the engine counted them.
    quint32 total() const { return total_; }
    int rowCount() const { return int(rowCount_); }
    int numRoots() const { return numRoots_; }
    PackedPreviewRow row(int index) const;
    // Every row's name in UTF-8, one after another in row order; the same for the causes.
    QByteArrayView names() const;
    QByteArrayView causes() const;
    int existenceCount() const { return int(existenceCount_); }
    // Whether each root holds an item of that way of existing.
    QList<bool> existence(int index) const;

private:
    PackedPreviewPage() = default;

    QByteArray bytes_;
    quint32 total_ = 0;
    quint32 rowCount_ = 0;
    quint32 existenceCount_ = 0;
    quint32 namesSize_ = 0;
    quint32 causesSize_ = 0;
    quint8 numRoots_ = 0;
};

} // namespace vorn::ipc
