/*
 * Runs launches against stores in different states: absent, older, newer, damaged, half saved,
 * locked, or holding objects that contain themselves. A test puts the store in place, queues the
 * answers to the alerts it expects, launches, and compares the alerts, the store's bytes or
 * version and the calls made to outside programs. The conversion is replaced by a recording chain
 * that reports what the progress dialog showed, and pkexec by a recorded script, so no
 * administrator is needed.
 */
#include "AppTestSupport.h"

#include "app/startup/StoreMigrationRunner.h"
#include "core/model/Root.h"
#include "core/model/RunScript.h"
#include "core/model/ScriptsModel.h"
#include "core/store/ObjectContext.h"
#include "core/store/ObjectStore.h"
#include "core/util/Paths.h"
#include "support/LogCapture.h"
#include "support/LoopingCriteria.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProgressDialog>
#include <QPushButton>
#include <QTimer>

#include <sqlite3.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace vorn;
using namespace vorn::test;

namespace {

const QString kUpgrade = QStringLiteral("Upgrade");
const QString kQuit = QStringLiteral("Quit");

// What a conversion saw: its arguments, and the progress dialog at each stage it announced.
struct ChainRecord {
    int calls = 0;
    QString storePath;
    QString storeVersion;
    QStringList stagesShown; // "<value>/<maximum> <label>" as the dialog showed each stage
    // Starts as true, so that the check for no buttons fails if no dialog was ever seen.
    bool dialogHadButtons = true;
    // What the pkexec log held as the conversion began, which tells the calls that had ended by
    // then. Stays empty if the chain was given no log.
    QByteArray pkexecFinishedBeforeStart;
};

// A stand-in for the conversion chain: announces two stages, looking at the dialog on the main
// thread after each (which needs the event loop running), and answers the given outcome.
app::StoreMigrationChain recordingChain(ChainRecord& record, Status outcome = {},
                                        QString pkexecLog = {}) {
    // The record is held by reference and has to outlive the launch; the outcome and the log's
    // path are copied.
    return [&record, outcome, pkexecLog](const QString& path, const QString& version,
                                         app::MigrationProgress& progress) -> Status {
        ++record.calls;
        record.storePath = path;
        record.storeVersion = version;
        if (!pkexecLog.isEmpty()) record.pkexecFinishedBeforeStart = fileBytes(pkexecLog);
        const QStringList titles = {QStringLiteral("Scripts_v3 to Scripts_v4"),
                                    QStringLiteral("Scripts_v4 to Scripts_v5")};
        for (int stage = 0; stage < titles.size(); ++stage) {
            // Stages are announced counting from 1, so the dialog stands at 1/2 while the first of
            // two is at work.
            progress.stageBegan(stage + 1, int(titles.size()), titles.at(stage));
            // The chain runs on a thread of its own, while widgets may be read only on the main
            // thread. The blocking call holds the stage until the dialog has been looked at, so
            // the next stage can't change it first. Called on the main thread itself, it would
            // wait for ever.
            QMetaObject::invokeMethod(
                qApp,
                [&record] {
                    for (QWidget* widget : QApplication::topLevelWidgets()) {
                        auto* dialog = qobject_cast<QProgressDialog*>(widget);
                        if (!dialog || !dialog->isVisible()) continue;
                        record.stagesShown << QStringLiteral("%1/%2 %3")
                                                  .arg(dialog->value())
                                                  .arg(dialog->maximum())
                                                  .arg(dialog->labelText());
                        record.dialogHadButtons = !dialog->findChildren<QPushButton*>().isEmpty();
                    }
                },
                Qt::BlockingQueuedConnection);
        }
        return outcome;
    };
}

struct AppStartup : AppFixture {
    store::ObjectContext& context() { return *delegate->managedObjectContext(); }

    // A failed fetch marks the test as failed and gives an empty list, so callers need no check of
    // their own.
    QList<store::ManagedObject*> all(const QString& entity) {
        auto found = context().fetch(entity);
        EXPECT_TRUE(found.ok());
        return found.ok() ? *found : QList<store::ManagedObject*>();
    }

    // Read from the file's metadata and not from the open context. Empty if the metadata can't be
    // read.
    QString storeVersion() {
        auto metadata = store::ObjectStore::readMetadata(storePath());
        return metadata ? metadata->value(store::kStoreVersionKey) : QString();
    }

    // pkexec stands in, recording its calls and logging each one's last argument as it ends.
    QString recordPkexec(const QByteArray& body) {
        const QString log = dir.filePath(QStringLiteral("pkexec-finished"));
        // The log line follows the body, so it shows that a call has ended and not merely begun.
        // With the engine's path as the first argument, $2 is the option, such as --removeVornd. A
        // body that exits, such as "exit 126", ends the script before it logs, though the call
        // itself is still recorded.
        tools.record(dir, QStringLiteral("pkexec"),
                     body + "\necho \"$2\" >> '" + log.toLocal8Bit() + "'\n");
        return log;
    }
    QList<QStringList> pkexecCalls() const {
        return tools.recordedCalls(dir, QStringLiteral("pkexec"));
    }
};

} // namespace

TEST_F(AppStartup, AFirstLaunchMakesAStampedStoreWithOneScriptOfTwoRootsTheFirstItsMaster) {
    {
        LogCapture log;
        ASSERT_TRUE(launch());
        EXPECT_TRUE(log.text().contains(QStringLiteral("No existing store")));
    }
    EXPECT_TRUE(alerts.shown.empty());
    EXPECT_EQ(storeVersion(), QStringLiteral("Scripts_v7"));
    EXPECT_EQ(context().mergePolicy(), store::MergePolicy::StoreTrumps);
    EXPECT_DOUBLE_EQ(context().stalenessInterval(), 0.001);

    const QList<store::ManagedObject*> scripts = all(QStringLiteral("Script"));
    ASSERT_EQ(scripts.size(), 1);
    auto* script = dynamic_cast<model::RunScript*>(scripts.constFirst());
    ASSERT_NE(script, nullptr);
    EXPECT_FALSE(script->hasChanges()) << "the first script is saved";
    const QList<model::Root*> roots = script->rootsArray();
    ASSERT_EQ(roots.size(), 2);
    EXPECT_EQ(script->masterRoot(), roots.constFirst());
    // The first script runs as the user who launched the application.
    EXPECT_EQ(script->valueForKeyPath(u"settings.runAsUser").toLongLong(), qint64(::geteuid()));
    EXPECT_EQ(all(QStringLiteral("UserPreferences")).size(), 1);

    delegate->applicationDidFinishLaunching();
    // The whole record is compared, so the order counts as well: the store is registered before
    // the daemon is asked to refresh it, and the application's place comes last.
    EXPECT_EQ(monitor->calls(), (QStringList{QStringLiteral("registerStoreLocation ") + storePath(),
                                             QStringLiteral("refreshStoreAtPath ") + storePath(),
                                             QStringLiteral("registerAppLocation ") +
                                                 paths::applicationExecutable()}));

    // The next launch finds the script and the preferences and makes neither again.
    quitDelegate();
    {
        LogCapture log;
        ASSERT_TRUE(launch());
        EXPECT_FALSE(log.text().contains(QStringLiteral("No existing store")));
    }
    EXPECT_EQ(all(QStringLiteral("Script")).size(), 1);
    EXPECT_EQ(all(QStringLiteral("UserPreferences")).size(), 1);
    EXPECT_EQ(delegate->userPreferences(), all(QStringLiteral("UserPreferences")).constFirst());
}

TEST_F(AppStartup, AnOlderStoreIsConvertedOnlyAfterTheUserAgrees) {
    makeStore(QStringLiteral("Scripts_v3"));
    const QByteArray before = fileBytes(storePath());
    ChainRecord record;

    // Declined the first time: neither the chain nor the store is touched, so the second launch
    // meets the same old store and asks again.
    alerts.answer({kQuit});
    EXPECT_FALSE(launch({{}, recordingChain(record)}));
    ASSERT_EQ(alerts.titles(), QStringList{QStringLiteral("Script format changed")});
    EXPECT_EQ(alerts.shown.front().buttons, (QStringList{kUpgrade, kQuit}));
    EXPECT_FALSE(alerts.shown.front().text.contains(QStringLiteral("administrator")))
        << "without a daemon no password is asked for";
    EXPECT_EQ(record.calls, 0);
    EXPECT_EQ(fileBytes(storePath()), before);

    alerts.shown.clear();
    alerts.answer({kUpgrade});
    ASSERT_TRUE(launch({{}, recordingChain(record)}));
    EXPECT_EQ(record.calls, 1);
    EXPECT_EQ(record.storePath, storePath());
    EXPECT_EQ(record.storeVersion, QStringLiteral("Scripts_v3"));
    // One stage at a time, its title shown, and nothing to cancel it with.
    EXPECT_EQ(record.stagesShown, (QStringList{QStringLiteral("1/2 Scripts_v3 to Scripts_v4"),
                                               QStringLiteral("2/2 Scripts_v4 to Scripts_v5")}));
    EXPECT_FALSE(record.dialogHadButtons);
    EXPECT_EQ(storeVersion(), QStringLiteral("Scripts_v7"));
    EXPECT_TRUE(pkexecCalls().isEmpty());
}

TEST_F(AppStartup, AnInstalledDaemonIsRemovedBeforeTheConversionAndInstalledAfterIt) {
    placeInstalledDaemon();
    makeStore(QStringLiteral("Scripts_v3"));
    // The removal takes its time: the conversion must wait for it to end.
    const QString finished = recordPkexec("sleep 2");
    ChainRecord record;
    alerts.answer({kUpgrade});
    ASSERT_TRUE(launch({{}, recordingChain(record, {}, finished)}));

    EXPECT_TRUE(alerts.shown.front().text.contains(
        QStringLiteral("An administrator's password will be necessary")));
    const QString engine = paths::engineExecutable();
    EXPECT_EQ(pkexecCalls(), (QList<QStringList>{{engine, QStringLiteral("--removeVornd")},
                                                 {engine, QStringLiteral("--installVornd")}}));
    EXPECT_EQ(record.pkexecFinishedBeforeStart, QByteArray("--removeVornd\n"));
    EXPECT_EQ(record.calls, 1);
}

TEST_F(AppStartup, ARefusedPromptLeavesTheDaemonAsItIsAndTheConversionGoesOn) {
    placeInstalledDaemon();
    makeStore(QStringLiteral("Scripts_v3"));
    recordPkexec("exit 126"); // the administrator dismissed the prompt
    ChainRecord record;
    alerts.answer({kUpgrade});
    ASSERT_TRUE(launch({{}, recordingChain(record)}));

    // A single call: a daemon that was never removed isn't installed again after the conversion.
    EXPECT_EQ(pkexecCalls(),
              (QList<QStringList>{{paths::engineExecutable(), QStringLiteral("--removeVornd")}}));
    EXPECT_EQ(record.calls, 1);
    EXPECT_EQ(storeVersion(), QStringLiteral("Scripts_v7"));
}

TEST_F(AppStartup, AFailedConversionOffersOnlyQuitAndLeavesTheStoreAsItWas) {
    placeInstalledDaemon();
    makeStore(QStringLiteral("Scripts_v3"));
    recordPkexec("exit 0");
    const QByteArray before = fileBytes(storePath());
    ChainRecord record;
    alerts.answer({kUpgrade});
    EXPECT_FALSE(launch({{},
                         recordingChain(record, Error::vorn(9, QStringLiteral("test"),
                                                            QStringLiteral("step 4 failed")))}));

    // The first alert asks about the upgrade, the second reports the failure together with the
    // chain's own message.
    ASSERT_EQ(alerts.shown.size(), 2u);
    EXPECT_EQ(alerts.shown.back().buttons, QStringList{kQuit});
    EXPECT_TRUE(alerts.shown.back().text.contains(QStringLiteral("step 4 failed")));
    // The failing chain writes nothing itself, so this shows that the launch doesn't stamp a store
    // whose conversion failed.
    EXPECT_EQ(fileBytes(storePath()), before);
    // The daemon removed before the conversion stays removed.
    EXPECT_EQ(pkexecCalls(),
              (QList<QStringList>{{paths::engineExecutable(), QStringLiteral("--removeVornd")}}));
}

TEST_F(AppStartup, WithoutAConversionChainAnOlderStoreIsLeftAsItWas) {
    makeStore(QStringLiteral("Scripts_v6"));
    const QByteArray before = fileBytes(storePath());
    alerts.answer({kUpgrade});
    EXPECT_FALSE(launch());
    // The question comes first even when there is no chain to run. Agreeing to it leads to a
    // second alert that offers nothing but Quit.
    ASSERT_EQ(alerts.shown.size(), 2u);
    EXPECT_EQ(alerts.shown.back().buttons, QStringList{kQuit});
    EXPECT_EQ(fileBytes(storePath()), before);
}

TEST_F(AppStartup, EachStoreThatCantBeOpenedIsOfferedOnlyWhatSuitsIt) {
    const QString reset = QStringLiteral("Reset Settings");
    // What is built depends on which of version and contents is given. A version alone makes a
    // stamped store, contents alone a plain file, and neither a database of another program. Both
    // together make a stamped store whose last pages are then overwritten with the contents.
    const struct {
        const char* what;
        QString version;     // a store stamped so, or
        QByteArray contents; // a file of these bytes
        QString title;
        QStringList buttons;
    } cases[] = {
        {"a later format",
         QStringLiteral("Scripts_v8"),
         {},
         QStringLiteral("Your settings file is from a newer version of Vorn"),
         {kQuit}},
        {"a format name nobody knows",
         QStringLiteral("Scripts_v7b"),
         {},
         QStringLiteral("Your settings file cannot be opened"),
         {reset, kQuit}},
        {"not an SQLite file",
         {},
         QByteArray("just some text, no database\n"),
         QStringLiteral("Your settings file cannot be opened"),
         {reset, kQuit}},
        {"an SQLite file of another program",
         {},
         {},
         QStringLiteral("Your settings file cannot be opened"),
         {reset, kQuit}},
        // Found by the check of every page at launch, whoever the user is.
        {"a store whose last pages are damaged",
         QStringLiteral("Scripts_v7"),
         QByteArray("\xee"),
         QStringLiteral("Your settings file cannot be opened"),
         {reset, kQuit}},
    };
    // No daemon is removed for a store nobody converts.
    placeInstalledDaemon();
    recordPkexec("exit 0");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Each case starts without a file, so nothing of the one before is left in it.
        QFile::remove(storePath());
        if (!c.version.isEmpty()) {
            makeStore(c.version);
            // Each of the last pages loses its kind: no tree of the store can be read there.
            QFile file(storePath());
            ASSERT_TRUE(file.open(QIODevice::ReadWrite));
            // Runs over the last three pages of 4096 bytes, and not at all if the case has no
            // contents. In a file of 40 pages these are pages 37, 38 and 39, counted from 0, and
            // the single byte of contents, repeated, replaces the first 8 bytes of each.
            for (qint64 page = file.size() / 4096 - 3;
                 !c.contents.isEmpty() && page < file.size() / 4096; ++page) {
                file.seek(page * 4096);
                file.write(c.contents.repeated(8));
            }
        } else if (!c.contents.isEmpty()) {
            QDir().mkpath(QFileInfo(storePath()).path());
            QFile file(storePath());
            ASSERT_TRUE(file.open(QIODevice::WriteOnly));
            file.write(c.contents);
        } else {
            QDir().mkpath(QFileInfo(storePath()).path());
            sqlite3* db = nullptr;
            // A proper SQLite file with a table of its own, but without the metadata that a store
            // carries.
            ASSERT_EQ(sqlite3_open(QFile::encodeName(storePath()).constData(), &db), SQLITE_OK);
            ASSERT_EQ(sqlite3_exec(db, "CREATE TABLE notes (text TEXT)", nullptr, nullptr, nullptr),
                      SQLITE_OK);
            sqlite3_close(db);
        }
        // Read once the QFile that wrote the store has gone out of scope and so been flushed. The
        // launch must leave these bytes as they are, whatever the reason it can't open them.
        const QByteArray before = fileBytes(storePath());
        alerts.shown.clear();
        alerts.answer({kQuit});
        ChainRecord record;
        EXPECT_FALSE(launch({{}, recordingChain(record)}));
        ASSERT_EQ(alerts.shown.size(), 1u);
        EXPECT_EQ(alerts.shown.front().title, c.title);
        EXPECT_EQ(alerts.shown.front().buttons, c.buttons);
        EXPECT_EQ(fileBytes(storePath()), before);
        EXPECT_EQ(record.calls, 0);
    }
    EXPECT_TRUE(pkexecCalls().isEmpty());
}

TEST_F(AppStartup, AResetKeepsEveryEarlierDamagedCopyWithItsJournal) {
    QDir().mkpath(QFileInfo(storePath()).path());
    // Writes a file that is no database where the store belongs. An empty journal means that no
    // journal file is written. The return and the asserts leave only this lambda, not the test.
    const auto damage = [](const QByteArray& store, const QByteArray& journal) {
        QFile file(storePath());
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(store);
        if (journal.isEmpty()) return;
        QFile journalFile(storePath() + QStringLiteral("-journal"));
        ASSERT_TRUE(journalFile.open(QIODevice::WriteOnly));
        journalFile.write(journal);
    };
    const QString corrupt = storePath() + QStringLiteral(".corrupt");

    // The two damaged stores differ in their text, so the checks can tell which copy ended up
    // where.
    damage("first damaged store", "its journal");
    alerts.answer({QStringLiteral("Reset Settings"), QStringLiteral("OK")});
    ASSERT_TRUE(launch());
    EXPECT_EQ(alerts.titles(), (QStringList{QStringLiteral("Your settings file cannot be opened"),
                                            QStringLiteral("Your old settings have been moved")}));
    EXPECT_TRUE(alerts.shown.back().text.contains(corrupt));
    EXPECT_EQ(fileBytes(corrupt), QByteArray("first damaged store"));
    // SQLite finds a journal by the name of its database. Left behind, this one would lie beside
    // the fresh store; moved along, it still matches the damaged copy.
    EXPECT_EQ(fileBytes(corrupt + QStringLiteral("-journal")), QByteArray("its journal"));
    EXPECT_EQ(storeVersion(), QStringLiteral("Scripts_v7")) << "a fresh store in its place";
    // The running application is taken down before its store is overwritten below.
    quitDelegate();

    damage("second damaged store", {});
    alerts.shown.clear();
    alerts.answer({QStringLiteral("Reset Settings"), QStringLiteral("OK")});
    ASSERT_TRUE(launch());
    EXPECT_EQ(fileBytes(corrupt), QByteArray("first damaged store"));
    // The name of the first copy is taken, so the second gets a number: ".corrupt" stays as it was
    // and ".corrupt-1" is new.
    EXPECT_EQ(fileBytes(corrupt + QStringLiteral("-1")), QByteArray("second damaged store"));
    EXPECT_TRUE(alerts.shown.back().text.contains(corrupt + QStringLiteral("-1")));
}

TEST_F(AppStartup, AStoreLeftHalfSavedByACrashOpensAsItWasLastSaved) {
    makeStore(QStringLiteral("Scripts_v7"));
    // A program dies in the middle of a save, leaving its rollback journal behind.
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        sqlite3* db = nullptr;
        sqlite3_open(QFile::encodeName(storePath()).constData(), &db);
        // The transaction is begun and never committed. The _exit ends the child without closing
        // the database, which would roll the update back and clear the journal away.
        sqlite3_exec(db, "BEGIN; UPDATE vorn_metadata SET value = 'Scripts_v9'", nullptr, nullptr,
                     nullptr);
        ::_exit(0);
    }
    ASSERT_EQ(::waitpid(child, nullptr, 0), child);
    // Proves that the child got as far as its update. Without a journal the launch would have
    // nothing to recover, and the test would show nothing.
    ASSERT_TRUE(QFile::exists(storePath() + QStringLiteral("-journal")));

    ASSERT_TRUE(launch());
    EXPECT_TRUE(alerts.shown.empty());
    // The version from before the child's update, not the Scripts_v9 that it never committed.
    EXPECT_EQ(storeVersion(), QStringLiteral("Scripts_v7"));
    EXPECT_EQ(all(QStringLiteral("Script")).size(), 1);
}

TEST_F(AppStartup, ALockedStoreIsWaitedForOffTheWindowsThreadTriedAgainAndNeverOfferedForReset) {
    makeStore(QStringLiteral("Scripts_v7"));
    sqlite3* holder = nullptr;
    ASSERT_EQ(sqlite3_open(QFile::encodeName(storePath()).constData(), &holder), SQLITE_OK);
    // An exclusive transaction keeps other connections from reading too, so the launch can't even
    // look into the store until it ends.
    ASSERT_EQ(sqlite3_exec(holder, "BEGIN EXCLUSIVE", nullptr, nullptr, nullptr), SQLITE_OK);

    // The store is checked on a thread of its own, waiting for the lock there (for seconds):
    // the event loop turns meanwhile, and a dialog says what the launch is doing.
    int turns = 0;
    QStringList shown;
    QTimer watch;
    watch.setInterval(20);
    // Every 20 ms this counts a turn of the event loop and notes the label of each visible
    // progress dialog, each text once.
    QObject::connect(&watch, &QTimer::timeout, [&] {
        ++turns;
        for (QWidget* widget : QApplication::topLevelWidgets())
            if (auto* dialog = qobject_cast<QProgressDialog*>(widget);
                dialog && dialog->isVisible() && !shown.contains(dialog->labelText()))
                shown << dialog->labelText();
    });
    watch.start();
    // The other program lets go while the user reads the alert.
    alerts.onPresent = [&](const app::Alert&) {
        sqlite3_exec(holder, "ROLLBACK", nullptr, nullptr, nullptr);
    };
    alerts.answer({QStringLiteral("Try Again")});
    ASSERT_TRUE(launch());
    watch.stop();
    sqlite3_close(holder);

    ASSERT_EQ(alerts.shown.size(), 1u);
    EXPECT_EQ(alerts.shown.front().buttons, (QStringList{QStringLiteral("Try Again"), kQuit}));
    EXPECT_FALSE(QFile::exists(storePath() + QStringLiteral(".corrupt")));
    EXPECT_EQ(all(QStringLiteral("Script")).size(), 1) << "the user's script is still there";
    // More than ten ticks of 20 ms, so the loop turned for at least 200 ms. A wait on the main
    // thread would have kept the timer from firing.
    EXPECT_GT(turns, 10) << "the event loop was held while the store was locked";
    EXPECT_EQ(shown, QStringList{QStringLiteral("Checking your scripts...")});
}

TEST_F(AppStartup, ScriptsWhoseObjectsContainThemselvesAreNamedAtLaunchAndTheRestOpens) {
    ASSERT_NO_FATAL_FAILURE(makeStore(QStringLiteral("Scripts_v7")));
    {
        // The damage is written through the store's own classes. The block closes the context and
        // the store again before the launch opens the same file.
        auto store = store::ObjectStore::open(storePath(), model::scriptsModelWithClasses(),
                                              store::OpenMode::ReadWrite);
        ASSERT_TRUE(store.ok());
        auto context = store::ObjectContext::create(*store);
        ASSERT_TRUE(context.ok());
        store::ObjectContext& c = **context;
        const auto script = [&c](const QString& name) {
            store::ManagedObject* made = c.insert(QStringLiteral("RunScript"));
            made->setValue(u"name", name);
            made->setToOne(u"settings", c.insert(QStringLiteral("Settings")));
            return made;
        };
        store::ManagedObject* looping = script(QStringLiteral("Looping"));
        store::ManagedObject* root = c.insert(QStringLiteral("VolumeRoot"));
        root->setValue(u"name", QStringLiteral("Loop"));
        looping->addToMany(u"roots", root);
        looping->setToOne(u"masterRoot", root);
        // The smallest loop there is: the root is its own container.
        root->setToOne(u"containedByRoot", root);
        // The second script is damaged elsewhere, in the criteria of a rule in its settings, so
        // that each of the two kinds of loop has a script and an alert of its own.
        addRuleWithLoopingCriteria(c, script(QStringLiteral("Tangled"))->toOne(u"settings"),
                                   QStringLiteral("Skip"));
        ASSERT_TRUE(c.save().ok());
    }

    ASSERT_TRUE(launch());
    ASSERT_EQ(alerts.titles(), QStringList({QStringLiteral("A script is damaged"),
                                            QStringLiteral("A script is damaged")}));
    QStringList texts;
    for (const app::Alert& alert : alerts.shown)
        texts << alert.text;
    // Puts Looping before Tangled, as the texts are alike up to the name. The order in which the
    // alerts came is left open.
    texts.sort();
    EXPECT_TRUE(texts.at(0).startsWith(
        QStringLiteral("The script \"Looping\" is damaged: its root \"Loop\" contains itself")))
        << texts.at(0).toStdString();
    EXPECT_TRUE(texts.at(1).startsWith(QStringLiteral(
        "The script \"Tangled\" is damaged: a criterion of its rule \"Skip\" contains itself")))
        << texts.at(1).toStdString();
    // The two scripts made above and the one that a plain store opens with: none is dropped
    // because of the damage.
    EXPECT_EQ(all(QStringLiteral("Script")).size(), 3);
    // The loops are still in the store, and the rest of the launch has to come to an end in spite
    // of them.
    delegate->applicationDidFinishLaunching();
}
