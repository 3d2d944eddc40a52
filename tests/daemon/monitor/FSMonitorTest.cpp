/*
 * Feeds the monitor events made by hand and checks which changes its stores record and when a
 * store may be trusted. A run start hands the engine the store recorded so far and normally begins
 * another for the changes made from then on; when the engine finishes, the handed store is folded
 * into the recording one or comes back as the root's store. The tests play the engine themselves,
 * usually with this process's pid, and mark a handed store valid as a completed run would. What is
 * recorded is read back from the saved stores, so they are saved before each look.
 */
#include "daemon/monitor/FSMonitor.h"

#include "MonitorTestSupport.h"
#include "core/ipc/DaemonConnection.h"
#include "core/util/UniqueID.h"
#include "daemon/monitor/MonitorDataFolders.h"
#include "support/ProcessSignal.h"
#include "support/Skip.h"
#include "support/TempDir.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QThread>

#include <gtest/gtest.h>

#include <csignal>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace vorn;
using namespace vorn::daemon;
using test::MonitorTree;

namespace {

// While it lives, a plain file stands where a folder of monitor-data stores belongs (the
// daemon's own, or an owner's), so that no store can be made there; the folder, if there was
// one, is put back after.
class StoreFolderBlocked {
public:
    explicit StoreFolderBlocked(const QString& folder)
        : folder_(folder), aside_(folder_ + QStringLiteral(".aside")) {
        // The parent must exist for the blocker to be created, even where no store was ever made.
        EXPECT_TRUE(QDir().mkpath(QFileInfo(folder_).path()));
        if (QFileInfo::exists(folder_)) {
            EXPECT_TRUE(QDir().rename(folder_, aside_));
        }
        QFile blocker(folder_);
        EXPECT_TRUE(blocker.open(QIODevice::WriteOnly));
    }
    // The blocker goes first, because QDir::rename doesn't replace an existing file.
    ~StoreFolderBlocked() {
        QFile::remove(folder_);
        if (QFileInfo::exists(aside_)) QDir().rename(aside_, folder_);
    }
    // A copy would undo the block a second time, removing what stands at the folder's path by
    // then.
    StoreFolderBlocked(const StoreFolderBlocked&) = delete;
    StoreFolderBlocked& operator=(const StoreFolderBlocked&) = delete;

private:
    QString folder_;
    QString aside_;
};

// The monitor is declared last because it is built on the registry, the application and the marks;
// it is also destroyed before them.
struct FSMonitorTest : ::testing::Test {
    void SetUp() override {
        storePath = dir.writeFile(QStringLiteral("Vorn6Pro.vorndata"), "store");
        rootPath = dir.makeFolder(QStringLiteral("root"));
    }

    // An event caused by a process other than the engine.
    void change(FsEventType type, const QString& relative, const QString& second = {},
                pid_t pid = 1) {
        // A path starting with a slash is taken as it is, which lets a test name places outside
        // the root; the second path is always put under the root. The default pid, 1, differs from
        // the test's own, which startRun() gives as the engine's.
        FsEvent event;
        event.type = type;
        event.pid = pid;
        event.path = relative.startsWith(QLatin1Char('/')) ? relative : rootPath + "/" + relative;
        if (!second.isEmpty()) event.secondPath = rootPath + "/" + second;
        monitor.handleEvent(event);
    }

    QString startRun(pid_t engine = ::getpid()) {
        // The caller and the engine are given the same pid, since a start for another process is
        // refused. A failure is reported without ending the test, and the caller gets an empty
        // string.
        Result<QString> handed =
            monitor.startNewRunWithRoot({owner, engine}, rootUUID, engine, storePath, rootPath);
        EXPECT_TRUE(handed.ok()) << (handed.ok() ? "" : handed.error().toString().toStdString());
        return handed.ok() ? *handed : QString();
    }

    dev_t rootDevice() const {
        struct stat st {};
        EXPECT_EQ(::stat(rootPath.toLocal8Bit().constData(), &st), 0);
        return st.st_dev;
    }

    MonitorTree current(bool* valid = nullptr) {
        // The tree is read from the saved store, so changes the monitor still holds must be
        // written out first.
        monitor.saveStores();
        return test::savedMonitorTree(monitor.currentStoreUUID(rootUUID), owner, valid);
    }

    test::TempDir dir;
    QString storePath;
    QString rootPath;
    const QString rootUUID = QStringLiteral("0B7C9E2D-4A61-4F38-8D05-A3E1C6B2F947");
    const uid_t owner = ::geteuid();
    RecordingStoreRegistry registry;
    RecordingApplicationLocation application;
    test::TrustingMarks marks;
    FSMonitor monitor{registry, application, &marks};
};

} // namespace

TEST_F(FSMonitorTest, ARunIsHandedTheChangesSinceThePreviousRunBegan) {
    const QString first = startRun();
    bool valid = true;
    // No earlier run vouches for anything, so the first store holds just the root and isn't valid.
    EXPECT_EQ(test::handedMonitorTree(first, owner, &valid), MonitorTree({{"", 0}}));
    EXPECT_FALSE(valid);
    const QString next = monitor.currentStoreUUID(rootUUID);
    ASSERT_FALSE(next.isEmpty());
    EXPECT_NE(next, first);

    change(FsEventType::Created, QStringLiteral("made"));
    change(FsEventType::Modified, QStringLiteral("folder/edited"));
    change(FsEventType::Deleted, QStringLiteral("gone"));
    change(FsEventType::Renamed, QStringLiteral("old"), QStringLiteral("new"));
    // The engine's own changes and changes outside the root are not recorded.
    change(FsEventType::Created, QStringLiteral("engine's"), {}, ::getpid());
    change(FsEventType::Created, dir.filePath(QStringLiteral("elsewhere")));
    // This path begins with the root's own path, yet names a neighbour: for a root /t/root it is
    // /t/rootsibling/x. Comparing the paths as bare strings would wrongly record it.
    change(FsEventType::Created, rootPath + QStringLiteral("sibling/x"));
    // Here 1 marks a created item, 2 a deleted one, and 3 an edited file or the new name of a
    // rename. A folder that is only on the way to a change, like "folder", gets 0. A rename
    // therefore leaves two nodes, "old" with 2 and "new" with 3.
    EXPECT_EQ(current(), MonitorTree({{"", 0},
                                      {"made", 1},
                                      {"folder", 0},
                                      {"folder/edited", 3},
                                      {"gone", 2},
                                      {"old", 2},
                                      {"new", 3}}));

    // The engine completes its run: the handed store is folded in, valid, and its file goes.
    test::validateMonitorStore(first, owner);
    ASSERT_TRUE(monitor.engineFinishedWithPid({owner, ::getpid()}, ::getpid()).ok());
    EXPECT_FALSE(test::monitorStoreExists(first, owner));
    // The recording store keeps its name through the folding; only its validity changes.
    EXPECT_EQ(monitor.currentStoreUUID(rootUUID), next);
    current(&valid);
    EXPECT_TRUE(valid);

    // The next run is handed that store and its recorded changes.
    EXPECT_EQ(startRun(), next);
    // The change recorded during the first run is still there, so the second engine learns of it.
    EXPECT_EQ(test::handedMonitorTree(next, owner, &valid).value(QStringLiteral("made")), 1);
    EXPECT_TRUE(valid);
}

// An event can be read after the name is in use again. The file exists when the deletion is
// handled, and the tree stays at the bare root.
TEST_F(FSMonitorTest, ADeletionOfSomethingThereAgainRecordsNothing) {
    startRun();
    dir.writeFile(QStringLiteral("root/back"), "again");
    change(FsEventType::Deleted, QStringLiteral("back"));
    EXPECT_EQ(current(), MonitorTree({{"", 0}}));
}

// Each way of dropping the monitoring comes in the middle of a run. The recording store must go at
// once, and the handed store, although the engine marks it valid, must come back without that
// mark, because changes made after the drop were not recorded.
TEST_F(FSMonitorTest, ADroppedMonitoringDuringARunLeavesTheRunsStoreUntrusted) {
    const struct {
        const char* name;
        std::function<void(FSMonitorTest&)> drop;
    } drops[] = {
        {"safety reset", [](FSMonitorTest& t) { t.monitor.safetyReset(QStringLiteral("test")); }},
        {"events dropped",
         [](FSMonitorTest& t) {
             // A lost event names no path, so it can't be tied to one root.
             t.monitor.handleEvent({FsEventType::Dropped, 1, {}, {}});
         }},
        {"stop",
         [](FSMonitorTest& t) {
             // The caller is uid 0, who may stop a root whoever owns it.
             t.monitor.stopMonitoringRoots({0, 1}, {t.rootUUID});
         }},
        {"unmount", [](FSMonitorTest& t) { t.monitor.fileSystemGone(t.rootDevice()); }},
        {"change on its file system not placed",
         [](FSMonitorTest& t) { t.monitor.changeNotPlaced(t.rootDevice()); }},
    };
    for (const auto& drop : drops) {
        SCOPED_TRACE(drop.name);
        const QString handed = startRun();
        const QString next = monitor.currentStoreUUID(rootUUID);
        drop.drop(*this);
        EXPECT_TRUE(monitor.currentStoreUUID(rootUUID).isEmpty());
        EXPECT_FALSE(test::monitorStoreExists(next, owner));

        // The engine knows nothing of the drop and marks its store as after any completed run.
        test::validateMonitorStore(handed, owner);
        monitor.engineFinishedWithPid(::getpid());
        EXPECT_EQ(monitor.currentStoreUUID(rootUUID), handed);
        // Starts as true, so that the false expected below has to come from reading the store.
        bool valid = true;
        current(&valid);
        EXPECT_FALSE(valid);
        // The next case must begin with a root the monitor doesn't know, not with the store this
        // one left.
        monitor.stopMonitoringAllRoots();
    }
}

TEST_F(FSMonitorTest, ARootWhoseChangesCantBeSeenIsNeverTrusted) {
    // Without marks no file system is watched, so the monitor can't know what it misses.
    FSMonitor blind(registry, application, nullptr);
    // The second run shows that nothing of the first, completed and marked valid, is carried over.
    for (int run = 0; run < 2; ++run) {
        Result<QString> handed = blind.startNewRunWithRoot({owner, ::getpid()}, rootUUID,
                                                           ::getpid(), storePath, rootPath);
        ASSERT_TRUE(handed.ok());
        bool valid = true;
        test::handedMonitorTree(*handed, owner, &valid);
        EXPECT_FALSE(valid);
        EXPECT_TRUE(blind.currentStoreUUID(rootUUID).isEmpty());
        test::validateMonitorStore(*handed, owner);
        blind.engineFinishedWithPid(::getpid());
        // Deleted, not adopted: its valid mark must not reach a later run.
        EXPECT_FALSE(test::monitorStoreExists(*handed, owner));
        EXPECT_TRUE(blind.currentStoreUUID(rootUUID).isEmpty());
    }
    EXPECT_FALSE(blind.isTrusted(rootUUID));
}

TEST_F(FSMonitorTest, ARunStartThatCantMakeTheRootsFirstStoreFailsAndAdoptsNothing) {
    // Neither the daemon's store nor the engine's copy of it can be made.
    for (const QString& folder : {daemonMonitorDataFolder(), ipc::monitorDataUserFolder(owner)}) {
        SCOPED_TRACE(folder.toStdString());
        // Listed before the block, which may move this very folder aside, and compared only after
        // the guard has put it back.
        const QStringList stores = QDir(daemonMonitorDataFolder()).entryList(QDir::Files);
        {
            StoreFolderBlocked blocked(folder);
            Result<QString> handed = monitor.startNewRunWithRoot({owner, ::getpid()}, rootUUID,
                                                                 ::getpid(), storePath, rootPath);
            ASSERT_FALSE(handed.ok());
            EXPECT_TRUE(handed.error().description().contains(rootUUID))
                << handed.error().toString().toStdString();
            EXPECT_TRUE(monitor.currentStoreUUID(rootUUID).isEmpty());
            // Neither a change nor the end of the engine may bring the root into being after its
            // start has failed.
            change(FsEventType::Created, QStringLiteral("unseen"));
            monitor.engineFinishedWithPid(::getpid());
            EXPECT_TRUE(monitor.currentStoreUUID(rootUUID).isEmpty());
        }
        // Nothing made on the way is left behind.
        EXPECT_EQ(QDir(daemonMonitorDataFolder()).entryList(QDir::Files), stores);
    }
    // Once stores can be made again, the root starts over with a store nobody trusts yet.
    const QString handed = startRun();
    bool valid = true;
    EXPECT_EQ(test::handedMonitorTree(handed, owner, &valid), MonitorTree({{"", 0}}));
    EXPECT_FALSE(valid);
}

// Only the daemon's folder is blocked, and only after a first run, so there is a store to hand
// over but no place for its successor.
TEST_F(FSMonitorTest, ARunStartThatCantMakeTheNextStoreGetsTheStoreBackUntrusted) {
    startRun();
    // Ends the first run, leaving one store that goes on recording; "before" is written to it.
    monitor.engineFinishedWithPid(::getpid());
    const QString recording = monitor.currentStoreUUID(rootUUID);
    ASSERT_FALSE(recording.isEmpty());
    change(FsEventType::Created, QStringLiteral("before"));
    monitor.saveStores();

    // Declared outside the block, since the result is needed after the folder is back.
    Result<QString> handed(QString{});
    {
        StoreFolderBlocked blocked(daemonMonitorDataFolder());
        handed = monitor.startNewRunWithRoot({owner, ::getpid()}, rootUUID, ::getpid(), storePath,
                                             rootPath);
    }
    // The run goes on with the store that recorded the changes so far; nothing records the
    // changes made during the run.
    ASSERT_TRUE(handed.ok()) << handed.error().toString().toStdString();
    EXPECT_EQ(*handed, recording);
    EXPECT_TRUE(monitor.currentStoreUUID(rootUUID).isEmpty());
    change(FsEventType::Created, QStringLiteral("during"));

    // The engine completes its run and marks the store valid; it comes back as the root's
    // store, but without the mark: the changes made during the run are missing from it.
    test::validateMonitorStore(*handed, owner);
    monitor.engineFinishedWithPid(::getpid());
    EXPECT_EQ(monitor.currentStoreUUID(rootUUID), recording);
    bool valid = true;
    // "during" is absent because no store was recording then, which is why the valid mark can't be
    // kept.
    EXPECT_EQ(current(&valid), MonitorTree({{"", 0}, {"before", 1}}));
    EXPECT_FALSE(valid);
}

TEST_F(FSMonitorTest, AKilledEngineIsFinishedAsSoonAsItEnds) {
    // The engine has to be a process of its own here, as it is killed while the test goes on.
    const pid_t engine = ::fork();
    if (engine == 0) {
        ::pause();
        ::_exit(0);
    }
    ASSERT_GT(engine, 0);
    const QString script = newUniqueID();
    // A user may claim only a script held by their own stores, so the script is registered before
    // the claim.
    registry.addScriptOwner(script, owner);
    ASSERT_TRUE(monitor.enginePidRunningScript({owner, engine}, engine, script).ok());
    const QString handed = startRun(engine);
    const QString next = monitor.currentStoreUUID(rootUUID);
    // A check made while the engine lives must not finish its run.
    monitor.processCompletedRuns();
    EXPECT_TRUE(monitor.scriptAlreadyRunning(script));

    // Its end is seen through its pidfd, without waiting for a check: the pid may be given to
    // another process at once, whose changes must be recorded.
    test::signalProcess(engine, SIGKILL);
    ::waitpid(engine, nullptr, 0);
    // Its handed store is the last thing its finishing removes.
    QDeadlineTimer deadline(20'000);
    // The monitor learns of the end in its own time, so the test polls, for 20 seconds at most.
    // Since the file goes last, the script's claim must be gone once the loop sees the file
    // missing.
    while (test::monitorStoreExists(handed, owner) && !deadline.hasExpired())
        QThread::msleep(10);
    EXPECT_FALSE(monitor.scriptAlreadyRunning(script));
    EXPECT_FALSE(test::monitorStoreExists(handed, owner));
    EXPECT_EQ(monitor.currentStoreUUID(rootUUID), next);
}

// Every refused call here names a pid other than the caller's own. Being root doesn't help: the
// run start is refused for uid 0 as well.
TEST_F(FSMonitorTest, CallersSpeakOnlyForThemselves) {
    const pid_t other = ::getppid();
    EXPECT_EQ(
        monitor.enginePidRunningScript({1000, ::getpid()}, other, newUniqueID()).error().code(),
        EPERM);
    EXPECT_EQ(monitor.startNewRunWithRoot({0, ::getpid()}, rootUUID, other, storePath, rootPath)
                  .error()
                  .code(),
              EPERM);
    // The refusal comes before any store is made for the root.
    EXPECT_TRUE(monitor.currentStoreUUID(rootUUID).isEmpty());

    startRun();
    EXPECT_EQ(monitor.engineFinishedWithPid({1000, other}, ::getpid()).error().code(), EPERM);
    // A user can't stop the monitoring of someone else's root.
    monitor.stopMonitoringRoots({owner + 1000, 1}, {rootUUID});
    // The root is still recording after the foreign stop request, which is passed over without an
    // error to check.
    EXPECT_FALSE(monitor.currentStoreUUID(rootUUID).isEmpty());
}

// The claim is accepted for uid 0, or when at least one registered store holds the script and all
// its holders belong to the caller. One store of another user is enough to refuse it, and so is a
// script nobody holds.
TEST_F(FSMonitorTest, AUserClaimsToRunOnlyScriptsOfTheirOwnStores) {
    // A claimed script is skipped by the scheduler while the claiming process lives.
    constexpr uid_t kUser = 1000;
    constexpr uid_t kOtherUser = 1001;
    const struct {
        const char* what;
        uid_t caller;
        QList<uid_t> storeOwners; // of the registered stores holding the script
        bool accepted;
    } cases[] = {
        {"a script of the user's store", kUser, {kUser}, true},
        {"another user's script", kUser, {kOtherUser}, false},
        {"a script also in another user's store", kUser, {kUser, kOtherUser}, false},
        {"a script no registered store holds", kUser, {}, false},
        {"root, for anyone's script", 0, {kOtherUser}, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // A fresh script for each case keeps the owners and claims of earlier cases out of this
        // one.
        const QString script = newUniqueID();
        for (const uid_t storeOwner : c.storeOwners)
            registry.addScriptOwner(script, storeOwner);
        const Status claimed =
            monitor.enginePidRunningScript({c.caller, ::getpid()}, ::getpid(), script);
        EXPECT_EQ(claimed.ok(), c.accepted);
        if (!claimed.ok()) {
            EXPECT_EQ(claimed.error().code(), EPERM);
        }
        // A refused claim must leave no trace, or it would still hold the script back from the
        // scheduler.
        EXPECT_EQ(monitor.scriptAlreadyRunning(script), c.accepted);
    }
}

// The store file was made by root, so uid 4242 doesn't own it. Only a test run as root can count
// on that.
TEST_F(FSMonitorTest, AUserWhoDoesntOwnTheScriptStoreGetsNoStore) {
    VORN_SKIP_UNLESS_ROOT();
    Result<QString> handed =
        monitor.startNewRunWithRoot({4242, ::getpid()}, rootUUID, ::getpid(), storePath, rootPath);
    ASSERT_FALSE(handed.ok());
    EXPECT_EQ(handed.error().code(), EPERM);
}

TEST_F(FSMonitorTest, AUsersStoreLearnsNoNameFromAFolderTheUserCantList) {
    VORN_SKIP_UNLESS_ROOT();
    const uid_t user = 4242;
    // The user owns the script store and the root, so the run start is accepted and only the
    // hidden folder is out of reach.
    ASSERT_EQ(::chown(storePath.toLocal8Bit().constData(), user, user), 0);
    ASSERT_EQ(::chown(rootPath.toLocal8Bit().constData(), user, user), 0);
    ::chmod(dir.path().toLocal8Bit().constData(), 0755);
    const QString hidden = dir.makeFolder(QStringLiteral("root/hidden"));
    ASSERT_EQ(::chmod(hidden.toLocal8Bit().constData(), 0700), 0); // root's own

    Result<QString> handed =
        monitor.startNewRunWithRoot({user, ::getpid()}, rootUUID, ::getpid(), storePath, rootPath);
    ASSERT_TRUE(handed.ok());
    const QString next = monitor.currentStoreUUID(rootUUID);
    change(FsEventType::Created, QStringLiteral("visible"));
    change(FsEventType::Created, QStringLiteral("hidden/secret-name"));
    monitor.saveStores();
    // Not even "hidden" appears, although the user could list that name: the change below it
    // leaves no node at all.
    EXPECT_EQ(test::savedMonitorTree(next, user), MonitorTree({{"", 0}, {"visible", 1}}));
    // With a change left out, the record isn't complete, so the root can't count as trusted.
    EXPECT_FALSE(monitor.isTrusted(rootUUID));
}

// The run is started with the link's path while the event carries the real one. The two must be
// matched, or the change would seem to lie outside the root.
TEST_F(FSMonitorTest, ARootReachedThroughALinkRecordsItsChanges) {
    const QString link = dir.filePath(QStringLiteral("link"));
    ASSERT_EQ(::symlink(rootPath.toLocal8Bit().constData(), link.toLocal8Bit().constData()), 0);
    ASSERT_TRUE(
        monitor.startNewRunWithRoot({owner, ::getpid()}, rootUUID, ::getpid(), storePath, link)
            .ok());
    change(FsEventType::Created, QStringLiteral("x"));
    EXPECT_EQ(current(), MonitorTree({{"", 0}, {"x", 1}}));
}

// No run is started: reloading script stores doesn't depend on a monitored root. The three trash
// paths differ in form, a home trash and two at the top of a volume, one of them with a user's
// number; notes.txt is left out for its ending.
TEST_F(FSMonitorTest, ChangedScriptStoresAreReloadedUnlessInATrash) {
    change(FsEventType::Modified, QStringLiteral("/home/a/.local/share/Vorn/Vorn6Pro.vorndata"));
    change(FsEventType::Modified, QStringLiteral("/home/a/.local/share/Trash/files/x.vorndata"));
    change(FsEventType::Modified, QStringLiteral("/media/disk/.Trash/x.vorndata"));
    change(FsEventType::Modified, QStringLiteral("/media/disk/.Trash-1000/x.vorndata"));
    change(FsEventType::Modified, QStringLiteral("/home/a/notes.txt"));
    EXPECT_EQ(registry.refreshed(),
              QList<QString>({QStringLiteral("/home/a/.local/share/Vorn/Vorn6Pro.vorndata")}));
}

// The same rename is sent twice with a run start between. The first leaves the location alone, as
// no root is monitored yet; the second moves it to "Vorn 2".
TEST_F(FSMonitorTest, TheApplicationIsFollowedWhenRenamedWhileARootIsMonitored) {
    application.setApplicationLocation(rootPath + QStringLiteral("/Vorn"), 0);
    change(FsEventType::Renamed, QStringLiteral("Vorn"), QStringLiteral("Vorn 2"));
    EXPECT_EQ(application.applicationLocation(), rootPath + QStringLiteral("/Vorn"));
    startRun();
    change(FsEventType::Renamed, QStringLiteral("Vorn"), QStringLiteral("Vorn 2"));
    EXPECT_EQ(application.applicationLocation(), rootPath + QStringLiteral("/Vorn 2"));
}
