// The real daemon given, by an ordinary user (nobody), paths to files that are not theirs to
// give: a device and a file of root's, and stores padded with holes to fill root's disk.
#include "DaemonProgramFixture.h"

#include "core/ipc/BusNames.h"
#include "core/model/RunScript.h"
#include "core/model/ScriptsModel.h"
#include "core/store/ObjectContext.h"
#include "core/store/ObjectStore.h"
#include "daemon/registry/KnownStores.h"
#include "support/Skip.h"
#include "support/SystemUsers.h"

#include <QDir>
#include <QFile>
#include <QProcess>

#include <cerrno>
#include <fcntl.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

using namespace vorn;
using test::kNobody;
using test::nativePath;

namespace {

// Registers the path as nobody does, through the daemon's monitor on the system bus.
void registerAsNobody(const QString& path) {
    QProcess caller;
    caller.start(QStringLiteral("setpriv"),
                 {QStringLiteral("--reuid=65534"), QStringLiteral("--regid=65534"),
                  QStringLiteral("--clear-groups"), QStringLiteral(VORN_IPC_TEST_PEER),
                  QStringLiteral("call"), QStringLiteral("system"), ipc::kVorndMonitorService,
                  ipc::kVorndMonitorPath, ipc::kVorndMonitorInterface,
                  ipc::kRegisterStoreLocationMethod, path});
    ASSERT_TRUE(caller.waitForFinished(20'000));
    ASSERT_EQ(caller.exitCode(), 0) << caller.readAllStandardError().toStdString();
}

// Every opening and reading of the files watched, from the moment it is made.
class OpeningsWatch {
public:
    explicit OpeningsWatch(const QStringList& paths) : fd_(::inotify_init1(IN_NONBLOCK)) {
        for (const QString& path : paths)
            EXPECT_GE(::inotify_add_watch(fd_, nativePath(path).constData(),
                                          IN_OPEN | IN_ACCESS | IN_DONT_FOLLOW),
                      0)
                << path.toStdString();
    }
    ~OpeningsWatch() { ::close(fd_); }
    OpeningsWatch(const OpeningsWatch&) = delete;
    OpeningsWatch& operator=(const OpeningsWatch&) = delete;

    // The events read so far.
    int events() {
        alignas(inotify_event) char buffer[4096];
        for (ssize_t n; (n = ::read(fd_, buffer, sizeof buffer)) > 0;)
            for (char* at = buffer; at < buffer + n;) {
                const auto* event = reinterpret_cast<const inotify_event*>(at);
                if (event->mask & (IN_OPEN | IN_ACCESS)) ++events_;
                at += sizeof(inotify_event) + event->len;
            }
        return events_;
    }

private:
    int fd_;
    int events_ = 0;
};

struct RegisteredFilesDaemonTest : test::DaemonProgramFixture {
    void SetUp() override {
        VORN_SKIP_UNLESS_ROOT();
        ASSERT_TRUE(QDir().mkpath(supportFolder()));
        ASSERT_EQ(::chmod(nativePath(users.path()).constData(), 0755), 0);
        home = users.makeFolder(QStringLiteral("home"));
        ASSERT_EQ(::chown(nativePath(home).constData(), kNobody, kNobody), 0);
    }
    void TearDown() override { stopDaemon(); }

    // A store of nobody's in their folder holding one script whose name is `nameBytes` long,
    // padded with a hole to `length` bytes.
    QString makeStore(const QString& name, qsizetype nameBytes, qint64 length) {
        const QString path = home + QLatin1Char('/') + name;
        auto store = store::ObjectStore::open(path, model::scriptsModelWithClasses(),
                                              store::OpenMode::ReadWriteCreate)
                         .value();
        auto context = store::ObjectContext::create(store).value();
        context->insertAs<model::RunScript>(QStringLiteral("RunScript"))
            ->setName(QString(nameBytes, QLatin1Char('n')));
        EXPECT_TRUE(context->save().ok());
        context.reset();
        store.reset();
        EXPECT_TRUE(QFile::resize(path, length));
        EXPECT_EQ(::chown(nativePath(path).constData(), kNobody, kNobody), 0);
        return path;
    }

    // What the daemon's copies of the stores take on the disk.
    qint64 copiesOnDisk() const {
        qint64 bytes = 0;
        const QDir copies(supportFolder() + QStringLiteral("/Store Copies"));
        for (const QString& name : copies.entryList(QDir::Files | QDir::Hidden)) {
            struct stat st {};
            if (::lstat(nativePath(copies.filePath(name)).constData(), &st) == 0)
                bytes += qint64(st.st_blocks) * 512;
        }
        return bytes;
    }

    test::TempDir users;
    QString home;
};

} // namespace

TEST_F(RegisteredFilesDaemonTest, ADeviceOrARootOnlyFileIsRefusedWithoutBeingOpened) {
    // A device of nobody's, and root's own file beside a link to it in nobody's folder.
    const QString device = home + QStringLiteral("/device.vorndata");
    ASSERT_EQ(::mknod(nativePath(device).constData(), S_IFCHR | 0600, ::makedev(1, 3)), 0);
    ASSERT_EQ(::chown(nativePath(device).constData(), kNobody, kNobody), 0);
    const QString secret = users.makeFolder(QStringLiteral("secret"));
    ASSERT_EQ(::chmod(nativePath(secret).constData(), 0700), 0);
    const QString rootsFile = users.writeFile(QStringLiteral("secret/Vorn6Pro.vorndata"), "root");
    const QString link = home + QStringLiteral("/link.vorndata");
    ASSERT_EQ(::symlink(nativePath(rootsFile).constData(), nativePath(link).constData()), 0);
    ASSERT_EQ(::lchown(nativePath(link).constData(), kNobody, kNobody), 0);
    // Registered earlier as well: the daemon reads them at its start and at their refreshes.
    for (const QString& path : {device, rootsFile})
        ASSERT_TRUE(daemon::KnownStores(supportFolder()).add(path, kNobody).value());

    OpeningsWatch watch({device, rootsFile});
    startDaemon();
    for (const QString& path : {device, rootsFile, link}) {
        SCOPED_TRACE(path.toStdString());
        registerAsNobody(path);
        EXPECT_TRUE(waitForDaemonLog(QStringLiteral("Refused to register the store ") + path))
            << daemonLog().toStdString();
    }
    for (const QString& path : {device, rootsFile}) {
        SCOPED_TRACE(path.toStdString());
        callMonitorService(ipc::kRefreshStoreAtPathMethod, {path});
        EXPECT_TRUE(waitForDaemonLog(QStringLiteral("Couldn't create a manager from ") + path))
            << daemonLog().toStdString();
    }
    EXPECT_TRUE(daemonLog().contains(QStringLiteral("isn't a regular file")));
    EXPECT_TRUE(daemonLog().contains(QStringLiteral("belongs to uid 0, not to uid 65534")));
    EXPECT_EQ(watch.events(), 0);
    EXPECT_EQ(daemon.state(), QProcess::Running);
}

TEST_F(RegisteredFilesDaemonTest, StoresPaddedWithHolesAreRefusedOrCopiedSparselyWithinAShare) {
    // Eight stores of 500 MiB, and eight of 60 MiB holding 1.5 MiB each: dense copies of the
    // small ones alone would take 480 MiB.
    constexpr qint64 kMiB = 1 << 20;
    QStringList huge, padded;
    for (int i = 0; i < 8; ++i) {
        huge.append(makeStore(QStringLiteral("huge%1.vorndata").arg(i), 1024, 500 * kMiB));
        padded.append(
            makeStore(QStringLiteral("padded%1.vorndata").arg(i), 3 * kMiB / 2, 60 * kMiB));
    }
    startDaemon();
    for (const QString& path : huge + padded) {
        SCOPED_TRACE(path.toStdString());
        registerAsNobody(path);
        callMonitorService(ipc::kRefreshStoreAtPathMethod, {path});
        ASSERT_TRUE(waitForDaemonLog(QStringLiteral("Reloaded store from ") + path))
            << daemonLog().toStdString();
    }
    for (const QString& path : huge) {
        EXPECT_TRUE(daemonLog().contains(QStringLiteral("The store %1 is too large").arg(path)));
        EXPECT_TRUE(daemonLog().contains(QStringLiteral("Couldn't create a manager from ") + path));
    }
    for (const QString& path : padded)
        EXPECT_FALSE(daemonLog().contains(QStringLiteral("Couldn't create a manager from ") + path))
            << daemonLog().toStdString();
    // Each copy holds what its store holds, no more: well within the user's share.
    EXPECT_LT(copiesOnDisk(), 8 * 2 * kMiB);
    EXPECT_TRUE(daemonLog().contains(
        QStringLiteral("The copies of the stores of uid 65534 take ")))
        << daemonLog().toStdString();
}
