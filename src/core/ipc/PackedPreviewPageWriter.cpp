/*
 * Gathers rows into four growing byte tables and at the end sets them behind a header, in the
 * order in which the page is read. add() works out a row's existence index and sizes and appends
 * its record, name and cause together, which keeps these tables in the same row order. finish()
 * changes nothing here, so more rows may be added after it for a later, longer page.
 */
#include "core/ipc/PackedPreviewPageWriter.h"

#include "core/ipc/PreviewPageLayout.h"

#include <QtEndian>

#include <algorithm>

namespace vorn::ipc {

namespace layout = previewPage;

namespace {

template <typename T> void putNumber(char* data, std::size_t at, T value) {
    qToLittleEndian<T>(value, data + at);
}

} // namespace

PackedPreviewPageWriter::PackedPreviewPageWriter(quint8 numRoots, quint32 total)
    : numRoots_(numRoots), total_(total) {}

// Gives the index of an equal way already stored, or stores this one. With 2 roots, rows held as
// (1, 1), (1, 0) and (1, 1) get the indexes 0, 1 and 0, and 4 bytes are stored.
quint16 PackedPreviewPageWriter::existenceIndex(QByteArrayView existence) {
    // A page's items exist in a handful of ways, often one: looked for from the last one added.
    for (qsizetype way = qsizetype(existenceCount_) - 1; way >= 0; --way)
        if (QByteArrayView(existences_).sliced(way * numRoots_, numRoots_) == existence)
            return quint16(way);
    // A page holds far fewer rows than an index can name.
    Q_ASSERT(existenceCount_ <= 0xffff);
    existences_.append(existence.data(), numRoots_);
    return quint16(existenceCount_++);
}

void PackedPreviewPageWriter::add(PackedPreviewRow row, QByteArrayView name,
                                  QByteArrayView existence, QByteArrayView cause) {
    // existenceIndex() copies numRoots_ bytes whatever the view's size, so a shorter one would be
    // read past its end.
    Q_ASSERT(existence.size() == numRoots_);
    row.existence = existenceIndex(existence);
    row.nameSize = quint32(name.size());
    row.causeSize = quint32(cause.size());
    const qsizetype at = rows_.size();
    rows_.resize(at + qsizetype(layout::kRowSize));
    // Taken after the resize, which may move the buffer.
    char* record = rows_.data() + at;
    putNumber<quint64>(record, layout::kHandleAt, row.handle);
    putNumber<quint32>(record, layout::kNameSizeAt, row.nameSize);
    putNumber<quint32>(record, layout::kCauseSizeAt, row.causeSize);
    putNumber<qint32>(record, layout::kActionAt, row.action);
    putNumber<qint32>(record, layout::kReasonCodeAt, row.reasonCode);
    putNumber<quint16>(record, layout::kExistenceAt, row.existence);
    record[layout::kMasterCopyIdxAt] = char(row.masterCopyIdx);
    record[layout::kFlagsAt] =
        char((row.userDidSetAction ? layout::kFlagUserDidSetAction : 0) |
             (row.hasChildren ? layout::kFlagHasChildren : 0));
    names_.append(name);
    causes_.append(cause);
    ++rowCount_;
}

QByteArray PackedPreviewPageWriter::finish() const {
    // Zeros from the start also set the reserved byte, which read() wants to be 0.
    QByteArray page(qsizetype(layout::kHeaderSize), '\0');
    char* header = page.data();
    std::copy(std::begin(layout::kMagic), std::end(layout::kMagic), header + layout::kMagicAt);
    putNumber<quint16>(header, layout::kVersionAt, layout::kVersion);
    header[layout::kNumRootsAt] = char(numRoots_);
    putNumber<quint32>(header, layout::kTotalAt, total_);
    putNumber<quint32>(header, layout::kRowCountAt, rowCount_);
    putNumber<quint32>(header, layout::kExistenceCountAt, existenceCount_);
    putNumber<quint32>(header, layout::kNamesSizeAt, quint32(names_.size()));
    putNumber<quint32>(header, layout::kCausesSizeAt, quint32(causes_.size()));
    // The header pointer is done with by now: reserve() may move the buffer it points into.
    page.reserve(page.size() + existences_.size() + rows_.size() + names_.size() +
                 causes_.size());
    page.append(existences_).append(rows_).append(names_).append(causes_);
    return page;
}

} // namespace vorn::ipc
