#include "core/auth/AuthFile.h"
#include "core/ipc/Bus.h"
#include "core/ipc/BusNames.h"

#include "FreshAuthFile.h"
#include "ProgramStores.h"
#include "support/Programs.h"
#include "support/Skip.h"
#include "support/SystemUsers.h"
#include "support/TempDir.h"

#include <QDBusConnectionInterface>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTest>

#include <gtest/gtest.h>

#include <atomic>
#include <cerrno>
#include <grp.h>
#include <optional>
#include <pwd.h>
#include <spawn.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <sys/sysmacros.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

extern char** environ;

using namespace vorn;
using vorn::test::kNobody;
using vorn::test::nativePath;

namespace {

constexpr int kWaitMs = 60'000;

std::optional<QByteArray> contentsOf(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) return std::nullopt;
    return file.readAll();
}

// The lines "Uid:", "Gid:" and "Groups:" of a process's status, as the kernel keeps them.
QString idLine(pid_t pid, const char* key) {
    const auto status = contentsOf(QStringLiteral("/proc/%1/status").arg(pid));
    for (const QByteArray& line : status.value_or(QByteArray()).split('\n'))
        if (line.startsWith(key)) return QString::fromLatin1(line.mid(qstrlen(key))).simplified();
    return {};
}

QString whySetuidCantWork(const QString& folder) {
    if (::geteuid() != 0) return QStringLiteral("needs root (CI runs as root)");
    const auto status = contentsOf(QStringLiteral("/proc/self/status")).value_or(QByteArray());
    if (status.contains("NoNewPrivs:\t1")) return QStringLiteral("runs under no-new-privileges");
    struct statvfs fs {};
    if (::statvfs(nativePath(folder).constData(), &fs) != 0 || (fs.f_flag & ST_NOSUID))
        return QStringLiteral("the temporary folder is on a nosuid mount");
    return {};
}

// A set-uid root copy of the engine in a root-owned temporary folder, laid out as installed,
// run by an ordinary user (nobody) through setpriv; and a store of that user.
class SetuidEngineTest : public ::testing::Test {
protected:
    void SetUp() override {
        if (const QString why = whySetuidCantWork(install.path()); !why.isEmpty())
            GTEST_SKIP() << why.toStdString();
        ASSERT_EQ(::chmod(nativePath(install.path()).constData(), 0755), 0);
        ASSERT_TRUE(QDir(install.path()).mkpath(QStringLiteral("libexec/vorn")));
        engine = install.filePath(QStringLiteral("libexec/vorn/vorn-engine"));
        ASSERT_TRUE(QFile::copy(test::builtProgram(QStringLiteral("vorn-engine")), engine));
        ASSERT_EQ(::chown(nativePath(engine).constData(), 0, 0), 0);
        ASSERT_EQ(::chmod(nativePath(engine).constData(), 04755), 0);

        // The user's store, in a folder of theirs.
        ASSERT_EQ(::chmod(nativePath(home.path()).constData(), 0755), 0);
        storeFolder = home.filePath(QStringLiteral("Vorn"));
        ASSERT_TRUE(QDir().mkpath(storeFolder));
        storePath = storeFolder + QStringLiteral("/Vorn6Pro.vorndata");
        test::makeStoreWithRunScript(storePath, QStringLiteral("Photos"));
        for (const QString& path : {storeFolder, storePath})
            ASSERT_EQ(::chown(nativePath(path).constData(), kNobody, kNobody), 0);
        ASSERT_EQ(::chmod(nativePath(storeFolder).constData(), 0700), 0);
    }

    // Runs a program as nobody; `environment` adds to the test's own.
    ToolResult runAsNobody(const QString& program, const QStringList& arguments,
                           const QProcessEnvironment& environment = {}) {
        ToolOptions options;
        QProcessEnvironment merged = QProcessEnvironment::systemEnvironment();
        merged.insert(environment);
        options.environment = merged;
        auto result = ToolRunner::run(QStringLiteral("setpriv"),
                                      asNobody() + QStringList{program} + arguments, options);
        EXPECT_TRUE(result.ok());
        return result.ok() ? result.value() : ToolResult{};
    }

    static QStringList asNobody() {
        return {QStringLiteral("--reuid=65534"), QStringLiteral("--regid=65534"),
                QStringLiteral("--clear-groups")};
    }

    test::FreshAuthFile freshAuth;
    test::TempDir install;
    test::TempDir home;
    QString engine;
    QString storeFolder;
    QString storePath;
};

} // namespace

TEST_F(SetuidEngineTest, EveryMaintenanceOptionIsRefusedAndNoAuthFileChanges) {
    ASSERT_TRUE(auth::setUserHasAuth(QStringLiteral("someone"), true).ok());
    const QString testAuthFile = auth::authFilePath();
    // The set-uid engine drops VORN_SYSTEM_ROOT, so it would reach the machine's own file.
    const QString machineAuthFile = QStringLiteral("/var/lib/vorn/auth");
    const auto testBefore = contentsOf(testAuthFile);
    const auto machineBefore = contentsOf(machineAuthFile);
    ASSERT_TRUE(testBefore.has_value());

    for (const QStringList& option : {
             QStringList{"--setAllUsersHaveAuth", "1"},
             QStringList{"--setUserHasAuth", "nobody", "1"},
             QStringList{"--repair-suid"},
             QStringList{"--removeVornd"},
             QStringList{"--installVornd"},
             QStringList{"--installVorndAndSetAuth", "nobody"},
         }) {
        const ToolResult result = runAsNobody(engine, option);
        EXPECT_EQ(result.exitCode, 255) << option.join(' ').toStdString();
    }
    EXPECT_EQ(contentsOf(testAuthFile), testBefore);
    EXPECT_EQ(contentsOf(machineAuthFile), machineBefore);
    EXPECT_FALSE(auth::userHasAuth(QStringLiteral("nobody")));
    struct stat st {};
    ASSERT_EQ(::stat(nativePath(engine).constData(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 04755u);
}

TEST_F(SetuidEngineTest, RunsAsTheRealUserWithItsGroupsWhateverTheEnvironmentSays) {
    // Were VORN_SYSTEM_ROOT kept, this file would let the run act as root.
    ASSERT_TRUE(auth::setUserHasAuth(QStringLiteral("nobody"), true).ok());
    if (const auto machine = contentsOf(QStringLiteral("/var/lib/vorn/auth"));
        machine && machine->contains("nobody"))
        GTEST_SKIP() << "this machine's own auth file names nobody";

    QProcess run;
    run.setProcessChannelMode(QProcess::MergedChannels);
    run.start(QStringLiteral("setpriv"),
              asNobody() +
                  QStringList{engine, storePath, QStringLiteral("Photos"), QStringLiteral("-i")});
    ASSERT_TRUE(run.waitForStarted(kWaitMs));
    const pid_t pid = static_cast<pid_t>(run.processId());
    // Serving means the user was chosen and the store opened.
    const QDBusConnection session = ipc::busConnection(ipc::BusKind::Session);
    const bool serving = QTest::qWaitFor(
        [&] {
            return session.interface()->isServiceRegistered(ipc::engineServiceName(pid)).value() ||
                   run.state() == QProcess::NotRunning;
        },
        kWaitMs);
    ASSERT_TRUE(serving && run.state() == QProcess::Running) << run.readAll().toStdString();

    // Real, effective, saved and file-system ids: root is gone for good.
    EXPECT_EQ(idLine(pid, "Uid:"), QStringLiteral("65534 65534 65534 65534"));
    EXPECT_EQ(idLine(pid, "Gid:"), QStringLiteral("65534 65534 65534 65534"));
    // The user's own groups from the group database, not the caller's.
    gid_t groups[64];
    int count = 64;
    ASSERT_GE(::getgrouplist("nobody", kNobody, groups, &count), 0);
    QStringList expected;
    for (int i = 0; i < count; ++i)
        expected << QString::number(groups[i]);
    QStringList actual = idLine(pid, "Groups:").split(QLatin1Char(' '), Qt::SkipEmptyParts);
    std::sort(expected.begin(), expected.end());
    std::sort(actual.begin(), actual.end());
    EXPECT_EQ(actual, expected);
    run.kill();
    run.waitForFinished(kWaitMs);
}

TEST_F(SetuidEngineTest, TheToolFolderOfTheEnvironmentIsNotUsedInARun) {
    // A desktop notice of the run would start this stand-in, were VORN_TOOL_DIR kept.
    test::TempDir tools;
    ASSERT_EQ(::chmod(nativePath(tools.path()).constData(), 0777), 0);
    const QString marker = tools.filePath(QStringLiteral("notice-shown"));
    tools.writeFile(QStringLiteral("notify-send"),
                    "#!/bin/sh\necho shown >> '" + nativePath(marker) + "'\nexit 0\n");
    ASSERT_EQ(::chmod(nativePath(tools.filePath(QStringLiteral("notify-send"))).constData(), 0755),
              0);
    QProcessEnvironment environment;
    environment.insert(QStringLiteral("VORN_TOOL_DIR"), tools.path());

    // The engine as an ordinary program honours the folder...
    const ToolResult plain = runAsNobody(test::builtProgram(QStringLiteral("vorn-engine")),
                                         {storePath, QStringLiteral("Photos")}, environment);
    ASSERT_EQ(plain.exitCode, 0) << plain.standardError.toStdString();
    // The run's notices, as it began and as it ended: the engine doesn't wait for them, and
    // either may still be on its way when the engine has gone.
    const auto noticesShown = [&marker] {
        QFile shown(marker);
        return shown.open(QIODevice::ReadOnly) ? shown.readAll().count('\n') : 0;
    };
    ASSERT_TRUE(QTest::qWaitFor([&] { return noticesShown() >= 2; }, kWaitMs))
        << plain.standardError.toStdString();
    ASSERT_TRUE(QFile::remove(marker));

    // ...the set-uid one doesn't, and its run still completes.
    const ToolResult setuid =
        runAsNobody(engine, {storePath, QStringLiteral("Photos")}, environment);
    EXPECT_EQ(setuid.exitCode, 0) << setuid.standardError.toStdString();
    EXPECT_FALSE(QFile::exists(marker));
}

// Given a path to something that isn't the user's own file as its store, the engine opens
// nothing there for writing: not a root-only file, nor a device or a FIFO of the user's, nor a
// root program being started (whose start a writer would fail with ETXTBSY).
TEST_F(SetuidEngineTest, NothingButTheUsersOwnFileIsOpenedForWritingAsTheStore) {
    const QString rootOnly = install.writeFile(QStringLiteral("root-only.vorndata"), "secret\n");
    ASSERT_EQ(::chmod(nativePath(rootOnly).constData(), 0600), 0);
    const QString device = install.filePath(QStringLiteral("device.vorndata"));
    ASSERT_EQ(::mknod(nativePath(device).constData(), S_IFCHR | 0600, makedev(1, 3)), 0);
    const QString fifo = install.filePath(QStringLiteral("fifo.vorndata"));
    ASSERT_EQ(::mkfifo(nativePath(fifo).constData(), 0600), 0);
    for (const QString& path : {device, fifo})
        ASSERT_EQ(::chown(nativePath(path).constData(), kNobody, kNobody), 0);
    const QString program = install.filePath(QStringLiteral("program.vorndata"));
    ASSERT_TRUE(QFile::copy(QStringLiteral("/bin/true"), program));
    ASSERT_EQ(::chmod(nativePath(program).constData(), 0755), 0);

    const int watcher = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    ASSERT_GE(watcher, 0);
    QMap<int, QString> watched;
    for (const QString& path : {rootOnly, device, fifo, program}) {
        // Opens for reading are left out: the program's starts would fill the queue.
        const int watch =
            ::inotify_add_watch(watcher, nativePath(path).constData(), IN_MODIFY | IN_CLOSE_WRITE);
        ASSERT_GE(watch, 0);
        watched.insert(watch, path);
    }

    // Root starts the program over and over while the engine is pointed at it.
    std::atomic<bool> stop = false;
    std::atomic<int> starts = 0, busy = 0;
    std::thread starter([&] {
        const QByteArray path = nativePath(program);
        char* const argv[] = {const_cast<char*>(path.constData()), nullptr};
        while (!stop) {
            pid_t pid = -1;
            const int failed = ::posix_spawn(&pid, argv[0], nullptr, nullptr, argv, environ);
            if (failed == ETXTBSY) ++busy;
            if (failed == 0) {
                ::waitpid(pid, nullptr, 0);
                ++starts;
            }
        }
    });
    for (int round = 0; round < 10; ++round)
        for (const QString& path : {rootOnly, device, fifo, program}) {
            SCOPED_TRACE(path.toStdString());
            const ToolResult refused = runAsNobody(engine, {path, QStringLiteral("Photos")});
            EXPECT_EQ(refused.exitCode, 1);
            EXPECT_TRUE(refused.standardError.contains("Refused to run on the store " +
                                                       nativePath(path)))
                << refused.standardError.toStdString();
        }
    stop = true;
    starter.join();
    EXPECT_GT(starts.load(), 0);
    EXPECT_EQ(busy.load(), 0) << "a start failed while the engine held the program for writing";

    // None was opened for writing: no write, no close of a writer.
    alignas(inotify_event) char buffer[64 * 1024];
    QMap<QString, int> writes;
    ssize_t got;
    while ((got = ::read(watcher, buffer, sizeof buffer)) > 0)
        for (char* at = buffer; at < buffer + got;) {
            const auto* event = reinterpret_cast<const inotify_event*>(at);
            if (event->mask & (IN_MODIFY | IN_CLOSE_WRITE | IN_Q_OVERFLOW))
                ++writes[watched.value(event->wd, QStringLiteral("<events lost>"))];
            at += sizeof(inotify_event) + event->len;
        }
    ::close(watcher);
    EXPECT_TRUE(writes.isEmpty()) << QStringList(writes.keys()).join(u' ').toStdString();
    EXPECT_EQ(contentsOf(rootOnly), QByteArray("secret\n"));
}
