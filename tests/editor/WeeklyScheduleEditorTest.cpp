/*
 * Tests the weekly schedule editor from mouse clicks to stored masks, next-run dates, sort order
 * and the daemon's notice. A schedule is two bit masks: days count from Sunday at bit 0, and hours
 * from midnight at bit 0, with the afternoon control starting at bit 12. Tests add schedules to
 * scripts, make the pane, select rows and click segments, then read the masks back from the model.
 * Sorting is tested both through the table's header and by calling the sort function on rows made
 * by hand.
 */
#include "ScheduleTestSupport.h"

#include "core/model/Settings.h"
#include "core/model/WeeklySchedule.h"
#include "editor/schedules/RunOnMountController.h"
#include "editor/schedules/ScheduleController.h"
#include "editor/schedules/ScheduleSorting.h"
#include "editor/schedules/SchedulerTableModel.h"
#include "support/ScopedLocale.h"
#include "widgets/SegmentedControl.h"

#include <QGroupBox>
#include <QHeaderView>
#include <QTableView>
#include <QTest>
#include <QToolButton>

#include <gtest/gtest.h>

#include <memory>

using namespace vorn;
using namespace vorn::test;

namespace {

// Valid for n from 0 to 31. Monday and Thursday together are bit(1) | bit(4), which is 2 + 16 =
// 18.
constexpr quint32 bit(int n) {
    return 1u << n;
}

class WeeklyScheduleEditor : public ScheduleFixture {
protected:
    // The pane holds a reference to the delegate, so it must go before the base takes that down.
    // Left to the member's destructor it would go only afterwards.
    void TearDown() override {
        pane.reset();
        ScheduleFixture::TearDown();
    }
    model::WeeklySchedule* addWeekly(model::Script& script, quint32 days, quint32 hours) {
        auto* schedule =
            static_cast<model::WeeklySchedule*>(addRule(script, QStringLiteral("WeeklySchedule")));
        schedule->setValue(u"days", days);
        schedule->setValue(u"hours", hours);
        return schedule;
    }
    // The weekly pane, made under the locale in force.
    editor::ScheduleController& makePane() {
        // The week's first day is settled here, so a test that needs a certain locale must set it
        // before this call.
        pane = std::make_unique<editor::ScheduleController>(*delegate);
        pane->resize(900, 520);
        pane->show();
        return *pane;
    }
    void selectRows(const QList<int>& rows) {
        QTableView& table = pane->tableView();
        table.clearSelection();
        for (int row : rows) {
            const QRect cell = table.visualRect(table.model()->index(row, 0));
            // The first click replaces the selection and the others, with Control held, add to it.
            // Rows must be distinct: clicking one again with Control would deselect it.
            QTest::mouseClick(table.viewport(), Qt::LeftButton,
                              rows.first() == row ? Qt::NoModifier : Qt::ControlModifier,
                              cell.center());
        }
    }
    int rowOf(const model::WeeklySchedule* schedule) {
        // The row is found through the current sort order and is -1 if the pane doesn't list the
        // schedule. The const_cast only matches the list's element type; nothing is changed.
        return int(pane->sortedSchedules().indexOf(const_cast<model::WeeklySchedule*>(schedule)));
    }
    static void click(editor::SegmentedControl& control, int segment) {
        QTest::mouseClick(control.segment(segment), Qt::LeftButton);
    }

    std::unique_ptr<editor::ScheduleController> pane;
};

} // namespace

TEST_F(WeeklyScheduleEditor, MondayAndThursdayAtNineMadeInTheEditorRunWhenTheScheduleRulesSay) {
    // The same two days sit one segment further right where the week starts on Sunday: Monday and
    // Thursday are 0 and 3 in Germany, 1 and 4 in the United States. The stored mask must be the
    // same in both.
    const struct {
        const char* locale;
        bool sundayStart;
        int mondaySegment;
        int thursdaySegment;
    } cases[] = {{"de_DE", false, 0, 3}, {"en_US", true, 1, 4}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.locale);
        // In force until the end of this pass, so it covers both the making of the pane and the
        // day names compared with it.
        ScopedLocale locale{QLocale(QString::fromUtf8(c.locale))};
        model::Script& script = firstScript();
        model::WeeklySchedule* schedule = addWeekly(script, 0, 0);
        makePane();
        EXPECT_EQ(pane->weekStartsWithSunday(), c.sundayStart);
        EXPECT_EQ(pane->daysControl().label(c.mondaySegment),
                  QLocale().dayName(1, QLocale::ShortFormat));
        selectRows({rowOf(schedule)});
        ASSERT_EQ(pane->selectedSchedules(), QList<model::WeeklySchedule*>{schedule});
        EXPECT_EQ(pane->detailsBox().title(), QStringLiteral("Details for %1").arg(script.name()));

        // The two times bracket the clicks, so the recorded modification can be checked without a
        // fixed clock.
        const QDateTime before = QDateTime::currentDateTime();
        click(pane->daysControl(), c.mondaySegment);
        click(pane->daysControl(), c.thursdaySegment);
        click(pane->amControl(), 9);
        const QDateTime after = QDateTime::currentDateTime();
        EXPECT_EQ(schedule->days(), bit(1) | bit(4));
        EXPECT_EQ(schedule->hours(), bit(9));
        EXPECT_TRUE(isBetween(script.settings()->lastScheduleModification(), before, after));

        // From a Tuesday the next run is Thursday at nine; from Thursday at nine, Monday's.
        const QDateTime tuesday(QDate(2026, 12, 15), QTime(10, 30));
        EXPECT_EQ(schedule->nextRunFromDate(tuesday), QDateTime(QDate(2026, 12, 17), QTime(9, 0)));
        // The search is strictly later than the date given: starting exactly at a run yields the
        // following one, four days on.
        EXPECT_EQ(schedule->nextRunFromDate(QDateTime(QDate(2026, 12, 17), QTime(9, 0))),
                  QDateTime(QDate(2026, 12, 21), QTime(9, 0)));
        // The table shows the run the rule gives from now, for a script that never ran.
        const QString shown =
            pane->tableModel()
                .index(rowOf(schedule), editor::SchedulerTableModel::kNextRunColumn)
                .data()
                .toString();
        // Time passes between the table's reading of the clock and this check, and a run may fall
        // due in between. The text may therefore match the run counted from before the clicks or
        // the one counted from now.
        EXPECT_TRUE(shown == editor::scheduleDateText(schedule->nextRunFromDate(before)) ||
                    shown == editor::scheduleDateText(
                                 schedule->nextRunFromDate(QDateTime::currentDateTime())))
            << shown.toStdString();

        // The next pass uses the same script again, so this schedule is removed and the removal
        // processed before a new one is added.
        context().deleteObject(schedule);
        context().processPendingChanges();
        pane.reset();
    }
}

TEST_F(WeeklyScheduleEditor, SundayIsTheFirstOrLastSegmentAndEitherLayoutStoresTheSameMask) {
    model::WeeklySchedule* schedule = addWeekly(firstScript(), bit(0), bit(3));
    makePane();
    // One schedule and one pane serve both layouts; only the order of the segments changes between
    // the passes.
    for (const bool sundayStart : {true, false}) {
        SCOPED_TRACE(sundayStart);
        pane->setWeekStartsWithSunday(sundayStart);
        selectRows({rowOf(schedule)});
        const int sunday = sundayStart ? 0 : 6;
        EXPECT_TRUE(pane->daysControl().isSelected(sunday));
        // QLocale numbers the days from Monday as 1 to Sunday as 7, unlike the mask, where Sunday
        // is bit 0.
        EXPECT_EQ(pane->daysControl().label(sunday), QLocale().dayName(7, QLocale::ShortFormat));
        // Saturday on, then off again: Sunday alone is stored whatever the layout.
        const int saturday = sundayStart ? 6 : 5;
        click(pane->daysControl(), saturday);
        // Sunday and Saturday are 1 + 64 = 65 in either layout. The second click brings it back to
        // 1, which is also where the next pass has to start.
        EXPECT_EQ(schedule->days(), bit(0) | bit(6));
        click(pane->daysControl(), saturday);
        EXPECT_EQ(schedule->days(), bit(0));
    }
}

TEST_F(WeeklyScheduleEditor, SeveralSchedulesShowTheHoursTheyShareAndTakeTheWholeRowOnAClick) {
    model::Script& photos = firstScript();
    photos.setName(QStringLiteral("Photos"));
    model::RunScript* music = addRunScript(QStringLiteral("Music"));
    model::RunScript* mail = addRunScript(QStringLiteral("Mail"));
    // Photos runs at 2 and 14, Music at 2 and 15, Mail at 2 alone. Hour 2 is thus all that the
    // first two share, and neither 14 nor 15 may be shown as selected.
    model::WeeklySchedule* first = addWeekly(photos, bit(1), bit(2) | bit(14));
    model::WeeklySchedule* second = addWeekly(*music, bit(1) | bit(2), bit(2) | bit(15));
    model::WeeklySchedule* third = addWeekly(*mail, bit(1), bit(2));
    makePane();

    selectRows({rowOf(first), rowOf(second)});
    EXPECT_EQ(pane->detailsBox().title(), QStringLiteral("Details for Photos and Music"));
    for (int hour = 0; hour < 12; ++hour) {
        EXPECT_EQ(pane->amControl().isSelected(hour), hour == 2) << hour;
        EXPECT_FALSE(pane->pmControl().isSelected(hour)) << hour;
    }
    EXPECT_TRUE(pane->daysControl().isEnabled());
    // The click writes the whole row as shown, {2, 3}, into both selected schedules. Their own
    // hours 14 and 15 are dropped, and Mail, which isn't selected, keeps its mask.
    click(pane->amControl(), 3);
    EXPECT_EQ(first->hours(), bit(2) | bit(3));
    EXPECT_EQ(second->hours(), bit(2) | bit(3));
    EXPECT_EQ(third->hours(), bit(2));
    // The days were not touched by an hour's click.
    EXPECT_EQ(second->days(), bit(1) | bit(2));

    selectRows({rowOf(first), rowOf(second), rowOf(third)});
    EXPECT_EQ(pane->detailsBox().title(), QStringLiteral("Details for Photos, Music, and Mail"));
    // The autorun control serves a single script, so it has none while several are selected.
    EXPECT_EQ(pane->autorunControl().script(), nullptr);

    // With no selection there is nothing to write to, so the controls must be disabled too.
    pane->tableView().clearSelection();
    EXPECT_EQ(pane->detailsBox().title(), QStringLiteral("Details"));
    EXPECT_FALSE(pane->daysControl().isEnabled());
    EXPECT_FALSE(pane->amControl().isEnabled());
}

TEST_F(WeeklyScheduleEditor, AColumnClickedTwiceReversesAndEqualKeysAlwaysSortTheSameWay) {
    model::Script& photos = firstScript();
    photos.setName(QStringLiteral("Photos"));
    model::RunScript* music = addRunScript(QStringLiteral("Music"));
    model::RunScript* mail = addRunScript(QStringLiteral("Mail"));
    for (model::Script* script :
         {&photos, static_cast<model::Script*>(music), static_cast<model::Script*>(mail)}) {
        // Equal orders leave the sort nothing to go by but its tie-break, which is what this test
        // is about.
        script->setValue(u"order", 1.0);
        addWeekly(*script, bit(1), bit(9));
    }
    makePane();
    const auto names = [this] {
        QStringList names;
        for (const editor::SchedulerTableModel::Row& row : pane->tableModel().sortedRows())
            names << row.script->name();
        return names;
    };
    const QStringList byKind = names();
    // However the rows come, equal orders come out the same way.
    for (int round = 0; round < 6; ++round) {
        QList<editor::SchedulerTableModel::Row> rows = pane->tableModel().sortedRows();
        // Turning by 0, 1, 2, 0, 1, 2 and reversing on odd rounds gives each of the six
        // arrangements of three rows exactly once.
        std::rotate(rows.begin(), rows.begin() + round % rows.size(), rows.end());
        if (round % 2) std::reverse(rows.begin(), rows.end());
        pane->tableModel().setRows(rows);
        EXPECT_EQ(names(), byKind) << round;
    }
    QList<editor::ScheduleSortRow> equal;
    for (const editor::SchedulerTableModel::Row& row : pane->tableModel().sortedRows())
        equal.append({row.script, std::nullopt});
    // None of these scripts has run and no row has a next run, so both columns see nothing but
    // ties and must fall back on the same order.
    EXPECT_EQ(editor::sortedScheduleRows(equal, editor::kSortByNextRun, true),
              editor::sortedScheduleRows(equal, editor::kSortByLastRun, true));

    QHeaderView& header = *pane->tableView().horizontalHeader();
    QTest::mouseClick(header.viewport(), Qt::LeftButton, {},
                      QPoint(header.sectionViewportPosition(0) + 5, header.height() / 2));
    EXPECT_EQ(names(), QStringList({"Mail", "Music", "Photos"}));
    QTest::mouseClick(header.viewport(), Qt::LeftButton, {},
                      QPoint(header.sectionViewportPosition(0) + 5, header.height() / 2));
    EXPECT_EQ(names(), QStringList({"Photos", "Music", "Mail"}));
    EXPECT_FALSE(pane->tableModel().sortAscending());
    // Another column keeps the direction chosen.
    pane->tableModel().clickColumn(editor::SchedulerTableModel::kLastRunColumn);
    EXPECT_FALSE(pane->tableModel().sortAscending());
}

TEST_F(WeeklyScheduleEditor, TheSaveAfterAScheduleChangeAsksTheDaemonToReadTheStore) {
    model::WeeklySchedule* schedule = addWeekly(firstScript(), bit(2), bit(8));
    // Saves the new schedule first, so the request this may cause is not counted below.
    ASSERT_TRUE(delegate->saveAction().ok());
    makePane();
    selectRows({rowOf(schedule)});
    const int before =
        int(monitor->argumentsOf(QStringLiteral("refreshStoreAtPath")).count(storePath()));
    click(pane->pmControl(), 6);
    // Afternoon segment 6 is hour 12 + 6 = 18, added to the 8 already there.
    EXPECT_EQ(schedule->hours(), bit(8) | bit(18));
    ASSERT_TRUE(delegate->saveAction().ok());
    // Counted from before the click, so the click and the save together cause exactly one request.
    EXPECT_EQ(monitor->argumentsOf(QStringLiteral("refreshStoreAtPath")).count(storePath()),
              before + 1);
}

TEST_F(WeeklyScheduleEditor, EachColumnSortsItsWayAndDescendingReversesIt) {
    model::Script& alpha = firstScript();
    alpha.setName(QStringLiteral("Alpha"));
    alpha.setValue(u"order", 2.0);
    model::RunScript* charlie = addRunScript(QStringLiteral("Charlie"));
    charlie->setValue(u"order", 1.0);
    model::BatchScript* bravo = addBatchScript(QStringLiteral("Bravo"), {});
    // Bravo has the lowest order of the three yet comes last by kind and order, because run
    // scripts go before batches.
    bravo->setValue(u"order", 0.0);
    const auto ran = [this](model::Script& script, const QDateTime& start) {
        store::ManagedObject* log = context().insert(QStringLiteral("RunLog"));
        log->setValue(u"startTime", start);
        log->setToOne(u"parentScript", &script);
    };
    const QDateTime day(QDate(2026, 11, 2), QTime(8, 0));
    ran(alpha, day);
    ran(*charlie, day.addDays(2));
    // An older log added after the newer one. The latest start has to count: by this one, five
    // days before Alpha's run, Charlie would sort ahead of Alpha.
    ran(*charlie, day.addDays(-5));
    // Alpha has no next run, Charlie the earlier one, Bravo never ran.
    const QList<editor::ScheduleSortRow> rows{
        {&alpha, std::nullopt}, {bravo, day.addDays(9)}, {charlie, day.addDays(4)}};
    // Scripts without a date come first when ascending: Bravo by last run, Alpha by next run. By
    // next run Charlie, at four days, then precedes Bravo at nine.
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
            // The sort returns indices into rows and leaves the rows themselves where they are.
            for (int i : editor::sortedScheduleRows(rows, c.column, ascending))
                names << rows[i].script->name();
            QStringList expected = c.ascending;
            // A column that doesn't sort keeps the rows as they came, either way.
            if (!ascending && c.column != editor::SchedulerTableModel::kVolumesColumn)
                std::reverse(expected.begin(), expected.end());
            EXPECT_EQ(names, expected) << c.column << (ascending ? " ascending" : " descending");
        }
    }
    // A script with no run to show gets an empty cell.
    EXPECT_EQ(editor::scheduleDateText(std::nullopt), QString());
}
