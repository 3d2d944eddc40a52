/*
 * Drives the main window's menu and toolbar items through the fixture and checks their titles,
 * keys and enabled states. Each test calls launchWindow() first, since the items belong to the
 * delegate it starts, and selects the first script so that the script commands have something to
 * act on. Queue states are made by writing a number into the fixture's queue and calling
 * validate(), which brings the items up to date. The pane items are checked by triggering them and
 * reading the pane and the title afterwards, also over a second launch.
 */
#include "MainWindowTestSupport.h"

#include "app/base/CommandValidation.h"

#include "widgets/KQSplitSubview.h"

#include <QDockWidget>
#include <QKeySequence>
#include <QSet>
#include <QTest>

using namespace vorn;
using namespace vorn::test;

namespace {

using MainWindowItems = MainWindowFixture;

// Run and Preview share the cancel key: whichever of them cancels at the moment carries it, while
// the other keeps its own key.
const QKeySequence kRun(QStringLiteral("Ctrl+R"));
const QKeySequence kCancel(QStringLiteral("Ctrl+."));

} // namespace

TEST_F(MainWindowItems, RunAndPreviewAreRetitledAndDisabledByTheQueueStatus) {
    launchWindow();
    model::Script& script = firstScript();
    select(script);
    // The four items are looked up once and read again in each round, so a change of status has to
    // alter these same QAction objects and not replace them.
    QAction* run = menuItem(app::Command::Run);
    QAction* preview = menuItem(app::Command::Preview);
    QAction* runTool = toolbarItem(app::toolbarItem::kRun);
    QAction* previewTool = toolbarItem(app::toolbarItem::kPreview);
    // Taken before the loop sets a status, so this is the key Preview has to get back when it
    // stops cancelling.
    const QKeySequence previewKey = preview->shortcut();

    // One row for each queue status. Menu and toolbar are listed apart because they differ: at
    // status 3 the Run item reads "Cancel Run", its tool reads "Cancel", and both Preview items
    // keep their name but are disabled; at status 4 the Run menu item stays enabled while its tool
    // is off.
    const struct {
        int status;
        const char* runTitle;
        bool runCancels;
        bool previewEnabled;
        const char* previewTitle;
        bool previewCancels;
        const char* runLabel;
        bool runToolEnabled;
        const char* previewLabel;
        bool previewToolEnabled;
    } cases[] = {
        {0, "Run", false, true, "Preview", false, "Run", true, "Preview", true},
        {1, "Run", false, true, "Cancel Preview", true, "Run", true, "Cancel", true},
        {2, "Cancel Run", true, false, "Preview", false, "Cancel", true, "Preview", true},
        {3, "Cancel Run", true, false, "Preview", false, "Cancel", true, "Preview", false},
        {4, "Run", false, true, "Cancel Preview", true, "Run", false, "Cancel", true},
        {5, "Run", false, true, "Cancel Preview", true, "Run", true, "Cancel", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "status " << c.status);
        queue.statuses[script.uuid()] = c.status;
        validate();
        EXPECT_EQ(run->text(), QString::fromLatin1(c.runTitle));
        EXPECT_EQ(run->shortcut(), c.runCancels ? kCancel : kRun);
        EXPECT_TRUE(run->isEnabled());
        EXPECT_EQ(preview->text(), QString::fromLatin1(c.previewTitle));
        EXPECT_EQ(preview->shortcut(), c.previewCancels ? kCancel : previewKey);
        EXPECT_EQ(preview->isEnabled(), c.previewEnabled);
        EXPECT_EQ(runTool->text(), QString::fromLatin1(c.runLabel));
        EXPECT_EQ(runTool->isEnabled(), c.runToolEnabled);
        EXPECT_EQ(previewTool->text(), QString::fromLatin1(c.previewLabel));
        EXPECT_EQ(previewTool->isEnabled(), c.previewToolEnabled);

        // A retitled item cancels; the same item runs again once the status is back at 0.
        queue.calls.clear();
        // No row sets both flags, so a single cancel call is expected. At status 0 neither item is
        // triggered, as that would ask for a run or a preview instead.
        if (c.runCancels) run->trigger();
        if (c.previewCancels) preview->trigger();
        if (c.runCancels || c.previewCancels) {
            EXPECT_EQ(queue.calls, QStringList{QStringLiteral("cancel ") + script.uuid()});
        }
        queue.statuses[script.uuid()] = 0;
        validate();
        EXPECT_EQ(run->text(), QStringLiteral("Run"));
        EXPECT_EQ(run->shortcut(), kRun);
        EXPECT_EQ(preview->text(), QStringLiteral("Preview"));
        EXPECT_EQ(preview->shortcut(), previewKey);
    }

    // Without a script the run commands are off, New is not.
    scripts().clearSelection();
    validate();
    EXPECT_FALSE(run->isEnabled());
    EXPECT_FALSE(preview->isEnabled());
    EXPECT_FALSE(menuItem(app::Command::Duplicate)->isEnabled());
    EXPECT_FALSE(runTool->isEnabled());
    EXPECT_TRUE(menuItem(app::Command::NewScript)->isEnabled());
    EXPECT_TRUE(toolbarItem(app::toolbarItem::kNew)->isEnabled());
}

TEST_F(MainWindowItems, NoTwoCommandsShareAKeyAndTheRunCommandsTakeNoStandardOne) {
    launchWindow();
    select(firstScript());
    validate();
    QSet<QKeySequence> seen;
    for (QAction* item : delegate->commands()->menuItems()) {
        // Items without a key are passed over; otherwise the second of them would count as a
        // duplicate of the empty sequence.
        if (item->shortcut().isEmpty()) continue;
        EXPECT_FALSE(seen.contains(item->shortcut()))
            << item->shortcut().toString().toStdString() << " twice";
        seen.insert(item->shortcut());
    }
    EXPECT_EQ(menuItem(app::Command::NewScript)->shortcut(), QKeySequence(QKeySequence::New));
    EXPECT_EQ(menuItem(app::Command::Undo)->shortcut(), QKeySequence(QKeySequence::Undo));
    // Quitting keeps Ctrl+Q where the key scheme names no key for it (as the test platform's).
    EXPECT_EQ(menuItem(app::Command::Quit)->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_Q));

    // The cancel key is added by hand because neither item carries it while the script is idle.
    const QKeySequence runKeys[] = {menuItem(app::Command::Run)->shortcut(),
                                    menuItem(app::Command::Preview)->shortcut(), kCancel};
    // Walks the StandardKey values by number, from the one after UnknownKey up to and including
    // Cancel. A standard key without a binding on this platform gives an empty list and so passes.
    for (int standard = QKeySequence::UnknownKey + 1; standard <= QKeySequence::Cancel;
         ++standard) {
        const QList<QKeySequence> bindings =
            QKeySequence::keyBindings(QKeySequence::StandardKey(standard));
        for (const QKeySequence& key : runKeys)
            EXPECT_FALSE(bindings.contains(key))
                << key.toString().toStdString() << " is standard key " << standard;
    }
    // keyBindings() answers only for the platform the test runs on, so Ctrl+Y, the redo key on
    // some others, is ruled out by name.
    EXPECT_NE(menuItem(app::Command::Preview)->shortcut(), QKeySequence(QStringLiteral("Ctrl+Y")));
}

TEST_F(MainWindowItems, TheSettingsAndInspectorItemsFollowTheirPanes) {
    launchWindow();
    select(firstScript());
    QAction* settings = menuItem(app::Command::ShowHideSettings);
    QAction* inspector = menuItem(app::Command::ShowInspector);
    validate();
    EXPECT_EQ(settings->text(), QStringLiteral("Hide Settings"));
    EXPECT_EQ(inspector->text(), QStringLiteral("Hide Inspector")) << "shown by default";

    settings->trigger();
    // Collapsing counts as hidden already.
    EXPECT_EQ(window().settingsSubview().status(), widgets::KQSplitSubview::Collapsing);
    // No validate() comes between the trigger and this check: the title has to follow the pane by
    // itself, before the animation is over.
    EXPECT_EQ(settings->text(), QStringLiteral("Show Settings"));
    EXPECT_TRUE(QTest::qWaitFor([&] { return window().settingsSubview().isCollapsed(); }, 30000));
    inspector->trigger();
    EXPECT_TRUE(window().inspectorPanel().isHidden());
    EXPECT_EQ(inspector->text(), QStringLiteral("Show Inspector"));

    // The next launch finds them as they were left.
    ASSERT_EQ(delegate->applicationShouldTerminate(), app::VornStdAppDelegate::TerminateReply::Now);
    quitDelegate();
    launchWindow();
    EXPECT_TRUE(window().settingsSubview().isCollapsed());
    EXPECT_TRUE(window().inspectorPanel().isHidden());
    select(firstScript());
    // Looked up again, because settings and inspector point to items of the launch that has ended.
    menuItem(app::Command::ShowHideSettings)->trigger();
    // Waits for the animation as well as for the pane to open; animating() is asked of the class,
    // not of this one pane.
    EXPECT_TRUE(QTest::qWaitFor(
        [&] {
            return !window().settingsSubview().isCollapsed() &&
                   !widgets::KQSplitSubview::animating();
        },
        30000));
    EXPECT_EQ(menuItem(app::Command::ShowHideSettings)->text(), QStringLiteral("Hide Settings"));
}
