/*
 * Drives the pro settings pane with simulated clicks, keys and drags, then checks the script model
 * and the widgets against each other. A test adds a script, shows or selects it, acts on the pane
 * and compares the roots, the table rows and the wells. Animations are run to their end before
 * collapsed state or widths are read. The list of forgotten monitor data is drained by reading it,
 * so a test reads it once before the action it wants to measure. The account list is also tested
 * directly, with files written to the test's folder.
 */
#include "ProSettingsTestSupport.h"

#include "core/auth/AuthFile.h"
#include "core/model/Settings.h"
#include "editor/roots/ProRootTableView.h"
#include "editor/settings/RunAsUsers.h"
#include "support/Screenshots.h"
#include "widgets/KQSplitView.h"

#include <QApplication>
#include <QComboBox>
#include <QContextMenuEvent>
#include <QMenu>
#include <QFile>
#include <QTest>

#include <atomic>
#include <future>
#include <memory>

#include <gtest/gtest.h>

#include <unistd.h>

using namespace vorn;
using namespace vorn::test;

namespace {

using ProSettingsPane = ProSettingsFixture;

// The ASSERT returns from this helper alone, so a caller goes on after a failed open with the
// failure recorded. The file is flushed and closed when the QFile leaves scope, so the text is on
// disk before the caller has it parsed.
void writeFile(const QString& path, const QByteArray& text) {
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(text);
}

} // namespace

TEST_F(ProSettingsPane, ShowsTheArchiveRulesTabAndGivesAScriptWithoutArchiveAnEmptyOne) {
    model::RunScript* script =
        addProScript(QStringLiteral("Pro"), {"/srv/a", "/srv/b"}, false);
    // Fixes the starting point: the archive found after show() was therefore made by showing the
    // script, not by adding it.
    ASSERT_EQ(script->archive(), nullptr);
    show(*script);
    EXPECT_EQ(view().shownTabs(), (QStringList{"Folders", "Settings", "Archive", "Archive Rules",
                                               "Before & After", "Rules", "Safeguards"}));
    ASSERT_NE(script->archive(), nullptr);
    EXPECT_EQ(script->archive()->entityName(), "Root");
    EXPECT_EQ(view().dropArchive().representedRoot(), script->archive());
    finishAnimations();
    EXPECT_TRUE(pro().sourcePaneCollapsed());
    EXPECT_EQ(rows().headerData(1, Qt::Horizontal, Qt::DisplayRole).toString(), "Locations");
}

TEST_F(ProSettingsPane, SwitchingDirectionAddsOrRemovesTheMasterRootAndForgetsMonitorData) {
    model::RunScript* script =
        addProScript(QStringLiteral("Pro"), {"/srv/a", "/srv/b"}, false);
    show(*script);
    // The result is dropped on purpose: it empties the list, so the next read holds only what the
    // click on the direction causes.
    newlyForgotten();

    click(view().backupCell());
    model::Root* master = script->masterRoot();
    ASSERT_NE(master, nullptr);
    // The star marks the master root. It joins behind the two existing roots, with no path yet,
    // and the table leaves it out, so its rows keep the numbers 1 and 2.
    EXPECT_EQ(rootsInOrder(*script), (QStringList{"/srv/a", "/srv/b", "*(unset)"}));
    EXPECT_TRUE(ordersDense(*script));
    EXPECT_EQ(rowTexts(), (QStringList{"1 /srv/a", "2 /srv/b"}));
    finishAnimations();
    EXPECT_FALSE(pro().sourcePaneCollapsed());
    EXPECT_EQ(pro().srcDrop().representedRoot(), master);
    EXPECT_EQ(rows().headerData(1, Qt::Horizontal, Qt::DisplayRole).toString(), "Destinations");
    // The single entry has to match the leaf UUIDs as they stand after the switch, so it is
    // computed here and not before the click.
    EXPECT_EQ(newlyForgotten(), QStringList{leafUUIDs(*script)});

    // Clicking the selected direction again changes nothing.
    click(view().backupCell());
    // Two destinations and one master; a second master from the repeated click would make four.
    EXPECT_EQ(script->rootsArray().size(), 3);

    const QString before = leafUUIDs(*script);
    click(view().synchronizeCell());
    EXPECT_EQ(script->masterRoot(), nullptr);
    // Reads the root through the pointer taken earlier, so the object has to outlive its removal
    // from the script.
    EXPECT_TRUE(master->isDeleted());
    EXPECT_EQ(rootsInOrder(*script), (QStringList{"/srv/a", "/srv/b"}));
    EXPECT_TRUE(ordersDense(*script));
    finishAnimations();
    EXPECT_TRUE(pro().sourcePaneCollapsed());
    EXPECT_EQ(newlyForgotten(), QStringList{leafUUIDs(*script)});
    EXPECT_NE(before, leafUUIDs(*script));
}

TEST_F(ProSettingsPane, AddsRootsLastAndDeletingTheFirstRowLeavesTheWellEmpty) {
    model::RunScript* script =
        addProScript(QStringLiteral("Pro"), {"/srv/src", "/srv/a"}, true);
    show(*script);
    // The first path became the master root, so /srv/a, second among the script's roots, is row 0
    // and carries the number 1.
    EXPECT_EQ(rowTexts(), QStringList{"1 /srv/a"});

    QTest::mouseClick(&pro().addRootButton(), Qt::LeftButton);
    EXPECT_EQ(rowTexts().size(), 2);
    // The new root goes to the end and is selected at once, which fills the well: row index 1
    // gives the title "Dest. 2".
    EXPECT_EQ(selectedRows(), QList<int>{1});
    EXPECT_TRUE(ordersDense(*script));
    EXPECT_EQ(pro().destRootDrop().representedRoot(), rows().rootForRow(1));
    EXPECT_EQ(pro().destRootDrop().name(), "Dest. 2");
    EXPECT_TRUE(pro().destRootDrop().isEnabled());

    pro().rootsTable().selectRow(0);
    pro().rootsTable().setFocus();
    QTest::keyClick(&pro().rootsTable(), Qt::Key_Delete);
    // Of master, /srv/a and the new root, the middle one is gone. The selection doesn't pass to
    // the row that moves up, so a second Delete can't remove it by accident.
    EXPECT_EQ(rootsInOrder(*script), (QStringList{"*/srv/src", "(unset)"}));
    EXPECT_TRUE(ordersDense(*script));
    EXPECT_TRUE(selectedRows().isEmpty());
    EXPECT_EQ(pro().destRootDrop().representedRoot(), nullptr);
    EXPECT_FALSE(pro().destRootDrop().isEnabled());
    EXPECT_TRUE(pro().destRootDrop().promptsWhenUnset());
    EXPECT_FALSE(pro().removeRootButton().isEnabled());

    // The context menu selects the row under the pointer; Delete needs one.
    editor::ProRootTableView& table = pro().rootsTable();
    // The event is sent synchronously and the menu's state read straight after, so the menu has to
    // open without blocking. It is closed before returning, or the popup would still be open for
    // the next input.
    auto openMenuAt = [&](const QPoint& point) {
        QContextMenuEvent event(QContextMenuEvent::Mouse, point, table.viewport()->mapToGlobal(point));
        QApplication::sendEvent(table.viewport(), &event);
        QMenu& menu = table.scriptMenu();
        const bool deletes = menu.actions().at(1)->isEnabled();
        menu.close();
        return deletes;
    };
    // Four pixels above the viewport's bottom lies below the one remaining row, so no row is hit
    // and Delete stays disabled.
    EXPECT_FALSE(openMenuAt(QPoint(10, table.viewport()->height() - 4)));
    EXPECT_TRUE(openMenuAt(table.visualRect(rows().index(0, 1)).center()));
    EXPECT_EQ(selectedRows(), QList<int>{0});

    // Shift+Delete is no delete.
    pro().rootsTable().selectRow(0);
    QTest::keyClick(&pro().rootsTable(), Qt::Key_Delete, Qt::ShiftModifier);
    EXPECT_EQ(script->rootsArray().size(), 2);
}

TEST_F(ProSettingsPane, TheUserMenuListsRootTheLoginUsersAndTheStoredUser) {
    const QString passwd = dir.filePath(QStringLiteral("passwd"));
    const QString loginDefs = dir.filePath(QStringLiteral("login.defs"));
    // The lines try the filter from different sides: zoe sits exactly on the minimum of 1500, low
    // falls below it but above the default of 1000, svc is in range but has /bin/false as its
    // shell, and the last line has no fields at all.
    writeFile(passwd, "root:x:0:0:root:/root:/bin/bash\n"
                      "daemon:x:1:1:daemon:/usr/sbin:/usr/sbin/nologin\n"
                      "zoe:x:1500:1500::/home/zoe:/bin/zsh\n"
                      "Adam:x:1501:1501::/home/adam:/bin/bash\n"
                      "svc:x:1502:1502::/srv:/bin/false\n"
                      "low:x:1200:1200::/home/low:/bin/bash\n"
                      "broken line\n");
    writeFile(loginDefs, "# comment\nUID_MIN\t\t 1500\nUID_MAX 60000\n");

    auto names = [](const QList<editor::RunAsUser>& users) {
        QStringList list;
        for (const editor::RunAsUser& user : users)
            list << user.name + QLatin1Char('=') + QString::number(user.uid);
        return list;
    };
    const qint64 me = 1500;
    // A stored uid without an entry is listed under its number, so the script's setting stays
    // visible. zoe, also passed as the current user, appears only once.
    EXPECT_EQ(names(editor::runAsUsers(passwd, loginDefs, 987654, me)),
              (QStringList{"root=0", "987654=987654", "Adam=1501", "zoe=1500"}));
    EXPECT_EQ(editor::loginUidMinimum(dir.filePath(QStringLiteral("missing"))), 1000);
    // Without login.defs the minimum drops to 1000, which lets low (1200) in. The stored uid 0
    // adds no second root. The order after root goes by name, neither by uid nor by place in the
    // file.
    EXPECT_EQ(names(editor::runAsUsers(passwd, dir.filePath(QStringLiteral("missing")), 0, me)),
              (QStringList{"root=0", "Adam=1501", "low=1200", "zoe=1500"}));

    // The pane's menu offers the stored user and sets the chosen one, given the right.
    model::RunScript* script = addProScript(QStringLiteral("Pro"), {"/srv/a"}, false);
    script->settings()->setValue(u"runAsUser", qint64(987654));
    show(*script);
    QComboBox& menu = pro().runAsUserMenu();
    EXPECT_EQ(menu.itemText(0), "root");
    EXPECT_EQ(menu.currentData().toLongLong(), 987654);
    EXPECT_GE(menu.findData(qint64(::getuid())), 0);

    newlyForgotten();
    menu.setFocus();
    // Home moves the combo box to its first entry, root. Without the right, the choice is refused
    // with an alert, and both the menu and the stored value stay at 987654.
    QTest::keyClick(&menu, Qt::Key_Home);
    EXPECT_EQ(alerts.titles(), QStringList{"You are not authorized to run scripts as other users"});
    EXPECT_EQ(menu.currentData().toLongLong(), 987654);
    EXPECT_EQ(script->settings()->value(u"runAsUser").toLongLong(), 987654);
    // The grant names no script, so it isn't confined to this one; the test's last statement
    // withdraws it again.
    ASSERT_TRUE(auth::setAllUsersHaveAuth(true).ok());
    menu.setFocus();
    QTest::keyClick(&menu, Qt::Key_Home);
    EXPECT_EQ(script->settings()->value(u"runAsUser").toLongLong(), 0);
    EXPECT_EQ(newlyForgotten().size(), 2);
    (void)auth::setAllUsersHaveAuth(false);
}

// An account the password file doesn't list is asked of the account services, which may be a
// directory on the network that stopped answering: the menu shows the uid meanwhile, and the
// name once it comes. A directory that found no account is asked again at a later switch.
TEST_F(ProSettingsPane, AnAccountsNameIsAskedOffTheWindowsThreadAndComesIntoTheMenu) {
    model::RunScript* script = addProScript(QStringLiteral("Pro"), {"/srv/a"}, false);
    script->settings()->setValue(u"runAsUser", qint64(4242));
    select(*script);
    // Holds the lookup back until set_value(). If the pane asked on the window's thread, building
    // or updating it would wait here forever, so reaching the checks below already shows the
    // lookup runs elsewhere.
    std::promise<void> answer;
    std::shared_future<void> answered = answer.get_future().share();
    // Shared ownership lets the callback be copied and keeps the counter alive for a lookup still
    // running on another thread.
    auto asked = std::make_shared<std::atomic<int>>(0);
    editor::UserDatabase users;
    users.passwdPath = dir.filePath(QStringLiteral("missing"));
    users.accountName = [answered, asked](qint64 uid) -> std::optional<QString> {
        // Only asks for 4242 are counted, since && skips the increment for other uids. The first
        // ask makes the count 1 and finds nothing; the second makes it 2 and returns "zed".
        answered.wait();
        // The directory knows the account from its second ask on.
        if (uid == 4242 && ++*asked > 1) return QStringLiteral("zed");
        return std::nullopt;
    };
    editor::ProSettingsView pane(*delegate, users);
    pane.updateSettingsForNewSelection();
    QComboBox& menu = pane.runAsUserMenu();
    EXPECT_EQ(menu.itemText(menu.findData(qint64(4242))), QStringLiteral("4242"));
    EXPECT_EQ(menu.currentData().toLongLong(), 4242);

    answer.set_value();
    ASSERT_TRUE(QTest::qWaitFor([&] { return *asked == 1; }));
    EXPECT_EQ(menu.itemText(menu.findData(qint64(4242))), QStringLiteral("4242"));
    // Switches to the script bring the name once its first answer is old enough.
    EXPECT_TRUE(QTest::qWaitFor(
        [&] {
            // Repeated on each poll, while the wait also runs the event loop. An ask comes again
            // only once the empty answer has aged, hence a limit of twenty such periods.
            pane.updateSettingsForNewSelection();
            return menu.findText(QStringLiteral("zed")) >= 0;
        },
        20 * int(editor::ProSettingsView::kAccountNamesFreshMs)));
    // Exactly two, however many switches the polling made: those in between must not have started
    // lookups of their own.
    EXPECT_EQ(*asked, 2);
    EXPECT_EQ(menu.itemData(menu.findText(QStringLiteral("zed"))).toLongLong(), 4242);
    EXPECT_EQ(menu.currentData().toLongLong(), 4242);
    EXPECT_EQ(menu.itemText(0), QStringLiteral("root"));
}

TEST_F(ProSettingsPane, TheSourcesDividerDragsAndComesBackAtLaunchWhereTheDirectionShowsIt) {
    model::RunScript* backup =
        addProScript(QStringLiteral("Backup"), {"/home", "/srv/backup-a"}, true);
    addProScript(QStringLiteral("Mirror"), {"/srv/a", "/srv/b"}, false);
    // Finds the script by name at each call, because relaunch() comes between the calls and
    // pointers taken before it are not used afterwards.
    const auto showNamed = [this](const QString& name) {
        for (model::Script* script : scripts().arrangedObjects())
            if (script->name() == name) show(*script);
        finishAnimations();
        QTest::qWait(20);
    };
    // Fetches the split view anew each time for the same reason; position 1 in it is the source
    // side.
    const auto split = [this]() -> widgets::KQSplitView& { return pro().rootOptionsSplit(); };
    const auto sourceWidth = [&] { return split().subviewAtPosition(1)->width(); };
    show(*backup);
    finishAnimations();
    QTest::qWait(20);
    const QPoint divider = split().dividerRect(0).center();
    // The divider may have a child widget over it that sets the cursor; with none there, the split
    // view's own cursor counts.
    QWidget* zone = split().childAt(divider);
    EXPECT_EQ((zone ? zone : &split())->cursor().shape(), Qt::SplitHCursor);

    // Dragged to the right, the roots table takes what the source well gives up.
    const int before = sourceWidth();
    QTest::mousePress(&split(), Qt::LeftButton, {}, divider);
    QTest::mouseMove(&split(), divider + QPoint(10, 0));
    QTest::mouseMove(&split(), divider + QPoint(20, 0));
    // Released where the last move ended, so the drag is 20 pixels in all: a source 300 wide would
    // end at 280.
    QTest::mouseRelease(&split(), Qt::LeftButton, {}, divider + QPoint(20, 0));
    const int dragged = sourceWidth();
    // An ASSERT, because the checks after both relaunches compare with this width and would mean
    // little if the drag had failed.
    ASSERT_EQ(dragged, before - 20);

    // A synchronisation has no source, whatever the layout kept last.
    relaunch();
    showNamed(QStringLiteral("Mirror"));
    EXPECT_TRUE(pro().sourcePaneCollapsed());
    showNamed(QStringLiteral("Backup"));
    EXPECT_FALSE(pro().sourcePaneCollapsed());
    EXPECT_EQ(sourceWidth(), dragged);

    // Kept collapsed by a synchronisation shown last, the backup's source comes back as it was.
    showNamed(QStringLiteral("Mirror"));
    relaunch();
    showNamed(QStringLiteral("Backup"));
    EXPECT_FALSE(pro().sourcePaneCollapsed());
    EXPECT_EQ(sourceWidth(), dragged);
    EXPECT_TRUE(saveLightAndDarkScreenshots(view(), QStringLiteral("pro-settings-restored")));
}

TEST_F(ProSettingsPane, Screenshot) {
    model::RunScript* script = addProScript(
        QStringLiteral("Pro"), {"/home", "/srv/backup-a", "/srv/backup-b"}, true);
    show(*script);
    // With /home as the master, row 1 is /srv/backup-b, so the picture shows a filled destination
    // well beside the source.
    pro().rootsTable().selectRow(1);
    finishAnimations();
    QTest::qWait(20);
    screenshot(view(), QStringLiteral("pro-settings.png"));
}
