/*
 * Checks how schedule rows are ordered, both through the table model with real header clicks and
 * by calling sortedScheduleRows directly. The tests make scripts in the fixture's store and supply
 * the next run dates themselves, so no schedule is worked out. The first test covers ties and the
 * change of direction, the second the order each column gives.
 */
#include "ScheduleTestSupport.h"

#include "editor/ScheduleSorting.h"
#include "editor/SchedulerTableModel.h"

#include <QHeaderView>
#include <QTableView>
#include <QTest>

#include <gtest/gtest.h>

#include <algorithm>

using namespace vorn;

namespace {

using SchedulerTable = test::ScheduleFixture;

} // namespace

TEST_F(SchedulerTable, AColumnClickedTwiceReversesAndEqualKeysAlwaysSortTheSameWay) {
    model::Script& photos = firstScript();
    photos.setName(QStringLiteral("Photos"));
    model::RunScript* music = addRunScript(QStringLiteral("Music"));
    model::RunScript* mail = addRunScript(QStringLiteral("Mail"));
    QList<editor::SchedulerTableModel::Row> scripts;
    for (model::Script* script :
         {&photos, static_cast<model::Script*>(music), static_cast<model::Script*>(mail)}) {
        // One order for all three scripts leaves the sort to settle them by something else.
        script->setValue(u"order", 1.0);
        scripts.append({script});
    }
    // No row gets a next run date, so that column cannot tell the scripts apart.
    editor::SchedulerTableModel model(
        [](const editor::SchedulerTableModel::Row&) { return std::optional<QDateTime>(); });
    model.setRows(scripts);
    QTableView table;
    editor::showSchedulerTable(table, model);
    table.resize(900, 300);
    table.show();
    // Asks the model afresh on each call, so the result follows the latest rows, column and
    // direction.
    const auto names = [&model] {
        QStringList names;
        for (const editor::SchedulerTableModel::Row& row : model.sortedRows())
            names << row.script->name();
        return names;
    };
    // Whatever order comes out here is the baseline; the loop checks only that it is repeated.
    const QStringList byKind = names();
    // However the rows come, equal orders come out the same way.
    for (int round = 0; round < 6; ++round) {
        QList<editor::SchedulerTableModel::Row> rows = model.sortedRows();
        // With three rows, rotating by 0, 1, 2, 0, 1, 2 and reversing the odd rounds feeds the
        // model all six arrangements.
        std::rotate(rows.begin(), rows.begin() + round % rows.size(), rows.end());
        if (round % 2) std::reverse(rows.begin(), rows.end());
        model.setRows(rows);
        EXPECT_EQ(names(), byKind) << round;
    }
    QList<editor::ScheduleSortRow> equal;
    for (const editor::SchedulerTableModel::Row& row : model.sortedRows())
        equal.append({row.script, std::nullopt});
    // The scripts have neither a next run nor a run log added here, so both columns see only ties
    // and must return the same indexes.
    EXPECT_EQ(editor::sortedScheduleRows(equal, editor::kSortByNextRun, true),
              editor::sortedScheduleRows(equal, editor::kSortByLastRun, true));

    QHeaderView& header = *table.horizontalHeader();
    // The header takes mouse events on its viewport, and sectionViewportPosition gives coordinates
    // there. The first click sorts by name ascending, the second on the same section turns it
    // round.
    QTest::mouseClick(header.viewport(), Qt::LeftButton, {},
                      QPoint(header.sectionViewportPosition(0) + 5, header.height() / 2));
    EXPECT_EQ(names(), QStringList({"Mail", "Music", "Photos"}));
    QTest::mouseClick(header.viewport(), Qt::LeftButton, {},
                      QPoint(header.sectionViewportPosition(0) + 5, header.height() / 2));
    EXPECT_EQ(names(), QStringList({"Photos", "Music", "Mail"}));
    EXPECT_FALSE(model.sortAscending());
    // Another column keeps the direction chosen.
    model.clickColumn(editor::SchedulerTableModel::kLastRunColumn);
    EXPECT_FALSE(model.sortAscending());
}

TEST_F(SchedulerTable, EachColumnSortsItsWayAndDescendingReversesIt) {
    model::Script& alpha = firstScript();
    alpha.setName(QStringLiteral("Alpha"));
    alpha.setValue(u"order", 2.0);
    model::RunScript* charlie = addRunScript(QStringLiteral("Charlie"));
    charlie->setValue(u"order", 1.0);
    model::BatchScript* bravo = addBatchScript(QStringLiteral("Bravo"), {});
    // The batch script has the lowest order yet is expected last by kind and order, which shows
    // that kind is compared before order.
    bravo->setValue(u"order", 0.0);
    // Each call adds one more log to the script, so a script can have several past runs.
    const auto ran = [this](model::Script& script, const QDateTime& start) {
        store::ManagedObject* log = context().insert(QStringLiteral("RunLog"));
        log->setValue(u"startTime", start);
        log->setToOne(u"parentScript", &script);
    };
    const QDateTime day(QDate(2026, 11, 2), QTime(8, 0));
    ran(alpha, day);
    ran(*charlie, day.addDays(2));
    // The older run is added last: Charlie's runs are 4 November and 28 October, and Alpha's is 2
    // November. Charlie sorts after Alpha only if the latest start counts, not the earliest or the
    // last one added.
    ran(*charlie, day.addDays(-5));
    // Alpha has no next run, Charlie the earlier one, Bravo never ran.
    const QList<editor::ScheduleSortRow> rows{
        {&alpha, std::nullopt}, {bravo, day.addDays(9)}, {charlie, day.addDays(4)}};
    // In the date columns a missing date comes first when ascending: Bravo by last run, Alpha by
    // next run.
    const struct {
        int column;
        QStringList ascending;
    } cases[] = {{editor::kSortByKindAndOrder, {"Charlie", "Alpha", "Bravo"}},
                 {editor::kSortByName, {"Alpha", "Bravo", "Charlie"}},
                 {editor::kSortByLastRun, {"Bravo", "Alpha", "Charlie"}},
                 {editor::kSortByNextRun, {"Alpha", "Charlie", "Bravo"}},
                 {editor::SchedulerTableModel::kVolumesColumn, {"Alpha", "Bravo", "Charlie"}}};
    for (const auto& c : cases) {
        for (const bool ascending : {true, false}) {
            QStringList names;
            // The result holds indexes into rows, which itself stays in its original order.
            for (int i : editor::sortedScheduleRows(rows, c.column, ascending))
                names << rows[i].script->name();
            // A copy, so that reversing it for the descending pass leaves the case intact. Exact
            // reversal is a fair expectation because no two rows tie in a sorting column.
            QStringList expected = c.ascending;
            // A column that doesn't sort keeps the rows as they came, either way.
            if (!ascending && c.column != editor::SchedulerTableModel::kVolumesColumn)
                std::reverse(expected.begin(), expected.end());
            EXPECT_EQ(names, expected) << c.column << (ascending ? " ascending" : " descending");
        }
    }
    EXPECT_EQ(editor::scheduleDateText(std::nullopt), QString());
}
