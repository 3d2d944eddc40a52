/*
 * Drives the log window's toolbar with simulated clicks and keys, then compares what its controls
 * show with the filter that the log reports. The fixture's helpers read both sides as lists of
 * bools in matching order, so a control and the log can be compared directly. The toolbar and the
 * log share one filter state, and the tests change it from either side: through a control, in the
 * log itself, or in the user defaults before a launch. Values in the user defaults have to be
 * written before relaunch(), and the window has to be shown before mouse and key events are sent
 * to it.
 */
#include "LogWindowFixture.h"

#include "app/window/StandardToolbar.h"
#include "app/window/ToolbarItemTable.h"
#include "core/util/UserDefaults.h"
#include "widgets/SegmentedControl.h"

#include <QApplication>
#include <QDir>
#include <QLineEdit>
#include <QMenu>
#include <QTest>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>

#include <gtest/gtest.h>

using namespace vorn;
using namespace vorn::test;
namespace item = app::toolbarItem;

namespace {

constexpr quint8 kCopy = 3;

class MainToolbarFilter : public LogWindowFixture {
protected:
    app::StandardToolbar& toolbar() { return *delegate->toolbar(); }

    // The application again, as the next launch finds the user defaults.
    void relaunch() {
        // The helpers of the previous launch are dropped before the delegate quits, and only then
        // is a new window launched. The tests here fetch the script and the toolbar after this
        // call, not before it.
        tester.reset();
        writer.reset();
        quitDelegate();
        launchWindow(logWindowParts());
    }
    // The ASSERT leaves only this helper when it fails; the calling test goes on to its next line.
    void showWindow() {
        window().show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&window()));
    }

    // Reads the check marks of the single actions, which start at entry 5; entries 1 to 3 set the
    // whole mask at once. Position i of the result is entry 5 + i and bit 3 + i of the log's mask,
    // so position 2 is entry 7, Delete, bit 5 (0x20).
    QList<bool> actionChecks() {
        QList<bool> checks;
        const QList<QAction*> entries = toolbar().actionEntries();
        for (int entry = 5; entry < entries.size(); ++entry)
            checks << entries[entry]->isChecked();
        return checks;
    }
    // Same order as logSeverities(): success, warning, error. The filter control has to be in the
    // toolbar, as its pointer is used unchecked.
    QList<bool> segments() {
        widgets::SegmentedControl* control = toolbar().filterControl();
        return {control->isSelected(0), control->isSelected(1), control->isSelected(2)};
    }
    QList<bool> logSeverities() {
        const app::LogFilterState state = log().filterState();
        return {state.showSuccess, state.showWarning, state.showError};
    }
};

} // namespace

TEST_F(MainToolbarFilter, TheSearchFieldEachSeveritySegmentAndEachActionEntryReachTheLog) {
    showWindow();
    select(firstScript());
    validate();
    QLineEdit* search = toolbar().searchField();
    ASSERT_NE(search, nullptr);
    QTest::keyClicks(search, QStringLiteral("notes"));
    EXPECT_EQ(log().filter().searchString, QStringLiteral("notes"));
    // Selecting everything first lets one Backspace empty the field in a single edit. The log must
    // then hold a null string, which isNull() tells apart from one that is merely empty.
    search->selectAll();
    QTest::keyClick(search, Qt::Key_Backspace);
    EXPECT_TRUE(log().filter().searchString.isNull());

    widgets::SegmentedControl* filter = toolbar().filterControl();
    ASSERT_NE(filter, nullptr);
    for (int segment = 0; segment < 3; ++segment) {
        SCOPED_TRACE(segment);
        // Each round starts from all three on, because the second click of the round before
        // switched its segment back.
        QList<bool> expected{true, true, true};
        QTest::mouseClick(filter->segment(segment), Qt::LeftButton);
        expected[segment] = false;
        EXPECT_EQ(logSeverities(), expected);
        QTest::mouseClick(filter->segment(segment), Qt::LeftButton);
        EXPECT_EQ(logSeverities(), (QList<bool>{true, true, true}));
    }

    // Each entry by its place in the menu, from the mask before it to the one after; the check
    // marks follow the log's mask.
    const struct {
        const char* title;
        int entry;
        // The whole mask after the choice, not just the bit that changed. A single action flips
        // its own bit: Copy takes 0x38 to 0x78, and later 0x1E0 to 0x1A0. Important Actions
        // replaces the mask with bits 5 to 8, which is 0x1E0.
        quint16 after;
    } choices[] = {
        {"No Actions", 3, 0},  {"Nothing", 5, 0x08},
        {"Excluded", 6, 0x18}, {"Delete", 7, 0x38},
        {"Copy", 8, 0x78},     {"Conflict", 9, 0xF8},
        {"Error", 10, 0x1F8},  {"Important Actions", 2, 0x1E0},
        {"Copy", 8, 0x1A0},    {"All Actions", 1, 0x1F8},
        {"Delete", 7, 0x1D8},
    };
    // The order of the table matters: each row starts from the mask that the row before it left.
    for (const auto& choice : choices) {
        SCOPED_TRACE(choice.title);
        EXPECT_EQ(toolbar().actionEntries().value(choice.entry)->text(),
                  QString::fromLatin1(choice.title));
        chooseAction(choice.entry);
        EXPECT_EQ(log().filterState().actionFlags, choice.after);
        QList<bool> checks;
        // Bits 3 to 8 in rising order give the six values in the order of actionChecks().
        for (int bit = 3; bit <= 8; ++bit)
            checks << bool(choice.after & (1u << bit));
        EXPECT_EQ(actionChecks(), checks);
    }
}

TEST_F(MainToolbarFilter, TheStoredActionMaskChecksTheActionEntriesAtLaunch) {
    const struct {
        // Bit n belongs to entry n + 2. So 0x28, bits 3 and 5, checks Nothing and Delete, the
        // first and third places, and 0x1C0, bits 6 to 8, checks the last three.
        quint32 stored;
        QList<bool> checks;
    } cases[] = {
        {0xFFFFFFF8u, {true, true, true, true, true, true}},
        {0x28u, {true, false, true, false, false, false}},
        {0x1C0u, {false, false, false, true, true, true}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.stored);
        // The wider signed type keeps 0xFFFFFFF8 as the positive number 4294967288 in the
        // defaults.
        UserDefaults::standard().setValue(QStringLiteral("filtered actions"), qint64(c.stored));
        relaunch();
        EXPECT_EQ(actionChecks(), c.checks);
    }
}

TEST_F(MainToolbarFilter, TheLogEnablesAndRetitlesItsItemsByScriptPreviewAndSelection) {
    // Names the items that the checks below look up by identifier, and has to be in place before
    // the relaunch that builds the toolbar.
    UserDefaults::standard().setValue(QStringLiteral("Vorn Toolbar Identifier"),
                                      QStringList{item::kShowSuccess, item::kShowDoNothing,
                                                  item::kFullyExpand, item::kAction, item::kFilter,
                                                  item::kSearch});
    relaunch();
    showWindow();
    model::Script& script = firstScript();
    writeRun(script, day(1), model::kRunResultCompleted, {{QStringLiteral("a.txt"), kCopy}});

    scripts().clearSelection();
    validate();
    // Goes through the identifiers the toolbar itself reports, so each item it really holds is
    // checked.
    for (const QString& identifier : toolbar().itemIdentifiers())
        EXPECT_FALSE(toolbar().item(identifier)->isEnabled()) << identifier.toStdString();
    EXPECT_FALSE(toolbar().searchField()->isEnabled());
    EXPECT_FALSE(toolbar().filterControl()->isEnabled());
    EXPECT_FALSE(toolbar().actionButton()->isEnabled());

    showScript(script);
    validate();
    for (const QString& identifier :
         {item::kShowSuccess, item::kAction, item::kFilter, item::kSearch})
        EXPECT_TRUE(toolbar().item(identifier)->isEnabled()) << identifier.toStdString();
    EXPECT_TRUE(toolbar().searchField()->isEnabled());
    EXPECT_TRUE(toolbar().actionButton()->isEnabled());
    // Without a preview there are no "do nothings" to hide; without a selection nothing to unfold.
    EXPECT_FALSE(toolbar().item(item::kShowDoNothing)->isEnabled());
    EXPECT_FALSE(toolbar().item(item::kFullyExpand)->isEnabled());

    // A click on a run selects it, and the toolbar hears of it.
    ASSERT_EQ(rows().rowCount(), 1);
    const QRect run = outline().visualRect(rows().index(0, 0));
    // The rectangle is in viewport coordinates, so the click goes to the viewport. No validate()
    // follows: the change of selection alone has to enable the item.
    QTest::mouseClick(outline().viewport(), Qt::LeftButton, {}, run.center());
    ASSERT_TRUE(outline().selectionModel()->hasSelection());
    EXPECT_TRUE(toolbar().item(item::kFullyExpand)->isEnabled());

    // Show Success says what it shows, and the severity filter shows the same.
    QToolBar& bar = toolbar().toolbar();
    EXPECT_EQ(toolbar().item(item::kShowSuccess)->text(), QStringLiteral("Successes are Shown"));
    // The item is a QAction; the click needs the button that the tool bar made for it.
    QTest::mouseClick(bar.widgetForAction(toolbar().item(item::kShowSuccess)), Qt::LeftButton);
    EXPECT_FALSE(log().filterState().showSuccess);
    EXPECT_EQ(toolbar().item(item::kShowSuccess)->text(), QStringLiteral("Successes are Hidden"));
    EXPECT_EQ(segments(), (QList<bool>{false, true, true}));
    // The other direction: the severity control switches successes back on, and the item's label
    // has to follow.
    QTest::mouseClick(toolbar().filterControl()->segment(0), Qt::LeftButton);
    EXPECT_EQ(toolbar().item(item::kShowSuccess)->text(), QStringLiteral("Successes are Shown"));

    // Show Do-Nothing's label follows the Nothing entry of the action pull-down.
    EXPECT_EQ(toolbar().item(item::kShowDoNothing)->text(),
              QStringLiteral("'Do Nothings' are Shown"));
    chooseAction(5);
    EXPECT_EQ(toolbar().item(item::kShowDoNothing)->text(),
              QStringLiteral("'Do Nothings' are Hidden"));
}

TEST_F(MainToolbarFilter, AControlTakenAwayAndAddedBackIsMadeAfreshWiredAndShowsTheLogsFilter) {
    showWindow();
    select(firstScript());
    validate();
    // A QPointer turns null when its object is destroyed, so the check below proves that the field
    // was deleted and not just hidden.
    QPointer<QLineEdit> old = toolbar().searchField();
    ASSERT_NE(old, nullptr);
    const QSize size = old->size();
    toolbar().setItemShown(item::kSearch, false);
    EXPECT_EQ(toolbar().activeSearchItem(), nullptr);
    EXPECT_EQ(toolbar().searchField(), nullptr);
    EXPECT_TRUE(old.isNull());

    toolbar().setItemShown(item::kSearch, true);
    QLineEdit* fresh = toolbar().searchField();
    ASSERT_NE(fresh, nullptr);
    // The layout may need some turns of the event loop before the new field reaches the old one's
    // size.
    EXPECT_TRUE(QTest::qWaitFor([&] { return fresh->size() == size; }));
    EXPECT_TRUE(fresh->isEnabled());
    QTest::keyClicks(fresh, QStringLiteral("beach"));
    EXPECT_EQ(log().filter().searchString, QStringLiteral("beach"));

    // A control made again shows the filter as the log has it now, not as it was at launch.
    log().filteringChanged(false, true, false);
    // Both changes are made in the log, past the controls, so the controls built below can only
    // show them by reading the log. No action is left checked.
    log().actionChanged(3);
    toolbar().setItemShown(item::kFilter, false);
    toolbar().setItemShown(item::kAction, false);
    toolbar().setItemShown(item::kFilter, true);
    toolbar().setItemShown(item::kAction, true);
    EXPECT_EQ(segments(), (QList<bool>{false, true, false}));
    EXPECT_EQ(actionChecks(), QList<bool>(6, false));
    // Showing the right state is not enough: the click has to reach the log too, taking it from
    // false, true, false to true, true, false.
    QTest::mouseClick(toolbar().filterControl()->segment(0), Qt::LeftButton);
    EXPECT_EQ(logSeverities(), (QList<bool>{true, true, false}));
    chooseAction(1);
    EXPECT_EQ(log().filterState().actionFlags, 0x1F8);
}

// The toolbar with a script selected and a search under way, for review.
TEST_F(MainToolbarFilter, Screenshot) {
    firstScript().setName(QStringLiteral("Photos to backup disk"));
    window().resize(1040, 660);
    showWindow();
    showScript(firstScript());
    validate();
    QTest::keyClicks(toolbar().searchField(), QStringLiteral("beach"));
    // Successes are switched off, so that the picture shows both a selected and an unselected
    // segment.
    QTest::mouseClick(toolbar().filterControl()->segment(0), Qt::LeftButton);
    const QString folder = qEnvironmentVariable("VORN_BUILD_DIR") + QStringLiteral("/screenshots");
    ASSERT_TRUE(QDir().mkpath(folder));
    const QString path = folder + QStringLiteral("/main-toolbar.png");
    EXPECT_TRUE(toolbar().toolbar().grab().save(path)) << path.toStdString();
}
