/*
 * Checks a byte array that holds a packed page of rows, then serves its parts by offset arithmetic
 * on that same array. read() takes the counts from the header, proves that they add up to the
 * array's length, and checks each row's index, flags and sizes before the page gets the bytes. The
 * accessors lean on this and test nothing themselves, so a check dropped from read() would let
 * them reach outside the array.
 */
#include "core/ipc/PackedPreviewPage.h"

#include "core/ipc/PreviewPageLayout.h"

#include <QtEndian>

#include <cstring>

namespace vorn::ipc {

namespace layout = previewPage;

namespace {

// Works at any offset and on a host of either byte order. The caller sees to it that sizeof(T)
// bytes lie there.
template <typename T> T numberAt(const char* data, std::size_t at) {
    return qFromLittleEndian<T>(data + at);
}

Error refused(int code, const QString& errorLoc, const QString& why) {
    return Error::vorn(code, errorLoc, QStringLiteral("The engine's page of preview rows is refused: ") + why);
}

Error damaged(const QString& errorLoc, const QString& why) {
    return refused(PackedPreviewPage::kDamagedPage, errorLoc, why);
}

} // namespace

Result<PackedPreviewPage> PackedPreviewPage::read(QByteArray bytes, quint32 maxRows) {
    const std::size_t size = std::size_t(bytes.size());
    const char* data = bytes.constData();
    // The size is tested first, because the header fields read next are known to exist only from
    // here on.
    if (size < layout::kHeaderSize ||
        std::memcmp(data + layout::kMagicAt, layout::kMagic, sizeof layout::kMagic) != 0)
        return damaged(QStringLiteral("5C0E2B7A-4D1F-4C8E-9A63-2F71D0B4E8A5"),
                       QStringLiteral("it has no header"));
    const auto version = numberAt<quint16>(data, layout::kVersionAt);
    // Settled before any later field is read, since another version may lay them out differently.
    if (version != layout::kVersion)
        return refused(kUnknownVersion, QStringLiteral("8E4A1C2D-7B35-4F60-A1D8-63C9E2F5B047"),
                       QStringLiteral("its layout is of version %1").arg(version));
    PackedPreviewPage page;
    page.numRoots_ = quint8(data[layout::kNumRootsAt]);
    page.total_ = numberAt<quint32>(data, layout::kTotalAt);
    page.rowCount_ = numberAt<quint32>(data, layout::kRowCountAt);
    page.existenceCount_ = numberAt<quint32>(data, layout::kExistenceCountAt);
    page.namesSize_ = numberAt<quint32>(data, layout::kNamesSizeAt);
    page.causesSize_ = numberAt<quint32>(data, layout::kCausesSizeAt);
    if (page.rowCount_ > maxRows)
        return refused(kTooManyRows, QStringLiteral("B3D94F06-2E7C-4A15-8C0B-91F6A4D2E37C"),
                       QStringLiteral("it holds %1 rows").arg(page.rowCount_));
    // A row names its way of existing in 16 bits, indexes 0 to 0xffff, so 0x10000 ways are the
    // most that can be reached. A page without rows passes, but then it can't have ways of
    // existing either.
    if (data[layout::kHeaderReservedAt] != 0 || page.existenceCount_ > page.rowCount_ ||
        page.existenceCount_ > 0x10000u || page.rowCount_ > page.total_)
        return damaged(QStringLiteral("0F6B3E92-C845-4D7A-B216-5A8E07C3D9F1"),
                       QStringLiteral("its header is out of range"));
    // Every count is below 2^32, so the sum can't overflow 64 bits.
    const quint64 expected = quint64(layout::kHeaderSize) +
                             quint64(page.existenceCount_) * page.numRoots_ +
                             quint64(page.rowCount_) * layout::kRowSize + page.namesSize_ +
                             page.causesSize_;
    // With 2 roots, 3 rows sharing 1 way, 12 bytes of names and no causes, this is 28 + 1 * 2 + 3
    // * 28 + 12 = 126 bytes. Once it holds, the loops below can't leave the array.
    if (expected != size)
        return damaged(QStringLiteral("6A2D8C41-93E0-4B7F-A5C6-D81E4F3B0927"),
                       QStringLiteral("it is %1 bytes long where it says %2").arg(size).arg(expected));
    const char* existences = data + layout::kHeaderSize;
    for (std::size_t i = 0; i < std::size_t(page.existenceCount_) * page.numRoots_; ++i)
        if (quint8(existences[i]) > 1)
            return damaged(QStringLiteral("E71C5A08-4B9D-4F23-8E6A-0C3D2B95F184"),
                           QStringLiteral("a way of existing is neither 0 nor 1"));
    const char* rows = existences + std::size_t(page.existenceCount_) * page.numRoots_;
    // Summed in 64 bits: in 32 the sizes of several rows could wrap round and match the header by
    // chance.
    quint64 names = 0, causes = 0;
    for (quint32 i = 0; i < page.rowCount_; ++i) {
        const char* row = rows + std::size_t(i) * layout::kRowSize;
        names += numberAt<quint32>(row, layout::kNameSizeAt);
        causes += numberAt<quint32>(row, layout::kCauseSizeAt);
        if (numberAt<quint16>(row, layout::kExistenceAt) >= page.existenceCount_ ||
            (quint8(row[layout::kFlagsAt]) & ~layout::kKnownFlags) != 0)
            return damaged(QStringLiteral("2B8F6D13-A074-4E9C-B35D-7F0A1C6E42D8"),
                           QStringLiteral("row %1 is out of range").arg(i));
    }
    // Equal sums let a reader add up the sizes row by row and cut out each name and cause without
    // passing the end of its table.
    if (names != page.namesSize_ || causes != page.causesSize_)
        return damaged(QStringLiteral("94C7E3A5-1D62-4B08-9F4E-C25A8B07D316"),
                       QStringLiteral("its rows' names or causes don't fill it"));
    page.bytes_ = std::move(bytes);
    return page;
}

// The index must lie from 0 to rowCount() - 1. With 2 roots and 1 way of existing, row 2 starts at
// 28 + 2 + 2 * 28 = 86.
PackedPreviewRow PackedPreviewPage::row(int index) const {
    const char* row = bytes_.constData() + layout::kHeaderSize +
                      std::size_t(existenceCount_) * numRoots_ +
                      std::size_t(index) * layout::kRowSize;
    PackedPreviewRow facts;
    facts.handle = numberAt<quint64>(row, layout::kHandleAt);
    facts.nameSize = numberAt<quint32>(row, layout::kNameSizeAt);
    facts.causeSize = numberAt<quint32>(row, layout::kCauseSizeAt);
    facts.action = numberAt<qint32>(row, layout::kActionAt);
    facts.reasonCode = numberAt<qint32>(row, layout::kReasonCodeAt);
    facts.existence = numberAt<quint16>(row, layout::kExistenceAt);
    facts.masterCopyIdx = quint8(row[layout::kMasterCopyIdxAt]);
    const auto flags = quint8(row[layout::kFlagsAt]);
    facts.userDidSetAction = flags & layout::kFlagUserDidSetAction;
    facts.hasChildren = flags & layout::kFlagHasChildren;
    return facts;
}

// Found from the array's end, where the causes come last: in a page of 126 bytes with 12 of names
// and no causes, the names start at 114. The view points into the page's own bytes and mustn't
// outlive them.
QByteArrayView PackedPreviewPage::names() const {
    return QByteArrayView(bytes_).sliced(bytes_.size() - qsizetype(causesSize_) -
                                             qsizetype(namesSize_),
                                         qsizetype(namesSize_));
}

QByteArrayView PackedPreviewPage::causes() const {
    return QByteArrayView(bytes_).last(qsizetype(causesSize_));
}

// The index must be below existenceCount(); read() has made sure that each row's existence is.
QList<bool> PackedPreviewPage::existence(int index) const {
    const char* way = bytes_.constData() + layout::kHeaderSize + std::size_t(index) * numRoots_;
    QList<bool> held(numRoots_);
    for (int root = 0; root < numRoots_; ++root)
        held[root] = way[root] != 0;
    return held;
}

} // namespace vorn::ipc
