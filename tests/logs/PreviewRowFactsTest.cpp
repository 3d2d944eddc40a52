/*
 * Checks that the compact facts kept for preview rows give back the summaries they were made from.
 * One helper builds a summary, the other packs a list of them into a page and unpacks it again,
 * and the tests compare each row's summary with what went in. Rows of one page share data, so a
 * test also changes one row and looks at its neighbour. The last test covers a row made without a
 * page.
 */
#include "logs/tree/PreviewPageFacts.h"
#include "support/PackedPreviewRows.h"

#include <gtest/gtest.h>

using namespace vorn;
using logs::PreviewPageFacts;
using logs::PreviewRowFacts;

namespace {

// Even handles get children and odd ones do not, so neighbours such as 10 and 11 differ in that
// flag too. Action, master copy and reason start out alike in every summary.
ipc::PreviewChildSummary summaryOf(quint64 handle, const QString& name, QList<bool> existence,
                                   const QString& cause = {}) {
    ipc::PreviewChildSummary summary;
    summary.handle = handle;
    summary.displayName = name;
    summary.action = 3;
    summary.masterCopyIdx = 1;
    summary.existence = std::move(existence);
    summary.hasChildren = handle % 2 == 0;
    summary.reasonCode = 9;
    summary.cause = cause;
    return summary;
}

// The facts of the rows as a packed page of the engine brings them.
PreviewPageFacts factsOf(const QList<ipc::PreviewChildSummary>& rows, quint8 numRoots) {
    // No engine stands behind the page: the null pointer given here is what the rows' remote items
    // later hold as their calls.
    return logs::previewPageFacts(test::packedPage(rows, numRoots, quint32(rows.size())), nullptr)
        .value();
}

} // namespace

TEST(PreviewRowFacts, RowsOfAPageGiveBackWhatTheEngineToldOfEach) {
    // Names of every length and script, the empty one and one of a single byte among them, and
    // the ways of existing repeated: each row reads back its own, whole.
    const QList<ipc::PreviewChildSummary> told = {
        summaryOf(10, QStringLiteral("notes.txt"), {true, false, false}),
        summaryOf(11, QString(), {true, true, false}),
        summaryOf(12, QStringLiteral("x"), {true, false, false}),
        summaryOf(13, QStringLiteral("Ünïcødé ファイル 📁"), {false, true, true}),
        summaryOf(14, QString(300, u'n'), {true, true, false}),
        summaryOf(15, QStringLiteral("locked"), {true, false, true},
                  QStringLiteral("Permission denied (13)")),
    };
    // Handles 10 and 12 exist alike, and so do 11 and 14, which leaves four different lists for
    // six rows.
    const PreviewPageFacts page = factsOf(told, 3);
    // Four ways of existing among six rows, each kept once.
    EXPECT_EQ(page.shared->existences.size(), 4u);
    // Must hold before the loop, which uses one index for both lists.
    ASSERT_EQ(page.rows.size(), std::size_t(told.size()));
    for (std::size_t i = 0; i < page.rows.size(); ++i) {
        EXPECT_EQ(page.rows[i].summary(), told[qsizetype(i)]) << i;
        EXPECT_EQ(page.rows[i].hasCause(), !told[qsizetype(i)].cause.isEmpty()) << i;
    }
}

TEST(PreviewRowFacts, ASummaryToldLaterReplacesTheRowsOwnAndLeavesItsNeighboursBe) {
    // Both rows start with the same way of existing, so a change written into the shared list, and
    // not to the first row alone, would show up in the second.
    PreviewPageFacts page = factsOf({summaryOf(20, QStringLiteral("first"), {true, false}),
                                     summaryOf(21, QStringLiteral("second"), {true, false})},
                                    2);
    PreviewRowFacts& first = page.rows[0];
    const PreviewRowFacts& second = page.rows[1];
    // A copy, because the reference above would follow any change to the row.
    const ipc::PreviewChildSummary secondBefore = second.summary();

    const struct {
        const char* what;
        void (*change)(ipc::PreviewChildSummary&);
    } changes[] = {
        {"the user's choice",
         [](ipc::PreviewChildSummary& s) {
             s.action = 6;
             s.masterCopyIdx = 0;
             s.userDidSetAction = true;
             s.reasonCode = 1;
         }},
        {"a name told after the page", [](ipc::PreviewChildSummary& s) { s.displayName += "-renamed"; }},
        {"another way of existing", [](ipc::PreviewChildSummary& s) { s.existence = {false, true}; }},
        {"a cause", [](ipc::PreviewChildSummary& s) { s.cause = QStringLiteral("No such file"); }},
        {"the cause gone again", [](ipc::PreviewChildSummary& s) { s.cause.clear(); }},
    };
    // The changes pile up, since each starts from the row's current summary. The order matters for
    // the last one: it clears the cause that the one before it set.
    for (const auto& c : changes) {
        ipc::PreviewChildSummary wanted = first.summary();
        c.change(wanted);
        first.setSummary(wanted);
        EXPECT_EQ(first.summary(), wanted) << c.what;
        EXPECT_EQ(first.hasCause(), !wanted.cause.isEmpty()) << c.what;
        EXPECT_EQ(second.summary(), secondBefore) << c.what;
    }
}

TEST(PreviewRowFacts, ARowOutsideAnyPageKeepsItsEngineAndItsSummary) {
    app::RemoteItem item{nullptr, 77};
    ipc::PreviewChildSummary summary = summaryOf(77, QStringLiteral("Photos"), {true, true});
    const PreviewRowFacts alone(item, summary);
    EXPECT_EQ(alone.remoteItem(), item);
    EXPECT_EQ(alone.summary(), summary);
    EXPECT_EQ(alone.displayName(), QStringLiteral("Photos"));

    // A page's rows name their page's engine item by the handle the engine gave each.
    const PreviewPageFacts page = factsOf({summaryOf(5, QStringLiteral("a"), {true})}, 1);
    const PreviewRowFacts& inPage = page.rows[0];
    // The handle comes from the packed row, the calls from the pointer handed over with the whole
    // page.
    EXPECT_EQ(inPage.remoteItem().handle, 5u);
    EXPECT_EQ(inPage.remoteItem().calls, nullptr);
}
