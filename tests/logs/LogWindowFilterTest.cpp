/*
 * Works the log window's filter switches and compares what must agree: the mask in the filter, the
 * rows left in the tree, and the menu's checks and labels. Actions are chosen by menu entry
 * number: entries 5 to 10 toggle the bits 0x8 to 0x100, while entries 1 to 3 set a whole mask. The
 * window's choices also reach logs::currentLogFilter(), which can still be read after the window
 * is gone, so one test quits the application and looks at what is left there.
 */
#include "LogWindowFixture.h"

#include "logs/reader/LogFilter.h"

#include <QTest>

#include <gtest/gtest.h>

using namespace vorn;
using namespace vorn::test;

namespace {

using LogWindowFilter = LogWindowFixture;
using Item = app::LogPane::FilterItem;

// Action codes as writeRun() hands them to beginLogEntry(). A file's row spells its code out, as
// in "notes.txt (Delete)"; a folder's row shows its bare name.
constexpr quint8 kNothing = 0, kDelete = 2, kCopy = 3, kDirectory = 6;

} // namespace

TEST_F(LogWindowFilter, ActionsAndTextHideRowsCountedInTheRunsFirstRowAndEverySwitchRoundTrips) {
    model::Script& photos = firstScript();
    writeRun(photos, day(1), model::kRunResultCompleted,
             {{QStringLiteral("Holiday"), kDirectory},
              {QStringLiteral("Holiday/beach.jpg"), kCopy},
              {QStringLiteral("notes.txt"), kDelete},
              {QStringLiteral("same.txt"), kNothing}});
    showScript(photos);
    const QModelIndex run = rows().index(0, 0);
    // The cast relies on the fixture having registered RunLogReading for RunLog. rootLogItem() is
    // called for its effect, to get the log read; names taken before loadComplete() turns true
    // could lack entries.
    auto* reading = dynamic_cast<logs::RunLogReading*>(rows().rowAt(run)->dataItem());
    reading->rootLogItem();
    ASSERT_TRUE(QTest::qWaitFor([&] { return reading->loadComplete(); }, 60'000));
    outline().expand(run);
    // Takes the run's direct children, so beach.jpg shows up here just through Holiday, the folder
    // that holds it.
    const auto names = [&] {
        QStringList shown;
        for (int i = 0; i < rows().rowCount(run); ++i)
            shown << rows().index(i, 0, run).data().toString().section(u'\n', 0, 0);
        return shown;
    };
    EXPECT_EQ(names(), (QStringList{"Holiday", "notes.txt (Delete)", "same.txt (Nothing)"}));

    // The action menu's entry for Copy takes the copies away, and the folder that held only
    // them; the run's first row counts what went.
    log().actionChanged(8);
    // The checks stand for entries 5 to 10 in order, so entry 8 is the fourth.
    EXPECT_EQ(log().actionChecks(), (QList<bool>{true, true, true, false, true, true}));
    EXPECT_EQ(names(), (QStringList{"(1 item hidden by your filter)", "notes.txt (Delete)",
                                    "same.txt (Nothing)"}));
    EXPECT_EQ(logs::currentLogFilter().actionFlags, log().filter().actionFlags);

    log().searchStringChanged(QStringLiteral("NOTES"));
    // The search ignores case and adds to the action filter: beach.jpg is still out by its action
    // and same.txt now by its name, which makes two. Holiday is gone as well but is not counted.
    EXPECT_EQ(names(), (QStringList{"(2 items hidden by your filter)", "notes.txt (Delete)"}));
    log().searchStringChanged(QString());
    EXPECT_TRUE(log().filter().searchString.isNull());
    log().actionChanged(1);
    EXPECT_EQ(names(), (QStringList{"Holiday", "notes.txt (Delete)", "same.txt (Nothing)"}));

    // Successes hidden: everything here was a success.
    log().showSuccessChanged();
    EXPECT_FALSE(log().filterState().showSuccess);
    EXPECT_EQ(names(), (QStringList{"(3 items hidden by your filter)"}));
    log().filteringChanged(true, true, true);
    EXPECT_EQ(names(), (QStringList{"Holiday", "notes.txt (Delete)", "same.txt (Nothing)"}));
}

TEST_F(LogWindowFilter, ItsSwitchesGoWithTheWindowAndWhatReadsThemLaterSeesEverythingShown) {
    log().actionChanged(5);
    log().showSuccessChanged();
    // Without this the defaults found after quitting would prove nothing, as the bit might never
    // have been off.
    ASSERT_FALSE(logs::currentLogFilter().actionFlags & logs::actionBit::kNothing);
    // The tester watches the window's tree model, so it goes before the window does.
    tester.reset();
    quitDelegate();
    const logs::LogFilter& left = logs::currentLogFilter();
    EXPECT_EQ(left.actionFlags, logs::LogFilter().actionFlags);
    EXPECT_TRUE(left.showSuccess);
}

TEST_F(LogWindowFilter, TheActionMenuAndShowDoNothingSetTheMaskAndTheLabelFollowsTheNothingBit) {
    // The registered default shows every action; the menu keeps only the bits it has entries
    // for once it is used.
    ASSERT_EQ(log().filter().actionFlags, 0xFFF8);
    // Entry 0 changes no check, yet using the menu trims the mask: 0xFFF8 & 0x1F8 is 0x1F8.
    log().actionChanged(0);
    EXPECT_EQ(log().filter().actionFlags, 0x1F8);

    const struct {
        const char* what;
        int entry;
        quint16 before;
        quint16 after;
    } menu[] = {
        {"All Actions", 1, 0, 0x1F8},
        {"Important Actions", 2, 0x1F8, 0x1E0},
        {"No Actions", 3, 0x1F8, 0},
        {"the title changes no check", 0, 0x1E8, 0x1E8},
        {"the separator changes no check", 4, 0x1E8, 0x1E8},
        {"Nothing toggles on", 5, 0x1E0, 0x1E8},
        {"Excluded toggles on", 6, 0x1E0, 0x1F0},
        {"Error toggles off", 10, 0x1F8, 0x0F8},
    };
    for (const auto& c : menu) {
        // The starting mask, through the menu: none, then each action of it.
        log().actionChanged(3);
        // Entry n toggles 8 << (n - 5). For 0x1E8 the loop chooses 5, 7, 8, 9 and 10 and passes
        // over 6, whose bit is 0x10. It has to start from an empty mask, as choosing an entry
        // whose bit is set would clear it.
        for (int entry = 5; entry <= 10; ++entry)
            if (c.before & (8 << (entry - 5))) log().actionChanged(entry);
        ASSERT_EQ(log().filter().actionFlags, c.before) << c.what;
        log().actionChanged(c.entry);
        EXPECT_EQ(log().filter().actionFlags, c.after) << c.what;
    }

    // Show Do-Nothing flips the Nothing and the Excluded bit each on its own.
    log().actionChanged(1);
    log().actionChanged(5); // Nothing off, Excluded on: they stay apart
    const struct {
        quint16 flags;
        const char* label;
    } flips[] = {{0x1F0, "'Do Nothings' are Hidden"},
                 {0x1E8, "'Do Nothings' are Shown"},
                 {0x1F0, "'Do Nothings' are Hidden"}};
    // Each row is checked before the flip, so the first is the state that entry 5 left. A flip
    // inverts both 0x8 and 0x10: 0x1F0 becomes 0x1E8, then 0x1F0 again.
    for (const auto& flip : flips) {
        EXPECT_EQ(log().filter().actionFlags, flip.flags);
        EXPECT_EQ(log().filterItemLabel(Item::ShowDoNothing), QString::fromUtf8(flip.label));
        log().showDoNothingsChanged();
    }
    EXPECT_EQ(log().filterItemLabel(Item::ShowSuccess), QStringLiteral("Successes are Shown"));
    log().showSuccessChanged();
    EXPECT_EQ(log().filterItemLabel(Item::ShowSuccess), QStringLiteral("Successes are Hidden"));
}

TEST_F(LogWindowFilter, FilterItemsAreEnabledByTheScriptThePreviewAndTheSelection) {
    model::Script& photos = firstScript();
    writeRun(photos, day(1), model::kRunResultCompleted);
    const auto enabled = [&] {
        QList<bool> states;
        for (Item item : {Item::Search, Item::Filter, Item::Action, Item::ShowSuccess,
                          Item::ShowDoNothing, Item::FullyExpand})
            states << log().validateFilterItem(item);
        return states;
    };
    log().reloadData();
    EXPECT_EQ(enabled(), (QList<bool>{false, false, false, false, false, false}));
    showScript(photos);
    // Show Do-Nothing waits for a preview and Fully Expand for a selected row, so choosing a
    // script leaves those two off.
    EXPECT_EQ(enabled(), (QList<bool>{true, true, true, true, false, false}));
    selectTopRows({0});
    EXPECT_EQ(enabled(), (QList<bool>{true, true, true, true, false, true}));
    log().enablePreviewModeForScript(
        photos, std::make_shared<ipc::EngineClient>(ipc::BusKind::Session,
                                                    QStringLiteral("org.vorn.engine.pid1")));
    EXPECT_TRUE(log().validateFilterItem(Item::ShowDoNothing));
    log().disablePreviewModeForScript(photos);
    EXPECT_FALSE(log().validateFilterItem(Item::ShowDoNothing));
}
