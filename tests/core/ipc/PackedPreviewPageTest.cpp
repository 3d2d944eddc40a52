/*
 * Packs rows into the binary preview page, reads them back with PackedPreviewPage::read, and
 * checks that damaged pages are refused with the right error code. The first test compares whole
 * rows after a round trip, along with the header's counts. The second starts from one good page of
 * three rows, changes one thing in a fresh copy for each case, and expects an error. The helpers
 * build rows from a handle and find the byte offset of a row so that single fields can be
 * overwritten.
 */
#include "core/ipc/PackedPreviewPage.h"
#include "core/ipc/PreviewPageLayout.h"
#include "support/PackedPreviewRows.h"

#include <gtest/gtest.h>

#include <QtEndian>

#include <functional>

using namespace vorn;
using ipc::PackedPreviewPage;
using ipc::PreviewChildSummary;
namespace layout = ipc::previewPage;

namespace {

// Derives the remaining fields from the handle so that neighbouring rows differ. Handle 1 gives
// action 3, userDidSetAction false, masterCopyIdx 1, no children and reason code -1; handle 6
// gives action 6, true, 0, children and -6.
PreviewChildSummary rowOf(quint64 handle, const QString& name, QList<bool> existence,
                          const QString& cause = {}) {
    PreviewChildSummary row;
    row.handle = handle;
    row.displayName = name;
    row.action = handle % 2 ? 3 : 6;
    row.userDidSetAction = handle % 3 == 0;
    row.masterCopyIdx = quint8(handle % 2);
    row.existence = std::move(existence);
    row.hasChildren = handle % 2 == 0;
    row.reasonCode = -int(handle);
    row.cause = cause;
    return row;
}

// Three rows of two ways of existing, the last with a cause.
QByteArray threeRows() {
    // Rows 1 and 3 exist in the same way, {true, false}, and row 2 in another, so the page stores
    // two ways for three rows. The total of 10 is above the row count, as on a page that holds a
    // part of an item's children.
    return test::packedPage({rowOf(1, QStringLiteral("a"), {true, false}),
                             rowOf(2, QStringLiteral("bé"), {true, true}),
                             rowOf(3, QStringLiteral("c"), {true, false},
                                   QStringLiteral("Permission denied (13)"))},
                            2, 10);
}

// The table of ways lies between the header and the rows, one byte for each root of each way. In
// threeRows() it takes 2 * 2 = 4 bytes, so row 2 starts at kHeaderSize + 4 + 2 * kRowSize. The
// counts are read from the page itself, so call this before garbling them.
std::size_t rowAt(const QByteArray& page, int row) {
    const auto existences = qFromLittleEndian<quint32>(page.constData() + layout::kExistenceCountAt);
    // The cast to quint8 matters where char is signed: 255 roots would otherwise come out as -1.
    const auto roots = quint8(page[layout::kNumRootsAt]);
    return layout::kHeaderSize + existences * roots + std::size_t(row) * layout::kRowSize;
}

// Callers name T explicitly, since it sets how many bytes are overwritten. There is no bounds
// check: the page must hold sizeof(T) bytes from at onwards. The offset needn't be aligned.
template <typename T> void put(QByteArray& page, std::size_t at, T value) {
    qToLittleEndian<T>(value, page.data() + at);
}

} // namespace

TEST(PackedPreviewPage, APageReadsBackTheRowsItWasPackedWith) {
    QList<PreviewChildSummary> many;
    // The two remainders give four different lists: i = 0 has {true, true, true}, 1 has {false,
    // true, false}, 3 has {true, true, false} and 5 has {false, true, true}. That is the 4
    // expected as ways below.
    for (quint64 i = 0; i < ipc::kPreviewChildrenPageRows; ++i)
        many.append(rowOf(i + 100, QStringLiteral("file-%1").arg(i),
                          {i % 3 == 0, true, i % 5 == 0}));
    // 255 is the most a quint8 root count can hold. Only the last root is set, so a reader that
    // stops one short or shifts the list gives a different row.
    QList<bool> manyRoots(255, false);
    manyRoots[254] = true;
    const struct {
        const char* what;
        QList<PreviewChildSummary> rows;
        quint8 numRoots;
        quint32 total;
        // How many different existence lists the rows have, not how many rows: the four named rows
        // below have {true} three times and {false} once, which makes 2.
        int ways;
    } cases[] = {
        {"no rows: a page past the last", {}, 2, 7, 0},
        {"one row", {rowOf(1, QStringLiteral("notes.txt"), {true, false})}, 2, 1, 1},
        {"names empty, long and of every script, and a cause",
         {rowOf(1, QString(), {true}), rowOf(2, QString(4000, u'n'), {true}),
          rowOf(3, QStringLiteral("Ünïcødé ファイル 📁"), {false}),
          rowOf(4, QStringLiteral("locked"), {true}, QStringLiteral("Permission denied (13)"))},
         1, 4, 2},
        {"a whole page, of four ways of existing", many, 3, 100'000, 4},
        {"the most roots", {rowOf(9, QStringLiteral("x"), manyRoots)}, 255, 1, 1},
        {"no roots", {rowOf(9, QStringLiteral("x"), {})}, 0, 1, 1},
    };
    for (const auto& c : cases) {
        const Result<PackedPreviewPage> page =
            PackedPreviewPage::read(test::packedPage(c.rows, c.numRoots, c.total));
        ASSERT_TRUE(page) << c.what << ": " << page.error().toString().toStdString();
        EXPECT_EQ(page->total(), c.total) << c.what;
        EXPECT_EQ(page->numRoots(), c.numRoots) << c.what;
        EXPECT_EQ(page->existenceCount(), c.ways) << c.what;
        EXPECT_EQ(test::unpackedRows(page.value()), c.rows) << c.what;
    }
}

TEST(PackedPreviewPage, AShortLongOrGarbledPageIsRefusedWithAnError) {
    // The untouched page must be readable, otherwise the refusals below would prove nothing about
    // the damage.
    ASSERT_TRUE(PackedPreviewPage::read(threeRows()));
    const int damaged = PackedPreviewPage::kDamagedPage;
    const struct {
        const char* what;
        std::function<void(QByteArray&)> garble;
        int code;
    } cases[] = {
        {"nothing", [](QByteArray& p) { p.clear(); }, damaged},
        {"a header cut short", [](QByteArray& p) { p.truncate(layout::kHeaderSize - 1); }, damaged},
        {"another magic", [](QByteArray& p) { p[0] = 'X'; }, damaged},
        {"a later version", [](QByteArray& p) { put<quint16>(p, layout::kVersionAt, 2); },
         PackedPreviewPage::kUnknownVersion},
        {"the reserved byte set", [](QByteArray& p) { p[layout::kHeaderReservedAt] = 1; }, damaged},
        {"its last byte missing", [](QByteArray& p) { p.chop(1); }, damaged},
        {"a byte more", [](QByteArray& p) { p.append('x'); }, damaged},
        {"a row more than it holds",
         [](QByteArray& p) { put<quint32>(p, layout::kRowCountAt, 4); }, damaged},
        {"rows past any page",
         [](QByteArray& p) { put<quint32>(p, layout::kRowCountAt, 0xffffffffu); },
         PackedPreviewPage::kTooManyRows},
        {"one row more than a page may hold",
         [](QByteArray& p) {
             // The row limit has its own code and goes before the length check: the page holds
             // three rows, so a length check would have called it damaged, as it does for a count
             // of 4.
             put<quint32>(p, layout::kRowCountAt, ipc::kPreviewChildrenPageRows + 1);
         },
         PackedPreviewPage::kTooManyRows},
        {"more rows than the item's children",
         [](QByteArray& p) { put<quint32>(p, layout::kTotalAt, 2); }, damaged},
        {"more ways of existing than rows",
         [](QByteArray& p) { put<quint32>(p, layout::kExistenceCountAt, 4); }, damaged},
        {"names longer than it holds",
         [](QByteArray& p) { put<quint32>(p, layout::kNamesSizeAt, 0xfffffff0u); }, damaged},
        {"names that don't fill their part",
         [](QByteArray& p) {
             // The extra byte keeps the page's length in step with its header. What is left to
             // notice is that the rows' name sizes add up to one byte less than the names part
             // claims.
             const auto names = qFromLittleEndian<quint32>(p.constData() + layout::kNamesSizeAt);
             put<quint32>(p, layout::kNamesSizeAt, names + 1);
             p.append('x');
         },
         damaged},
        {"a name past the names' end",
         [](QByteArray& p) { put<quint32>(p, rowAt(p, 2) + layout::kNameSizeAt, 2); }, damaged},
        {"name sizes that wrap around in 32 bits",
         [](QByteArray& p) {
             // 0xffffffff + 4 wraps to the 3 bytes of the first two names.
             put<quint32>(p, rowAt(p, 0) + layout::kNameSizeAt, 0xffffffffu);
             put<quint32>(p, rowAt(p, 1) + layout::kNameSizeAt, 4);
         },
         damaged},
        {"a cause past the causes' end",
         [](QByteArray& p) { put<quint32>(p, rowAt(p, 0) + layout::kCauseSizeAt, 1); }, damaged},
        {"a way of existing the page doesn't have",
         [](QByteArray& p) { put<quint16>(p, rowAt(p, 1) + layout::kExistenceAt, 2); }, damaged},
        {"a way of existing neither 0 nor 1",
         [](QByteArray& p) { p[layout::kHeaderSize + 1] = 2; }, damaged},
        {"a flag of no meaning",
         [](QByteArray& p) { p[rowAt(p, 0) + layout::kFlagsAt] = char(0x04); }, damaged},
    };
    for (const auto& c : cases) {
        // A new page for each case, so that damage doesn't add up from one to the next.
        QByteArray page = threeRows();
        c.garble(page);
        const Result<PackedPreviewPage> read = PackedPreviewPage::read(page);
        ASSERT_FALSE(read) << c.what;
        EXPECT_EQ(read.error().code(), c.code) << c.what;
        EXPECT_FALSE(read.error().errorLoc().isEmpty()) << c.what;
    }
}
