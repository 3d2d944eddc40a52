/*
 * Tests the settings pane for two-root scripts and batches: its tabs, its wells, its switches and
 * the batch's table of members. Each test makes scripts through the fixture, shows them, works the
 * controls and then compares what the pane displays with what the script holds. Changes made in
 * the model alone are checked right after the click, while those that first ask the daemon over
 * the bus are waited for with a time limit. Leave to run scripts as another user lives outside the
 * fixture's store, so it has to be withdrawn at the end of a test.
 */
#include "SettingsTestSupport.h"

#include "app/base/LoginName.h"
#include "app/roots/NamedImages.h"
#include "core/auth/AuthFile.h"
#include "core/model/Settings.h"
#include "editor/roots/RootDropView2.h"
#include "editor/scripts/BatchMembersView.h"
#include "support/LogCapture.h"
#include "support/Screenshots.h"
#include "support/StoppedProcess.h"
#include "support/TestEnvironment.h"

#include <QApplication>
#include <QLabel>
#include <QSignalSpy>
#include <QTabWidget>
#include <QTableView>
#include <QTest>

#include <gtest/gtest.h>

#include <unistd.h>

using namespace vorn;
using namespace vorn::test;

namespace {

// The plain pane of two-root scripts, with the editor's root wells.
class SettingsView : public SettingsFixture {
protected:
    // Keeps the base fixture's scripts pane and replaces the settings factory, so that the pane is
    // exactly editor::SettingsView and its wells are RootDropView2. The editor:: prefix is needed,
    // as the fixture here bears the same name.
    app::ApplicationParts parts() override {
        app::ApplicationParts parts = SettingsFixture::parts();
        parts.panes.settings = [](app::AppShell& shell) -> std::unique_ptr<app::SettingsPane> {
            return std::make_unique<editor::SettingsView>(
                shell, [](app::AppShell& shell, QWidget* parent) {
                    return new editor::RootDropView2(shell, parent);
                });
        };
        return parts;
    }
    // Runs after a failed ASSERT as well, so leave given to all users never reaches the next test.
    // It is withdrawn before the base takes the window down.
    void TearDown() override {
        (void)auth::setAllUsersHaveAuth(false);
        SettingsFixture::TearDown();
    }
};

const QStringList kRunScriptTabs = {"Folders", "Settings", "Archive", "Before & After",
                                    "Rules",   "Safeguards"};

} // namespace

TEST_F(SettingsView, ShowsTheTabsAndWellsOfEachKindOfScript) {
    model::RunScript* sync = addRunScript(QStringLiteral("Sync"), {"PathRoot", "PathRoot"});
    model::RunScript* backup = addRunScript(QStringLiteral("Backup"), {"PathRoot", "PathRoot"});
    // A master root is what makes a script a backup; without one, as in Sync, the pane reads as a
    // synchronization.
    backup->setToOne(u"masterRoot", rootOfOrder(*backup, 0));
    model::BatchScript* batch = addBatchScript(QStringLiteral("Batch"));
    batch->addToMany(u"scripts", sync);

    // Sync comes twice: the second time it follows a backup and a batch, which shows that well
    // names, list permission and tabs are set anew for each selection and not left over from the
    // script before.
    const struct {
        model::Script* script;
        QStringList tabs;
        QString directed;
    } cases[] = {
        {sync, kRunScriptTabs, "Synchronization"},
        {backup, kRunScriptTabs, "Backup"},
        {batch, {"Scripts", "Before & After"}, QString()},
        {sync, kRunScriptTabs, "Synchronization"},
    };
    for (const auto& c : cases) {
        show(*c.script);
        SCOPED_TRACE(c.script->name().toStdString());
        EXPECT_EQ(view().shownTabs(), c.tabs);
        EXPECT_EQ(view().currentTab(), c.tabs.first());
        auto* run = dynamic_cast<model::RunScript*>(c.script);
        // A batch has no roots, so the direction and the wells are compared for run scripts only.
        if (!run) continue;
        const bool isBackup = c.directed == QLatin1String("Backup");
        EXPECT_EQ(view().directedPage(), c.directed);
        EXPECT_EQ(view().backupCell().isChecked(), isBackup);
        EXPECT_EQ(view().dropA().name(), isBackup ? "Source" : "Folder A");
        EXPECT_EQ(view().dropB().name(), isBackup ? "Dest." : "Folder B");
        // Only the source of a backup may be a list; a synchronization accepts one on neither
        // side.
        EXPECT_EQ(view().dropA().allowsListRoots(), isBackup);
        EXPECT_FALSE(view().dropB().allowsListRoots());
        EXPECT_EQ(view().dropA().representedRoot(), rootOfOrder(*run, 0));
        EXPECT_EQ(view().dropB().representedRoot(), rootOfOrder(*run, 1));
        EXPECT_TRUE(view().dropA().isEnabled());
        // Archiving is off: the archive well waits for it.
        EXPECT_FALSE(view().dropArchive().isEnabled());
    }
}

TEST_F(SettingsView, OpensAScriptFirstSeenOnTheFirstTabAndAScriptSeenBeforeOnItsLastTab) {
    model::RunScript* first = addRunScript(QStringLiteral("First"), {"PathRoot", "PathRoot"});
    model::RunScript* second = addRunScript(QStringLiteral("Second"), {"PathRoot", "PathRoot"});
    model::BatchScript* batch = addBatchScript(QStringLiteral("Batch"));

    show(*first);
    // Tab 4, counted from zero, is Rules. This one is chosen with the mouse, the later ones by
    // index, and both ways must be remembered.
    QTest::mouseClick(view().settingsTabs().tabBar(), Qt::LeftButton, Qt::NoModifier,
                      view().settingsTabs().tabBar()->tabRect(4).center());
    EXPECT_EQ(view().currentTab(), "Rules");
    show(*second);
    EXPECT_EQ(view().currentTab(), "Folders");
    view().settingsTabs().setCurrentIndex(2);
    show(*batch);
    EXPECT_EQ(view().currentTab(), "Scripts");
    // Three scripts now have three different last tabs: 4, 2 and 1. A single remembered index
    // could not satisfy the checks below, least of all for the batch, which has just two tabs.
    view().settingsTabs().setCurrentIndex(1);
    show(*first);
    EXPECT_EQ(view().currentTab(), "Rules");
    show(*second);
    EXPECT_EQ(view().currentTab(), "Archive");
    show(*batch);
    EXPECT_EQ(view().currentTab(), "Before & After");
}

TEST_F(SettingsView, ChangesThatMakeMonitorDataUselessAskTheDaemonToForgetTheLeafRoots) {
    // Turning "run as root" back on needs this leave; without it the click would end in an alert
    // and change nothing.
    ASSERT_TRUE(auth::setAllUsersHaveAuth(true).ok());
    model::RunScript* script = addRunScript(QStringLiteral("Sync"), {"PathRoot", "ItemizedRoot"});
    model::Root* list = rootOfOrder(*script, 1);
    for (const char* path : {"/srv/a", "/srv/b"}) {
        model::Root* member = folderRoot(QString::fromLatin1(path));
        // Members hang on the list and not on the script, so they are reached only through the
        // list's leaf roots.
        member->setToOne(u"containedByRoot", list);
    }
    // A second script with a root of its own: its uuid must not turn up in any request.
    addRunScript(QStringLiteral("Other"), {"PathRoot"});
    show(*script);
    const QString leaves = leafUUIDs(*script);
    // Two commas mean three leaves: the folder root and the list's two members. The list itself is
    // not a leaf.
    ASSERT_EQ(leaves.count(QLatin1Char(',')), 2);

    // The order matters, as each pair switches something and then back, so every case starts from
    // the state the one before it left. The set of leaf roots stays the same throughout, which is
    // why it is computed once.
    const struct {
        const char* change;
        QAbstractButton* button;
        bool forgets;
    } cases[] = {
        {"to backup", &view().backupCell(), true},
        {"to synchronization", &view().synchronizeCell(), true},
        {"run as root off", &view().runAsRoot(), true},
        {"run as root on", &view().runAsRoot(), true},
        {"Stillpass on", &view().stillpassSwitch(), true},
        {"Stillpass off", &view().stillpassSwitch(), true},
        {"archiving on", &view().archivingSwitch(), false},
        {"archiving off", &view().archivingSwitch(), false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.change);
        click(*c.button);
        QStringList forgotten = newlyForgotten();
        // Turning Stillpass on waits for the bus to tell whether the daemon runs.
        if (c.forgets && forgotten.isEmpty())
            (void)QTest::qWaitFor([&] { return !(forgotten = newlyForgotten()).isEmpty(); }, 5000);
        // Exactly one request with all three uuids is expected, neither one per root nor a
        // repeated one. Archiving must cause none.
        EXPECT_EQ(forgotten, c.forgets ? QStringList{leaves} : QStringList{});
    }
}

TEST_F(SettingsView, SwitchesDirectionAndRunningAsRootInTheScript) {
    model::RunScript* script = addRunScript(QStringLiteral("Sync"), {"PathRoot", "PathRoot"});
    model::RunScript* empty = addRunScript(QStringLiteral("Empty"), {});
    show(*script);

    click(view().backupCell());
    // Switching to a backup makes the root of order 0 the master; switching back clears it again.
    EXPECT_EQ(script->masterRoot(), rootOfOrder(*script, 0));
    EXPECT_EQ(view().directedPage(), "Backup");
    click(view().synchronizeCell());
    EXPECT_EQ(script->masterRoot(), nullptr);
    EXPECT_EQ(view().dropA().name(), "Folder A");

    // Without a first root there is no master root, but the wells still read as a backup's.
    show(*empty);
    click(view().backupCell());
    EXPECT_EQ(empty->masterRoot(), nullptr);
    EXPECT_EQ(view().dropA().name(), "Source");
    EXPECT_EQ(view().dropB().name(), "Dest.");

    // Running as root needs the administrator's leave; off, the script runs as this user.
    script->settings()->setValue(u"runAsUser", qint64(4242));
    show(*script);
    EXPECT_FALSE(view().runAsRoot().isChecked());
    click(view().runAsRoot());
    ASSERT_EQ(alerts.titles(),
              QStringList{"You are not authorized to run scripts as other users"});
    // The refused click has to put the switch back as well as leave the stored user alone.
    EXPECT_FALSE(view().runAsRoot().isChecked());
    EXPECT_EQ(script->settings()->value(u"runAsUser").toLongLong(), 4242);
    // The leave is given to this user by name, or to every user.
    ASSERT_TRUE(auth::setUserHasAuth(app::loginName(), true).ok());
    click(view().runAsRoot());
    EXPECT_EQ(script->settings()->value(u"runAsUser").toLongLong(), 0);
    click(view().runAsRoot());
    // Turning it off stores the current effective user, not the 4242 that was there before root.
    EXPECT_EQ(script->settings()->value(u"runAsUser").toLongLong(), qint64(::geteuid()));
    // The leave by name is withdrawn first, so that the next click can succeed only through the
    // leave for every user.
    ASSERT_TRUE(auth::setUserHasAuth(app::loginName(), false).ok());
    ASSERT_TRUE(auth::setAllUsersHaveAuth(true).ok());
    click(view().runAsRoot());
    EXPECT_EQ(script->settings()->value(u"runAsUser").toLongLong(), 0);
    // Still the one alert from the refused click: the permitted ones asked nothing.
    EXPECT_EQ(alerts.shown.size(), 1u);
}

TEST_F(SettingsView, SwitchingABackupOfAListToSynchronizationAsksAndCancelKeepsTheBackup) {
    model::RunScript* script = addRunScript(QStringLiteral("List"), {"ItemizedRoot", "PathRoot"});
    model::Root* list = rootOfOrder(*script, 0);
    // The list gets a member, so the switch to synchronization would lose something.
    folderRoot(QStringLiteral("/srv/a"))->setToOne(u"containedByRoot", list);
    script->setToOne(u"masterRoot", list);
    show(*script);
    const QString question = QStringLiteral(
        "Itemized lists are not supported in synchronize mode. Pressing OK will reset Folder A.");

    // The answers are used in turn: Cancel for the first click, OK for the second.
    alerts.answer({QStringLiteral("Cancel"), QStringLiteral("OK")});
    click(view().synchronizeCell());
    ASSERT_EQ(alerts.shown.size(), 1u);
    EXPECT_EQ(alerts.shown.back().text, question);
    // Gives the event loop a turn, in case the buttons are set back only after the click has been
    // handled.
    QTest::qWait(0);
    QCoreApplication::processEvents();
    EXPECT_TRUE(view().backupCell().isChecked());
    // After Cancel the list must be the same object, still both the master and the first root.
    EXPECT_EQ(script->masterRoot(), list);
    EXPECT_EQ(rootOfOrder(*script, 0), list);

    click(view().synchronizeCell());
    ASSERT_EQ(alerts.shown.size(), 2u);
    model::Root* replaced = rootOfOrder(*script, 0);
    ASSERT_NE(replaced, nullptr);
    // OK puts a plain Root in the list's place at order 0. The script still has two roots, so the
    // list was replaced and not merely joined by another.
    EXPECT_EQ(replaced->entityName(), "Root");
    EXPECT_EQ(script->masterRoot(), nullptr);
    EXPECT_EQ(script->rootsArray().size(), 2);
    EXPECT_EQ(view().dropA().representedRoot(), replaced);
    EXPECT_EQ(view().dropA().name(), "Folder A");
    EXPECT_FALSE(view().dropA().allowsListRoots());
}

TEST_F(SettingsView, StillpassNeedsTheDaemonAndArchivingEnablesTheArchiveWell) {
    model::RunScript* script = addRunScript(QStringLiteral("Sync"), {"PathRoot", "PathRoot"});
    show(*script);
    click(view().stillpassSwitch());
    // The setting is written only after the bus has answered, so it can't be read straight after
    // the click.
    EXPECT_TRUE(QTest::qWaitFor(
        [&] { return script->settings()->value(u"useMonitorData").toBool(); }, 5000));
    EXPECT_TRUE(alerts.shown.empty());

    // Without the daemon the switch stays off, after offering to install it.
    monitor.reset();
    // The first click turns off what was just turned on, and the second asks for it again. One
    // alert in all shows that only turning on needs the daemon.
    click(view().stillpassSwitch());
    click(view().stillpassSwitch());
    ASSERT_TRUE(QTest::qWaitFor([&] { return !alerts.shown.empty(); }, 5000));
    ASSERT_EQ(alerts.shown.size(), 1u);
    EXPECT_EQ(alerts.shown.back().text,
              "Vorn Helper is required for Stillpass. Do you wish to install it?");
    EXPECT_FALSE(view().stillpassSwitch().isChecked());
    EXPECT_FALSE(script->settings()->value(u"useMonitorData").toBool());

    click(view().archivingSwitch());
    // Archiving is a matter of the script alone, so its setting and the well are checked without
    // waiting, and with the daemon still gone.
    EXPECT_TRUE(script->settings()->value(u"archivingEnabled").toBool());
    EXPECT_TRUE(view().dropArchive().isEnabled());
    click(view().archivingSwitch());
    EXPECT_FALSE(view().dropArchive().isEnabled());
}

// The desktop switches to its dark scheme while the window is open: the Stillpass help's link
// is drawn in the dark scheme's link colour, no longer in the light one's.
TEST_F(SettingsView, TheStillpassHelpLinkTakesTheDarkSchemesColourAfterTheSwitch) {
    model::RunScript* script = addRunScript(QStringLiteral("Sync"), {"PathRoot", "PathRoot"});
    show(*script);
    auto* help = view().findChild<QLabel*>(QStringLiteral("stillpassHelpText"));
    ASSERT_TRUE(help);
    QTabWidget& tabs = view().settingsTabs();
    // The label's tab must be current, or the label stays hidden and has no drawn pixels worth
    // counting. The fixture's click does the same for buttons.
    for (int index = 0; index < tabs.count(); ++index)
        if (tabs.widget(index)->isAncestorOf(help)) tabs.setCurrentIndex(index);
    ASSERT_TRUE(QTest::qWaitFor([&] { return help->isVisible(); }, 5000));
    const QColor lightLink = QApplication::palette().color(QPalette::Link);
    const QColor darkLink = darkSchemePalette().color(QPalette::Link);
    // Proves that the light colour can be found at all; otherwise finding none of it in the dark
    // scheme would mean nothing.
    EXPECT_GT(pixelsOfColour(*help, lightLink), 0);
    {
        ScopedApplicationPalette dark(darkSchemePalette());
        EXPECT_GT(pixelsOfColour(*help, darkLink), 0);
        EXPECT_EQ(pixelsOfColour(*help, lightLink), 0);
    }
    EXPECT_TRUE(
        saveLightAndDarkScreenshots(view(), QStringLiteral("settings-view-stillpass-help")));
}

// The bus itself stops answering: the click returns at once, and once the wait is over the
// switch shows the script's setting again, with no offer to install a daemon that may well run.
TEST_F(SettingsView, StillpassOnABusThatDoesntAnswerChangesNothing) {
    model::RunScript* script = addRunScript(QStringLiteral("Sync"), {"PathRoot", "PathRoot"});
    show(*script);
    QTest::qWait(0); // the pane drawn again once the selection settled
    // Capturing starts before the click, so the message about the failed wait can't be missed.
    LogCapture log;
    const pid_t bus = TestEnvironment::systemBusPid();
    // The bus process is halted, not ended: connections stay open but nothing replies, which
    // differs from a daemon that is absent.
    ASSERT_TRUE(stopProcess(bus));
    // The destructor wakes the bus on every way out, including the early return of a failed
    // ASSERT. Left halted, it would stall whatever uses the bus next.
    const struct Resumed {
        pid_t bus;
        ~Resumed() { signalProcess(bus, SIGCONT); }
    } resumed{bus};

    click(view().stillpassSwitch());
    // Read before any answer could come: the switch already shows the user's choice while the
    // setting is still undecided.
    EXPECT_TRUE(view().stillpassSwitch().isChecked());
    // The limit has to be longer than the pane's own wait for the bus, since the message appears
    // only when that wait is over.
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return log.text().contains("Couldn't tell whether the helper runs"); }, 10000));
    EXPECT_FALSE(view().stillpassSwitch().isChecked());
    EXPECT_TRUE(alerts.shown.empty());
    EXPECT_FALSE(script->settings()->value(u"useMonitorData").toBool());
}

TEST_F(SettingsView, ARootPutIntoTheArchiveWellBecomesTheScriptsArchive) {
    model::RunScript* script = addRunScript(QStringLiteral("Sync"), {"PathRoot", "PathRoot"});
    show(*script);
    ASSERT_EQ(view().dropArchive().representedRoot(), nullptr);
    model::Root* archive = folderRoot(QStringLiteral("/srv/archive"));
    view().dropArchive().replaceWithRoot(archive);
    EXPECT_EQ(script->archive(), archive);
    EXPECT_EQ(archive->order(), 0);
    // The archive is held through its own relation and not as one of the script's roots, so the
    // count below stays at 2 and the folders' orders are undisturbed.
    EXPECT_EQ(archive->toOne(u"rootsOwner"), nullptr);
    EXPECT_EQ(script->rootsArray().size(), 2);
}

TEST_F(SettingsView, ABatchListsItsScriptsWithTheirPlaceInTheRunQueue) {
    model::RunScript* photos = addRunScript(QStringLiteral("Photos"), {"PathRoot", "PathRoot"});
    model::RunScript* mail = addRunScript(QStringLiteral("Mail"), {"PathRoot", "PathRoot"});
    model::BatchScript* batch = addBatchScript(QStringLiteral("Nightly"));
    batch->addToMany(u"scripts", photos);
    batch->addToMany(u"scripts", mail);
    // Only Photos gets an entry in the queue, and before the batch is shown. Mail has none and
    // must read as idle.
    queue.statuses[photos->uuid()] = app::kRunning;
    queue.actions[photos->uuid()] = 1;
    show(*batch);
    QTest::qWait(20);
    ASSERT_NE(view().batchMembers(), nullptr);
    QTableView* table = &view().batchMembers()->table();
    EXPECT_TRUE(table->isVisible());
    // Rows are looked up by name, so the test doesn't depend on the table's order. A missing
    // script gives row -1, hence an invalid index and empty text, and the comparison fails without
    // a crash.
    const auto rowFor = [&](const model::Script& script) {
        for (int row = 0; row < table->model()->rowCount(); ++row)
            if (table->model()->index(row, 0).data().toString() == script.name()) return row;
        return -1;
    };
    const auto status = [&](const model::Script& script) {
        return table->model()->index(rowFor(script), 1).data().toString();
    };
    const auto showsIcon = [&](const model::Script& script, const char* image) {
        const QIcon shown = table->model()->index(rowFor(script), 0).data(Qt::DecorationRole)
                                .value<QIcon>();
        // QIcon has no equality operator, so both icons are drawn at 16 pixels and the images
        // compared.
        return shown.pixmap(16).toImage() ==
               app::namedIcon(QString::fromLatin1(image)).pixmap(16).toImage();
    };
    EXPECT_EQ(table->model()->headerData(1, Qt::Horizontal).toString(), QStringLiteral("Status"));
    EXPECT_EQ(status(*photos), QStringLiteral("Copying"));
    EXPECT_TRUE(showsIcon(*photos, "statRunning"));
    EXPECT_EQ(status(*mail), QStringLiteral("Idle"));
    EXPECT_TRUE(showsIcon(*mail, "Script16")) << "not queued: its kind's icon";

    // The queue moves on and tells the window: the rows follow.
    queue.statuses[photos->uuid()] = app::kPreviewShown;
    queue.statuses[mail->uuid()] = app::kRunQueued;
    // Made after the first checks, so that it counts only what the reload emits.
    QSignalSpy changed(table->model(), &QAbstractItemModel::dataChanged);
    delegate->reloadScriptsTable();
    // One signal for two changed rows: the table is refreshed in a single step, not row by row.
    EXPECT_EQ(changed.size(), 1);
    EXPECT_EQ(status(*photos), QStringLiteral("Preview ready"));
    EXPECT_TRUE(showsIcon(*photos, "statPreview"));
    EXPECT_EQ(status(*mail), QStringLiteral("Queued"));
    EXPECT_TRUE(showsIcon(*mail, "statQueued"));
}

TEST_F(SettingsView, Screenshots) {
    model::RunScript* backup = addRunScript(QStringLiteral("Photos"), {"PathRoot", "PathRoot"});
    // Real folders in the wells make the picture show paths instead of empty wells. The test
    // checks that the images can be written, not how they look.
    rootOfOrder(*backup, 0)->setValue(u"path", QStringLiteral("/home"));
    rootOfOrder(*backup, 1)->setValue(u"path", QStringLiteral("/srv"));
    backup->setToOne(u"masterRoot", rootOfOrder(*backup, 0));
    show(*backup);
    QTest::qWait(20);
    screenshot(view(), QStringLiteral("settings-view-backup.png"));

    model::BatchScript* batch = addBatchScript(QStringLiteral("Nightly"));
    batch->addToMany(u"scripts", backup);
    show(*batch);
    // Lets the pane be laid out and painted for the new selection before it is grabbed.
    QTest::qWait(20);
    screenshot(view(), QStringLiteral("settings-view-batch.png"));
}
