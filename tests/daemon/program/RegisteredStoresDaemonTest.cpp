/*
 * Checks that the daemon reads two registered stores, starts their due scripts and goes on doing
 * so when one store changes or is damaged. Each test saves due scripts, registers and refreshes
 * the stores over the system bus, then registers an application location. The engine is a shell
 * script that appends its first two arguments to a file, which the tests poll to learn what was
 * started. The engine must be in place before the daemon starts, and a script must be saved before
 * the refresh that is to find it.
 */
#include "DaemonProgramFixture.h"

#include "core/ipc/BusNames.h"
#include "core/model/ScriptsModel.h"
#include "core/store/ManagedObject.h"
#include "core/store/ObjectContext.h"
#include "core/store/ObjectStore.h"
#include "support/LoopingCriteria.h"
#include "support/Skip.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDeadlineTimer>
#include <QFile>
#include <QProcess>
#include <QThread>

using namespace vorn;

namespace {

// Blocks for up to 10 seconds. An error reply or a timeout marks the test failed but lets it go
// on, so the later waits still show how far the daemon came.
void callMonitor(const QString& method, const QVariantList& arguments) {
    QDBusMessage call = QDBusMessage::createMethodCall(
        ipc::kVorndMonitorService, ipc::kVorndMonitorPath, ipc::kVorndMonitorInterface, method);
    call.setArguments(arguments);
    const QDBusMessage reply = QDBusConnection::systemBus().call(call, QDBus::Block, 10'000);
    EXPECT_EQ(reply.type(), QDBusMessage::ReplyMessage) << reply.errorMessage().toStdString();
}

// The real daemon reading two registered stores, seen through the runs it starts: the engine
// beside it is a script that notes the store and the script it was started for.
struct RegisteredStoresDaemonTest : test::DaemonProgramFixture {
    void SetUp() override {
        VORN_SKIP_UNLESS_ROOT();
        calls = users.filePath(QStringLiteral("engine.calls"));
        // The appending ">>" keeps the lines of earlier runs, so several runs can be awaited in
        // any order. The single quotes keep a space in the path from splitting it.
        const QString engine =
            root.writeFile(QStringLiteral("var/lib/vorn/vorn-engine"),
                           "#!/bin/sh\necho \"$1 $2\" >> '" + QFile::encodeName(calls) + "'\n");
        ASSERT_TRUE(QFile::setPermissions(engine, QFile::permissions(engine) | QFile::ExeOwner |
                                                      QFile::ExeGroup | QFile::ExeOther));
        startDaemon();
    }
    void TearDown() override { stopDaemon(); }

    // Waits until the engine was started for the script of the store (true), or gives up.
    bool waitForRun(const QString& store, const QString& script) const {
        // Compared with whole lines, so a line the engine has only partly written doesn't count
        // yet.
        const QString line = store + QLatin1Char(' ') + script;
        const QDeadlineTimer deadline(30'000);
        for (;;) {
            QFile file(calls);
            if (file.open(QIODevice::ReadOnly) &&
                QString::fromUtf8(file.readAll()).split(QLatin1Char('\n')).contains(line))
                return true;
            // Tested after the file has been read, so a line written during the last pause is
            // still found. Until the first run the file doesn't exist, and the failed opening just
            // means another round.
            if (deadline.hasExpired()) return false;
            QThread::msleep(100);
        }
    }

    // Declared before the two store paths, whose initializers make folders in it.
    test::TempDir users;
    QString calls;
    QString ann = users.makeFolder(QStringLiteral("ann")) + QStringLiteral("/Vorn6Pro.vorndata");
    QString bob = users.makeFolder(QStringLiteral("bob")) + QStringLiteral("/Vorn6Pro.vorndata");
};

} // namespace

TEST_F(RegisteredStoresDaemonTest, BothStoresAreReadAndAChangedOneIsReadAgainAfterItsRefresh) {
    const QString photos = addDueScript(ann, QStringLiteral("Photos"));
    const QString mail = addDueScript(bob, QStringLiteral("Mail"));
    for (const QString& store : {ann, bob}) {
        callMonitor(ipc::kRegisterStoreLocationMethod, {store});
        callMonitor(ipc::kRefreshStoreAtPathMethod, {store});
    }
    callMonitor(ipc::kRegisterAppLocationMethod, {users.path()});
    EXPECT_TRUE(waitForRun(ann, photos)) << daemonLog().toStdString();
    EXPECT_TRUE(waitForRun(bob, mail)) << daemonLog().toStdString();

    // A script saved into one store afterwards runs once that store has been refreshed.
    const QString music = addDueScript(ann, QStringLiteral("Music"));
    // The line of the first run is still in the file; the new script's own uuid is what tells its
    // run apart.
    callMonitor(ipc::kRefreshStoreAtPathMethod, {ann});
    EXPECT_TRUE(waitForRun(ann, music)) << daemonLog().toStdString();
}

TEST_F(RegisteredStoresDaemonTest, AStoreWithObjectsThatContainThemselvesKeepsNoOtherStoreWaiting) {
    const QString looping = addDueScript(ann, QStringLiteral("Looping"));
    const QString tangled = addDueScript(ann, QStringLiteral("Tangled"));
    addDueScript(ann, QStringLiteral("Far"));
    {
        // The inner block closes the context and the store before sqlite3 changes the same file
        // below.
        auto store = store::ObjectStore::open(ann, model::scriptsModelWithClasses(),
                                              store::OpenMode::ReadWrite);
        ASSERT_TRUE(store.ok());
        auto made = store::ObjectContext::create(*store);
        ASSERT_TRUE(made.ok());
        store::ObjectContext& context = **made;
        for (store::ManagedObject* script : context.fetch(QStringLiteral("Script")).value()) {
            if (script->value(u"uuid").toString() == looping) {
                store::ManagedObject* root = context.insert(QStringLiteral("PathRoot"));
                script->addToMany(u"roots", root);
                // The root becomes its own container, so a walk up containedByRoot that doesn't
                // remember where it has been never reaches an end.
                root->setToOne(u"containedByRoot", root);
            } else if (script->value(u"uuid").toString() == tangled) {
                test::addRuleWithLoopingCriteria(context, script->toOne(u"settings"),
                                                 QStringLiteral("Skip"));
            }
        }
        ASSERT_TRUE(context.save().ok());
    }
    // A schedule's last change that no clock reaches: its milliseconds overflow.
    QProcess sqlite;
    // 1e300 is a finite double, so the column takes it, but it is far beyond the largest 64-bit
    // integer, about 9.2e18. Just the row with the highest key is changed; the other schedules
    // keep their times.
    sqlite.start(QStringLiteral("sqlite3"),
                 {ann, QStringLiteral("UPDATE Settings SET lastScheduleModification = 1e300 WHERE "
                                      "_pk = (SELECT max(_pk) FROM Settings);")});
    ASSERT_TRUE(sqlite.waitForFinished(30'000));
    ASSERT_EQ(sqlite.exitCode(), 0) << sqlite.readAllStandardError().toStdString();

    const QString mail = addDueScript(bob, QStringLiteral("Mail"));
    // The damaged store goes first, so the daemon has been asked to read it before it hears of the
    // other one.
    for (const QString& store : {ann, bob}) {
        callMonitor(ipc::kRegisterStoreLocationMethod, {store});
        callMonitor(ipc::kRefreshStoreAtPathMethod, {store});
    }
    callMonitor(ipc::kRegisterAppLocationMethod, {users.path()});
    EXPECT_TRUE(waitForRun(bob, mail)) << daemonLog().toStdString();
    EXPECT_TRUE(waitForDaemonLog(QStringLiteral("is damaged: its column lastScheduleModification")))
        << daemonLog().toStdString();

    // The daemon still reads the other store and starts its runs.
    const QString music = addDueScript(bob, QStringLiteral("Music"));
    // A second round, after the damage has been logged, shows that the daemon also serves the
    // other store once it has met the damaged one.
    callMonitor(ipc::kRefreshStoreAtPathMethod, {bob});
    EXPECT_TRUE(waitForRun(bob, music)) << daemonLog().toStdString();
    EXPECT_EQ(daemon.state(), QProcess::Running) << daemonLog().toStdString();
}
