#include "StillpassRunFixture.h"

#include "core/ipc/BusNames.h"
#include "support/ProcessSignal.h"
#include "support/Programs.h"
#include "support/SystemUsers.h"
#include "support/VolumeFixtures.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QThread>

#include <csignal>
#include <fcntl.h>
#include <memory>
#include <optional>
#include <string>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

using namespace vorn;

namespace {

using StillpassRunTest = test::StillpassRunFixture;

// Processes of another user, one in each folder (made theirs), each making 50 folders with a
// file in each and deleting them again, round after round: ext4 gives the new folders the
// numbers of folders just deleted, whose changes the daemon may still be placing.
void churnAsAnotherUser(const QStringList& folders, int rounds) {
    constexpr int kFolders = 50;
    // Every name is made before the fork: the children make only system calls. They work in
    // their folders by relative names, since the folders above may be closed to that user.
    struct Made {
        std::string folder;
        std::string file;
    };
    std::vector<Made> names;
    for (int i = 0; i < kFolders; ++i)
        names.push_back({"d" + std::to_string(i), "d" + std::to_string(i) + "/f"});
    std::vector<QByteArray> paths;
    for (const QString& folder : folders) {
        paths.push_back(test::nativePath(folder));
        ASSERT_EQ(::mkdir(paths.back().constData(), 0755), 0);
        ASSERT_EQ(::chown(paths.back().constData(), test::kNobody, test::kNobody), 0);
    }
    std::vector<pid_t> workers;
    for (const QByteArray& path : paths) {
        const pid_t child = ::fork();
        if (child == 0) {
            const uid_t user = test::kNobody;
            if (::chdir(path.constData()) != 0 || ::syscall(SYS_setgroups, 0, nullptr) != 0 ||
                ::syscall(SYS_setresgid, user, user, user) != 0 ||
                ::syscall(SYS_setresuid, user, user, user) != 0)
                ::_exit(1);
            for (int round = 0; round < rounds; ++round) {
                for (const Made& name : names) {
                    const int fd =
                        ::mkdir(name.folder.c_str(), 0755) == 0
                            ? ::open(name.file.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644)
                            : -1;
                    if (fd < 0 || ::close(fd) != 0) ::_exit(2);
                }
                for (const Made& name : names)
                    if (::unlink(name.file.c_str()) != 0 || ::rmdir(name.folder.c_str()) != 0)
                        ::_exit(3);
            }
            ::_exit(0);
        }
        if (child > 0) workers.push_back(child);
    }
    EXPECT_EQ(workers.size(), paths.size());
    for (pid_t worker : workers) {
        int status = 0;
        EXPECT_EQ(::waitpid(worker, &status, 0), worker);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    }
}

} // namespace

TEST_F(StillpassRunTest, AFileMadeJustBeforeARunWhileTheDaemonWorksThroughABacklogIsCopied) {
    shell(QStringLiteral("mkdir -p '%1/a' && echo kept > '%1/a/kept'").arg(source()));
    ASSERT_TRUE(runBackup().succeeded());
    for (int round = 0; round < 3; ++round) {
        SCOPED_TRACE(round);
        // Eight processes make 48,000 files beside the roots: the daemon has a backlog.
        std::vector<std::unique_ptr<QProcess>> busy;
        for (int writer = 0; writer < 8; ++writer) {
            const QString folder =
                mountPoint + QStringLiteral("/busy/%1/%2").arg(round).arg(writer);
            busy.push_back(std::make_unique<QProcess>());
            busy.back()->start(
                QStringLiteral("/bin/sh"),
                {QStringLiteral("-c"),
                 QStringLiteral("mkdir -p '%1' && cd '%1' && seq 6000 | xargs touch").arg(folder)});
        }
        for (const auto& writer : busy)
            ASSERT_TRUE(writer->waitForStarted());
        const QString name = QStringLiteral("a/made-before-run-%1").arg(round);
        shell(QStringLiteral("echo new > '%1'").arg(source(name)));
        runTrustedBackup();
        EXPECT_EQ(contentsOf(destination(name)), "new\n");
        for (const auto& writer : busy)
            ASSERT_TRUE(writer->waitForFinished(120'000));
    }
}

TEST_F(StillpassRunTest, AChangeByAProcessGivenAKilledEnginesPidIsCopied) {
    shell(QStringLiteral("mkdir -p '%1/a' && echo kept > '%1/a/kept'").arg(source()));
    ASSERT_TRUE(runBackup().succeeded());

    // An engine that starts its run of the source and ends without saying so.
    QProcess engine;
    engine.start(
        QStringLiteral("/bin/sh"),
        {QStringLiteral("-c"),
         QStringLiteral("exec dbus-send --system --print-reply --dest=%1 %2 %3.%4 "
                        "string:%5 int32:$$ string:'%6' string:'%7'")
             .arg(ipc::kVorndMonitorService, ipc::kVorndMonitorPath, ipc::kVorndMonitorInterface,
                  ipc::kStartNewRunWithRootMethod, rootUUIDOf(source()), storePath, source())});
    ASSERT_TRUE(engine.waitForStarted());
    const pid_t enginePid = pid_t(engine.processId());
    ASSERT_TRUE(engine.waitForFinished(20'000));
    ASSERT_EQ(engine.exitCode(), 0) << engine.readAllStandardError().toStdString();

    // A process given the ended engine's pid changes a file in the root.
    const QByteArray changed = QFile::encodeName(source(QStringLiteral("a/by-reused-pid")));
    bool reused = false;
    for (int attempt = 0; attempt < 200 && !reused; ++attempt) {
        QFile lastPid(QStringLiteral("/proc/sys/kernel/ns_last_pid"));
        ASSERT_TRUE(lastPid.open(QIODevice::WriteOnly));
        lastPid.write(QByteArray::number(enginePid - 1));
        lastPid.close();
        const pid_t child = ::fork();
        if (child == 0) {
            if (::getpid() != enginePid) ::_exit(1);
            const int fd = ::open(changed.constData(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
            const bool written = fd >= 0 && ::write(fd, "reused\n", 7) == 7;
            ::_exit(written && ::close(fd) == 0 ? 0 : 2);
        }
        int status = 0;
        ASSERT_EQ(::waitpid(child, &status, 0), child);
        ASSERT_NE(WEXITSTATUS(status), 2);
        reused = WEXITSTATUS(status) == 0;
    }
    if (!reused) GTEST_SKIP() << "another process kept taking the pid";

    runTrustedBackup();
    EXPECT_EQ(contentsOf(destination(QStringLiteral("a/by-reused-pid"))), "reused\n");
}

TEST_F(StillpassRunTest, AFileWithTwoNamesInTwoFoldersChangedThroughEitherIsCopiedUnderBoth) {
    // An hour old: each change is later than what the catalog keeps.
    shell(QStringLiteral("mkdir -p '%1/a' '%1/b' && echo old > '%1/a/file' && "
                         "touch -d '1 hour ago' '%1/a/file' && ln '%1/a/file' '%1/b/other-name'")
              .arg(source()));
    ASSERT_TRUE(runBackup().succeeded());
    // Each run is handed a change recorded under one name only. Every change is dated a few
    // minutes after the one before.
    int minutesAgo = 50;
    for (const QString& through :
         {QStringLiteral("a/file"), QStringLiteral("b/other-name"), QStringLiteral("a/file")}) {
        SCOPED_TRACE(through.toStdString());
        const QByteArray contents = "changed through " + through.toUtf8() + '\n';
        shell(QStringLiteral("printf '%1' > '%2' && touch -d '%3 minutes ago' '%2'")
                  .arg(QString::fromUtf8(contents).replace(u'\n', QStringLiteral("\\n")),
                       source(through))
                  .arg(minutesAgo));
        minutesAgo -= 10;
        runTrustedBackup();
        EXPECT_EQ(contentsOf(destination(QStringLiteral("a/file"))), contents);
        EXPECT_EQ(contentsOf(destination(QStringLiteral("b/other-name"))), contents);
    }
}

TEST_F(StillpassRunTest, ChangesOnVolumesMountedInsideTheSourceBeforeOrAfterARunAreCopied) {
    test::TempDir images;
    const QString inner =
        test::makeExt4Image(images, QStringLiteral("inner.img"), test::freshFileSystemUuid());
    const QString later =
        test::makeExt4Image(images, QStringLiteral("later.img"), test::freshFileSystemUuid());
    test::ImageGuard innerImage(inner), laterImage(later);
    // The mount table writes the space of the later one's mount point as an escape.
    shell(QStringLiteral("mkdir -p '%1/inner' '%1/later volume'").arg(source()));
    test::MountPointGuard innerMount(source(QStringLiteral("inner")));
    test::MountPointGuard laterMount(source(QStringLiteral("later volume")));
    test::runSetupTool(QStringLiteral("mount"), {QStringLiteral("-o"), QStringLiteral("loop"),
                                                 inner, source(QStringLiteral("inner"))});
    shell(QStringLiteral("echo old > '%1' && touch -d '1 hour ago' '%1'")
              .arg(source(QStringLiteral("inner/file"))));
    ASSERT_TRUE(runBackup().succeeded());
    ASSERT_EQ(contentsOf(destination(QStringLiteral("inner/file"))), "old\n");

    // A change on the volume that was there, and a volume mounted since, written after.
    shell(QStringLiteral("echo changed > '%1/inner/file' && echo new > '%1/inner/new'")
              .arg(source()));
    test::runSetupTool(QStringLiteral("mount"), {QStringLiteral("-o"), QStringLiteral("loop"),
                                                 later, source(QStringLiteral("later volume"))});
    shell(QStringLiteral("echo first > '%1'").arg(source(QStringLiteral("later volume/first"))));
    runTrustedBackup();
    EXPECT_EQ(contentsOf(destination(QStringLiteral("inner/file"))), "changed\n");
    EXPECT_EQ(contentsOf(destination(QStringLiteral("inner/new"))), "new\n");
    EXPECT_EQ(contentsOf(destination(QStringLiteral("later volume/first"))), "first\n");

    // The later volume is watched from then on.
    shell(QStringLiteral("echo second > '%1'").arg(source(QStringLiteral("later volume/second"))));
    runTrustedBackup();
    EXPECT_EQ(contentsOf(destination(QStringLiteral("later volume/second"))), "second\n");
}

TEST_F(StillpassRunTest, AFuseVolumeInsideTheSourceIsListedInFullByEveryRun) {
    test::TempDir outside;
    const QString backing = outside.makeFolder(QStringLiteral("backing"));
    shell(QStringLiteral("mkdir -p '%1'").arg(source(QStringLiteral("view"))));
    test::MountPointGuard viewMount(source(QStringLiteral("view")));
    if (std::optional<QString> whyNot =
            test::mountFuseView(backing, source(QStringLiteral("view"))))
        GTEST_SKIP() << whyNot->toStdString();
    ASSERT_TRUE(runBackup().succeeded());
    // Changes below it are made where no event reports them.
    for (const char* name : {"first", "second"}) {
        SCOPED_TRACE(name);
        outside.writeFile(QStringLiteral("backing/") + QLatin1String(name), name);
        runTrustedBackup();
        EXPECT_EQ(contentsOf(destination(QStringLiteral("view/") + QLatin1String(name))), name);
    }
}

TEST_F(StillpassRunTest, ARootReachedThroughABindMountHasItsChangesCopied) {
    // The destination is reached through a bind mount of the volume's folder "data", the
    // source through the volume's own mount, which was watched first.
    shell(QStringLiteral("mkdir -p '%1/data/dst' && echo old > '%2' && touch -d '1 hour ago' '%2'")
              .arg(mountPoint, source(QStringLiteral("file"))));
    const QString view = work.makeFolder(QStringLiteral("view"));
    test::MountPointGuard viewMount(view);
    test::runSetupTool(QStringLiteral("mount"),
                       {QStringLiteral("--bind"), mountPoint + QStringLiteral("/data"), view});
    useRoots(source(), view + QStringLiteral("/dst"));
    ASSERT_TRUE(runBackup().succeeded());
    ASSERT_EQ(contentsOf(view + QStringLiteral("/dst/file")), "old\n");

    // The copy deleted through either mount is made again, and the source's change copied.
    for (const QString& deleted :
         {view + QStringLiteral("/dst/file"), mountPoint + QStringLiteral("/data/dst/file")}) {
        SCOPED_TRACE(deleted.toStdString());
        shell(QStringLiteral("rm '%1'").arg(deleted));
        runTrustedBackup();
        EXPECT_EQ(contentsOf(view + QStringLiteral("/dst/file")), "old\n");
    }
    shell(QStringLiteral("echo new > '%1'").arg(source(QStringLiteral("added"))));
    runTrustedBackup();
    EXPECT_EQ(contentsOf(view + QStringLiteral("/dst/added")), "new\n");
}

TEST_F(StillpassRunTest, ARunKilledWhileFillingAFolderLeavesDataTheNextRunDoesNotTrust) {
    // A folder backed up, then replaced by a folder moved in whole that holds the same files
    // and as many new ones: the only change recorded for the new ones is their folder's. The
    // old ones are touched without being changed: the run looks at them first, saving its
    // data along the way (about every thousand of them), then copies the new ones.
    constexpr int kFiles = 20000;
    const QString newFolder = source(QStringLiteral("new"));
    const QString staging = mountPoint + QStringLiteral("/staging");
    const auto names = [](int from, int to) {
        return QStringLiteral("seq -f 'f%05g' %1 %2 | xargs touch -d '1 hour ago'")
            .arg(from)
            .arg(to);
    };
    ASSERT_NO_FATAL_FAILURE(shell(QStringLiteral("mkdir -p '%1' '%2' && cd '%1' && ")
                                      .arg(newFolder, staging + QStringLiteral("/new")) +
                                  names(0, kFiles / 2 - 1)));
    ASSERT_TRUE(runBackup().succeeded());
    ASSERT_NO_FATAL_FAILURE(
        shell(QStringLiteral("cd '%1/new' && cp -a '%2'/f* . && ").arg(staging, newFolder) +
              names(kFiles / 2, kFiles - 1) +
              QStringLiteral(" && mv '%1' '%2/old' && mv '%2/new' '%1' && chmod 644 '%1'/f0*")
                  .arg(newFolder, staging)));

    // Killed while it copies the second half.
    QProcess engine;
    engine.setProcessEnvironment(environment());
    engine.start(test::builtProgram(QStringLiteral("vorn-engine")),
                 {storePath, QStringLiteral("Backup")});
    ASSERT_TRUE(engine.waitForStarted());
    const QDir copies(destination(QStringLiteral("new")));
    while (engine.state() == QProcess::Running &&
           copies.entryList(QDir::Files | QDir::NoDotAndDotDot).size() < kFiles * 3 / 4)
        QThread::msleep(5);
    if (engine.state() != QProcess::Running) GTEST_SKIP() << "the run ended before it was killed";
    test::signalProcess(pid_t(engine.processId()), SIGKILL);
    ASSERT_TRUE(engine.waitForFinished(20'000));
    ASSERT_LT(copies.entryList(QDir::Files | QDir::NoDotAndDotDot).size(), kFiles);

    shell(QStringLiteral("echo changed > '%1'").arg(source(QStringLiteral("changed"))));
    const int trustedBefore = trustedHandovers();
    ASSERT_TRUE(runBackup().succeeded());
    EXPECT_EQ(trustedHandovers(), trustedBefore);
    EXPECT_EQ(copies.entryList(QDir::Files | QDir::NoDotAndDotDot).size(), kFiles);
    EXPECT_EQ(contentsOf(destination(QStringLiteral("changed"))), "changed\n");
}

TEST_F(StillpassRunTest, RootsOnAVolumeWhoseFirstWatchedRootsAreGoneHaveTheirChangesCopied) {
    ASSERT_TRUE(runBackup().succeeded());
    // The volume was first watched through the roots of another script, now deleted.
    shell(QStringLiteral("rm -r '%1' '%2' && mkdir -p '%3/a' '%3/b' && echo kept > '%3/a/kept'")
              .arg(source(), destination(), mountPoint + QStringLiteral("/other")));
    useRoots(mountPoint + QStringLiteral("/other/a"), mountPoint + QStringLiteral("/other/b"));
    ASSERT_TRUE(runBackup().succeeded());
    shell(QStringLiteral("echo new > '%1/other/a/new'").arg(mountPoint));
    runTrustedBackup();
    EXPECT_EQ(contentsOf(mountPoint + QStringLiteral("/other/b/new")), "new\n");
}

TEST_F(StillpassRunTest, AnotherUsersChangesOnTheVolumeLeaveTheRootsTrusted) {
    shell(QStringLiteral("mkdir -p '%1/a' '%2' && echo kept > '%1/a/kept'")
              .arg(source(), mountPoint + QStringLiteral("/busy")));
    ASSERT_TRUE(runBackup().succeeded());
    // Four of them beside the roots and one in the source, each making and deleting 5,000
    // folders and files.
    QStringList folders;
    for (int worker = 0; worker < 4; ++worker)
        folders.append(mountPoint + QStringLiteral("/busy/%1").arg(worker));
    folders.append(source(QStringLiteral("busy")));
    churnAsAnotherUser(folders, 100);
    shell(QStringLiteral("echo new > '%1'").arg(source(QStringLiteral("a/after"))));
    runTrustedBackup();
    EXPECT_EQ(contentsOf(destination(QStringLiteral("a/after"))), "new\n");
    EXPECT_FALSE(daemonLog().contains(QStringLiteral("Couldn't find a changed folder")))
        << daemonLog().toStdString();
}
