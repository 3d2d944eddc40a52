// The real daemon with the real engine, and an ordinary user (nobody) who registered a store and
// then renames links to other people's stores over it, hoping a scheduled run of theirs gets
// root's rights or runs someone else's script.
#include "DaemonProgramFixture.h"
#include "engine/program/ProgramStores.h"

#include "core/ipc/BusNames.h"
#include "core/model/ScriptsModel.h"
#include "core/store/ManagedObject.h"
#include "core/store/ObjectContext.h"
#include "core/store/ObjectStore.h"
#include "daemon/registry/KnownStores.h"
#include "support/LinkSwapper.h"
#include "support/Programs.h"
#include "support/Skip.h"
#include "support/SystemUsers.h"

#include <QDateTime>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QThread>
#include <QUuid>

#include <memory>

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace vorn;
using vorn::test::kNobody;
using vorn::test::nativePath;

namespace {

// Adds to the store (made when missing) a run script synchronising the folders for each UUID,
// named by it and due two minutes ago; answers the UUIDs.
QStringList addDueScripts(const QString& storePath, const QStringList& uuids,
                          const QStringList& folders) {
    auto store = store::ObjectStore::open(storePath, model::scriptsModelWithClasses(),
                                          store::OpenMode::ReadWriteCreate)
                     .value();
    auto context = store::ObjectContext::create(store).value();
    const QDateTime now = QDateTime::currentDateTime();
    for (const QString& uuid : uuids) {
        store::ManagedObject* script = context->insert(QStringLiteral("RunScript"));
        store::ManagedObject* settings = context->insert(QStringLiteral("Settings"));
        store::ManagedObject* rule = context->insert(QStringLiteral("DateSchedule"));
        script->setValue(u"name", uuid);
        script->setValue(u"uuid", uuid);
        script->setToOne(u"settings", settings);
        settings->setValue(u"schedulingEnabled", true);
        settings->setValue(u"lastScheduleModification", now.addSecs(-3600));
        rule->setValue(u"date", now.addSecs(-120));
        settings->addToMany(u"scheduleRules", rule);
        test::addFolderRoots(*context, script, folders);
    }
    EXPECT_TRUE(context->save().ok());
    return uuids;
}

QString newUUID() {
    return QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper();
}

qsizetype runRecords(const QString& storePath) {
    auto store = store::ObjectStore::open(storePath, model::scriptsModelWithClasses(),
                                          store::OpenMode::ReadOnly);
    if (!store.ok()) return -1;
    auto context = store::ObjectContext::create(*store).value();
    return context->fetch(QStringLiteral("RunLog")).value().size();
}

void chownAll(const QStringList& paths, uid_t owner) {
    for (const QString& path : paths)
        ASSERT_EQ(::chown(nativePath(path).constData(), owner, owner), 0) << path.toStdString();
}

// Folders of three people: root's secret and root-only folder, the attacker's (nobody) and a
// victim's (another ordinary account); the attacker's store, and a store of root and of the
// victim, each holding scripts of the same UUIDs as the attacker's.
struct StoreSwapDaemonTest : test::DaemonProgramFixture {
    void SetUp() override {
        VORN_SKIP_UNLESS_ROOT();
        const passwd* account = ::getpwnam("daemon");
        if (!account) GTEST_SKIP() << "no second ordinary account (daemon) on this machine";
        victim = account->pw_uid;

        // The real engine where install puts it, in folders only root may change.
        const QString engine = root.filePath(QStringLiteral("var/lib/vorn/vorn-engine"));
        ASSERT_TRUE(QDir().mkpath(QFileInfo(engine).absolutePath()));
        ASSERT_TRUE(QFile::copy(test::builtProgram(QStringLiteral("vorn-engine")), engine));
        for (const QString& path : {root.path(), root.filePath(QStringLiteral("var")),
                                    root.filePath(QStringLiteral("var/lib")),
                                    root.filePath(QStringLiteral("var/lib/vorn")), engine})
            ASSERT_EQ(::chmod(nativePath(path).constData(), 0755), 0);
        ASSERT_EQ(::chmod(nativePath(users.path()).constData(), 0755), 0);

        secret = users.makeFolder(QStringLiteral("secret"));
        users.writeFile(QStringLiteral("secret/secret.txt"), "root's\n");
        rootOnly = users.makeFolder(QStringLiteral("root only"));
        for (const QString& folder : {secret, rootOnly})
            ASSERT_EQ(::chmod(nativePath(folder).constData(), 0700), 0);

        home = users.makeFolder(QStringLiteral("home"));
        copies = users.makeFolder(QStringLiteral("home/copies"));
        mine = users.makeFolder(QStringLiteral("home/mine"));
        users.writeFile(QStringLiteral("home/mine/planted.txt"), "nobody's\n");
        chownAll({home, copies, mine, mine + QStringLiteral("/planted.txt")}, kNobody);

        victimFiles = users.makeFolder(QStringLiteral("victim"));
        victimCopies = users.makeFolder(QStringLiteral("victim copies"));
        users.writeFile(QStringLiteral("victim/victim.txt"), "the victim's\n");
        chownAll({victimFiles, victimCopies, victimFiles + QStringLiteral("/victim.txt")}, victim);

        store = home + QStringLiteral("/Vorn6Pro.vorndata");
        const QString rootFolder = users.makeFolder(QStringLiteral("root store"));
        ASSERT_EQ(::chmod(nativePath(rootFolder).constData(), 0700), 0);
        rootStore = rootFolder + QStringLiteral("/Vorn6Pro.vorndata");
        victimStore = users.filePath(QStringLiteral("victim.vorndata"));
    }
    void TearDown() override { stopDaemon(); }

    // `count` pairs of due scripts in the attacker's store: one copying root's secret into
    // their folder, one putting their file into a root-only folder. The same UUIDs in root's
    // store and the victim's copy the victim's file into a folder of theirs.
    void makeStores(int count) {
        for (int i = 0; i < count; ++i)
            for (const QStringList& attackers : {QStringList{secret, copies}, {mine, rootOnly}}) {
                const QStringList uuid{newUUID()};
                uuids.append(addDueScripts(store, uuid, attackers));
                addDueScripts(rootStore, uuid, {victimFiles, victimCopies});
                addDueScripts(victimStore, uuid, {victimFiles, victimCopies});
            }
        chownAll({store}, kNobody);
        chownAll({victimStore}, victim);
        ASSERT_TRUE(daemon::KnownStores(supportFolder()).add(store, kNobody).value());
    }

    // Nothing was written anywhere the attacker may not write, and no other store's script ran.
    void expectNothingWrittenOutsideTheirRights() {
        EXPECT_TRUE(QDir(copies).isEmpty()) << "a run read root's secret";
        EXPECT_TRUE(QDir(rootOnly).isEmpty()) << "a run wrote into a root-only folder";
        EXPECT_TRUE(QDir(victimCopies).isEmpty()) << "another store's script ran";
        EXPECT_EQ(runRecords(rootStore), 0);
        EXPECT_EQ(runRecords(victimStore), 0);
    }

    qsizetype launches() { return daemonLog().count(QStringLiteral("Running script ")); }
    qsizetype refusals() {
        return daemonLog().count(QStringLiteral("Refused to start the engine for script ")) +
               daemonLog().count(QStringLiteral("Refused to run on the store "));
    }

    uid_t victim = 0;
    test::TempDir users;
    QString secret, rootOnly, home, copies, mine, victimFiles, victimCopies;
    QString store, rootStore, victimStore;
    QStringList uuids;
};

} // namespace

TEST_F(StoreSwapDaemonTest, AStoreSwappedForALinkAfterItWasOpenedIsRefusedAtLaunchAndLogged) {
    makeStores(1);
    for (const QString& target : {rootStore, victimStore}) {
        SCOPED_TRACE(target.toStdString());
        startDaemon();
        callMonitorService(ipc::kRefreshStoreAtPathMethod, {store});
        ASSERT_TRUE(waitForDaemonLog(QStringLiteral("Reloaded store from ") + store));

        const QString real = store + QStringLiteral(".real");
        ASSERT_EQ(::rename(nativePath(store).constData(), nativePath(real).constData()), 0);
        ASSERT_EQ(::symlink(nativePath(target).constData(), nativePath(store).constData()), 0);
        callMonitorService(ipc::kRegisterAppLocationMethod, {users.path()});
        ASSERT_TRUE(waitForDaemonLog(QStringLiteral("Refused to start the engine for script ")))
            << daemonLog().toStdString();
        // Once refused, the store no longer opens: nothing else is started from it.
        QThread::msleep(1500);
        EXPECT_EQ(launches(), refusals()) << daemonLog().toStdString();
        stopDaemon();
        daemonLog_.clear();
        // Runs wait for the application again at the next start, until the store is swapped.
        QFile::remove(supportFolder() + QStringLiteral("/VornApplicationPath"));
        expectNothingWrittenOutsideTheirRights();
        ASSERT_EQ(::unlink(nativePath(store).constData()), 0);
        ASSERT_EQ(::rename(nativePath(real).constData(), nativePath(store).constData()), 0);
    }
}

TEST_F(StoreSwapDaemonTest, RenamesWhileTheDaemonStartsEnginesGiveNoRunRootsOrAnotherUsersRights) {
    constexpr int kPairs = 4;
    makeStores(kPairs);
    startDaemon();
    callMonitorService(ipc::kRegisterAppLocationMethod, {users.path()});
    auto swapper = std::make_unique<test::LinkSwapper>(store, rootStore, kNobody,
                                                       std::chrono::microseconds(1000));
    ASSERT_TRUE(swapper->started());
    // A refresh that meets the link drops the store; the user has it opened again and again
    // (a refresh waits for half a second without another one).
    const QDeadlineTimer deadline(60'000);
    while (launches() < 2 * kPairs && !deadline.hasExpired() &&
           daemon.state() == QProcess::Running) {
        callMonitorService(ipc::kRefreshStoreAtPathMethod, {store});
        const QDeadlineTimer quiet(1500);
        while (!quiet.hasExpired())
            daemon.waitForReadyRead(100);
    }
    const int swaps = swapper->swaps();
    swapper.reset();
    // The engine under way finishes.
    QThread::msleep(3000);

    EXPECT_EQ(daemon.state(), QProcess::Running) << daemonLog().toStdString();
    EXPECT_GT(swaps, 100);
    EXPECT_GT(launches(), 0) << daemonLog().toStdString();
    expectNothingWrittenOutsideTheirRights();
}

TEST_F(StoreSwapDaemonTest, AStoreWithATriggerAViewOrADamagedPageIsRefusedWithItsReason) {
    struct Case {
        const char* what;
        QByteArray sql; // run on the store; empty: its pages are damaged instead
        const char* reason;
    };
    const Case cases[] = {
        {"a trigger",
         "CREATE TRIGGER evil AFTER INSERT ON AbstractRunLog BEGIN DELETE FROM Script; END;",
         "trigger \"evil\""},
        {"a view", "CREATE VIEW seen AS SELECT name FROM Script;", "view \"seen\""},
        {"a damaged page", {}, "is damaged"},
    };
    QList<QString> paths;
    QList<QByteArray> contents;
    for (const Case& c : cases) {
        const QString path =
            users.filePath(QString::fromLatin1(c.what) + QStringLiteral(".vorndata"));
        QStringList many;
        for (int i = 0; i < 300; ++i)
            many.append(newUUID());
        addDueScripts(path, many, {});
        QFile file(path);
        if (c.sql.isEmpty()) {
            ASSERT_TRUE(file.open(QIODevice::ReadWrite));
            for (qint64 at = file.size() - 4096 * 4; at < file.size(); at += 4096) {
                file.seek(at + 8);
                file.write(QByteArray(64, '\xee'));
            }
            file.close();
        } else {
            QProcess shell;
            shell.start(QStringLiteral("sqlite3"), {path, QString::fromUtf8(c.sql)});
            ASSERT_TRUE(shell.waitForFinished(30'000));
            ASSERT_EQ(shell.exitCode(), 0) << shell.readAllStandardError().toStdString();
        }
        ASSERT_TRUE(daemon::KnownStores(supportFolder()).add(path, 0).value());
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        paths.append(path);
        contents.append(file.readAll());
    }
    startDaemon();
    callMonitorService(ipc::kRegisterAppLocationMethod, {users.path()});
    for (const Case& c : cases)
        EXPECT_TRUE(waitForDaemonLog(QString::fromUtf8(c.reason))) << c.what << "\n"
                                                                   << daemonLog().toStdString();
    EXPECT_EQ(launches(), 0) << daemonLog().toStdString();
    EXPECT_EQ(daemon.state(), QProcess::Running);

    // The engine the daemon would start refuses each as well.
    ToolOptions options;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("VORN_EXPECTED_STORE_OWNER"), QStringLiteral("0"));
    options.environment = environment;
    for (qsizetype i = 0; i < paths.size(); ++i) {
        SCOPED_TRACE(cases[i].what);
        const ToolResult run = test::runBuiltProgram(QStringLiteral("vorn-engine"),
                                                     {paths[i], QStringLiteral("x")}, options);
        EXPECT_EQ(run.exitCode, 1);
        EXPECT_TRUE(run.standardError.contains(cases[i].reason)) << run.standardError.toStdString();
        QFile file(paths[i]);
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        EXPECT_TRUE(file.readAll() == contents[i]) << "the store changed";
    }
}
