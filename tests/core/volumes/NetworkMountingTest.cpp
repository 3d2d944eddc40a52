#include "core/volumes/NetworkMounting.h"
#include "core/volumes/LocalMounting.h"
#include "core/volumes/MountedVolumes.h"
#include "core/volumes/VolumeErrors.h"

#include "support/Skip.h"
#include "support/VolumeFixtures.h"

#include "core/util/Paths.h"

#include <QFileInfo>

#include <gtest/gtest.h>

using namespace vorn;
using namespace vorn::volumes;

namespace {
// Stands in for "mount": records the call, then mounts a scratch file system on the folder it
// was given (its last argument), so what follows sees a real mount point.
const QByteArray kMountForReal = "for last; do :; done\n"
                                 "exec /usr/bin/mount -t tmpfs vorn-test \"$last\"\n";

// Also the base name of the record file: the calls of this tool are kept in "mount.calls" in the
// test's temporary folder.
const QString kTool = QStringLiteral("mount");
} // namespace

// The password holds a space and a comma on purpose. In a "-o" list a comma starts a new option,
// so a password placed there would be cut after "pa ss"; the test expects it in the environment
// instead.
TEST(NetworkMounting, RootMountsASmbShareWithThePasswordOutOfTheCommandLine) {
    VORN_SKIP_UNLESS_ROOT();
    test::TempDir dir;
    test::ToolStandIns tools;
    tools.record(dir, kTool, kMountForReal);

    auto mounted =
        mountNetworkVolume(QStringLiteral("smb://nas.local/Photos"), QStringLiteral("me"),
                           QStringLiteral("pa ss,word"), MountAuthority::Root);
    // Built before the first ASSERT, which returns from the test when it fails, so the guard
    // already holds the path on that way out. A failed mount hands it an empty string, since there
    // is no result to read a path from.
    test::MountPointGuard guard(mounted ? mounted->mountPath : QString());
    ASSERT_TRUE(mounted.ok()) << mounted.error().toString().toStdString();
    EXPECT_TRUE(mounted->mountedNow);
    // The mount folder is resolved first because the returned path is canonical; a symbolic link
    // in it would otherwise make equal places compare unequal. The share name, here "Photos",
    // becomes the last part.
    EXPECT_EQ(mounted->mountPath, QFileInfo(paths::volumeMountFolder()).canonicalFilePath() +
                                      QStringLiteral("/Photos"));
    EXPECT_TRUE(isMountPoint(mounted->mountPath));

    const QList<QStringList> calls = tools.recordedCalls(dir, kTool);
    ASSERT_EQ(calls.size(), 1);
    EXPECT_EQ(calls[0],
              (QStringList{QStringLiteral("-t"), QStringLiteral("cifs"), QStringLiteral("-o"),
                           QStringLiteral("nosuid,nodev,username=me"),
                           QStringLiteral("//nas.local/Photos"), mounted->mountPath}));
    // The newlines on both sides pin the whole entry: a value cut at the comma, quoted or escaped
    // would not match.
    EXPECT_TRUE(tools.recordedEnvironment(dir, kTool).contains("\nPASSWD=pa ss,word\n"));
}

TEST(NetworkMounting, RootMountsGuestSharesAndNfsExports) {
    VORN_SKIP_UNLESS_ROOT();
    test::TempDir dir;
    // A child process normally inherits the environment, so a PASSWD set for the test run itself
    // could show up in the guest cases and fail their check.
    qunsetenv("PASSWD");
    struct Case {
        const char* url;
        const char* user;
        QStringList expected; // without the mount point
    };
    const Case cases[] = {
        {"smb://nas/Public", "", {"-t", "cifs", "-o", "nosuid,nodev,guest", "//nas/Public"}},
        {"smb://;AUTH=No%20User%20Authent@nas/Guest",
         "",
         {"-t", "cifs", "-o", "nosuid,nodev,guest", "//nas/Guest"}},
        {"smb://nas:4450/Data",
         "you",
         {"-t", "cifs", "-o", "nosuid,nodev,username=you,port=4450", "//nas/Data"}},
        {"nfs://fileserver/export/home",
         "ignored",
         {"-t", "nfs", "-o", "nosuid,nodev", "fileserver:/export/home"}},
    };
    for (const Case& c : cases) {
        test::ToolStandIns tools;
        tools.record(dir, kTool, kMountForReal);
        // The folder is shared by all passes of the loop, so the record of the previous case has
        // to go; the count below must cover this case's call alone.
        QFile::remove(dir.filePath(kTool + QStringLiteral(".calls")));
        auto mounted = mountNetworkVolume(QString::fromUtf8(c.url), QString::fromUtf8(c.user),
                                          QString(), MountAuthority::Root);
        test::MountPointGuard guard(mounted ? mounted->mountPath : QString());
        ASSERT_TRUE(mounted.ok()) << c.url << ": " << mounted.error().toString().toStdString();
        const QList<QStringList> calls = tools.recordedCalls(dir, kTool);
        ASSERT_EQ(calls.size(), 1) << c.url;
        // The expected list is copied because the case is const; the mount point, known only after
        // the call, is appended to the copy.
        EXPECT_EQ(calls[0], QStringList(c.expected) << mounted->mountPath) << c.url;
        if (QString::fromUtf8(c.user).isEmpty()) {
            EXPECT_FALSE(tools.recordedEnvironment(dir, kTool).contains("\nPASSWD=")) << c.url;
        }
        // Each case unmounts before the next begins. Unmounting must also remove the folder that
        // was made for the mount, not just detach the file system.
        ASSERT_TRUE(unmountVolume(mounted->mountPath, MountAuthority::Root).ok());
        EXPECT_FALSE(QFileInfo::exists(mounted->mountPath));
    }
}

TEST(NetworkMounting, FailedMountIsAnErrorAndLeavesNoFolder) {
    VORN_SKIP_UNLESS_ROOT();
    test::TempDir dir;
    test::ToolStandIns tools;
    // Both channels of a failing tool must reach the caller: exit status 32 arrives under
    // "exitStatus" in the user info, and the text from standard error becomes part of the
    // description.
    tools.record(dir, kTool, "echo 'mount error(13): Permission denied' >&2\nexit 32\n");
    auto mounted = mountNetworkVolume(QStringLiteral("smb://nas/Locked"), QStringLiteral("me"),
                                      QStringLiteral("wrong"), MountAuthority::Root);
    ASSERT_FALSE(mounted.ok());
    EXPECT_EQ(mounted.error().code(), kVolumeToolFailed);
    EXPECT_EQ(mounted.error().userInfo().value(QStringLiteral("exitStatus")).toInt(), 32);
    EXPECT_TRUE(mounted.error().description().contains(QStringLiteral("Permission denied")));
    EXPECT_FALSE(QFileInfo::exists(paths::volumeMountFolder() + QStringLiteral("/Locked")));

    // A tool that claims success without mounting anything is not believed.
    test::ToolStandIns liar;
    liar.record(dir, kTool, "exit 0\n");
    auto claimed = mountNetworkVolume(QStringLiteral("smb://nas/Locked"), QString(), QString(),
                                      MountAuthority::Root);
    ASSERT_FALSE(claimed.ok());
    EXPECT_EQ(claimed.error().code(), kNotAMountPoint);
    EXPECT_FALSE(QFileInfo::exists(paths::volumeMountFolder() + QStringLiteral("/Locked")));
}

// Needs no root even though it asks for root authority, because each request is turned down before
// a tool is started.
TEST(NetworkMounting, RefusesWhatItCannotMountSafelyWithoutRunningATool) {
    test::TempDir dir;
    test::ToolStandIns tools;
    tools.record(dir, kTool);
    tools.record(dir, QStringLiteral("gio"));
    struct Case {
        const char* url;
        const char* user;
        int code;
    };
    const Case cases[] = {
        {"afp://mac.local/Backup", "", kUnsupportedURL},
        {"ftp://host/x", "", kUnsupportedURL},
        {"smb://nas/Photos", "me,uid=0", kInvalidArgument},
        {"smb://nas", "", kInvalidArgument},
        {"not a url", "", kInvalidArgument},
    };
    for (const Case& c : cases) {
        auto mounted = mountNetworkVolume(QString::fromUtf8(c.url), QString::fromUtf8(c.user),
                                          QString(), MountAuthority::Root);
        ASSERT_FALSE(mounted.ok()) << c.url;
        EXPECT_EQ(mounted.error().code(), c.code) << c.url;
    }
    EXPECT_TRUE(tools.recordedCalls(dir, kTool).isEmpty());
    EXPECT_TRUE(tools.recordedCalls(dir, QStringLiteral("gio")).isEmpty());
}

TEST(NetworkMounting, SessionMountsThroughGioWithThePasswordOnStandardInput) {
    test::TempDir dir;
    test::ToolStandIns tools;
    // For "mount" the script prints nothing and exits with zero; only "info" gets an answer. The
    // mount path therefore has to come from the "local path:" line of the second call.
    tools.record(
        dir, QStringLiteral("gio"),
        "if [ \"$1\" = info ]; then\n"
        "  echo 'uri: smb://me@nas/Photos/'\n"
        "  echo 'local path: /run/user/1000/gvfs/smb-share:server=nas,share=photos,user=me'\n"
        "fi\n");
    auto mounted = mountNetworkVolume(QStringLiteral("smb://nas/Photos"), QStringLiteral("me"),
                                      QStringLiteral("secret"), MountAuthority::Session);
    ASSERT_TRUE(mounted.ok()) << mounted.error().toString().toStdString();
    EXPECT_TRUE(mounted->mountedNow);
    EXPECT_EQ(mounted->mountPath,
              QStringLiteral("/run/user/1000/gvfs/smb-share:server=nas,share=photos,user=me"));
    const QList<QStringList> calls = tools.recordedCalls(dir, QStringLiteral("gio"));
    ASSERT_EQ(calls.size(), 2);
    EXPECT_EQ(calls[0],
              (QStringList{QStringLiteral("mount"), QStringLiteral("smb://me@nas/Photos")}));
    EXPECT_EQ(calls[1],
              (QStringList{QStringLiteral("info"), QStringLiteral("smb://me@nas/Photos")}));
    // The password is a single line ended by a newline. Equality also shows that nothing else was
    // written to the tool's input.
    EXPECT_EQ(tools.recordedInput(dir, QStringLiteral("gio")), QByteArray("secret\n"));
    EXPECT_FALSE(calls[0].join(u' ').contains(QStringLiteral("secret")));
}

TEST(NetworkMounting, SessionGuestAndFailedMounts) {
    test::TempDir dir;
    test::ToolStandIns tools;
    tools.record(dir, QStringLiteral("gio"),
                 "echo 'gio: smb://nas/Public/: No such share' >&2\nexit 2\n");
    auto mounted = mountNetworkVolume(QStringLiteral("smb://nas/Public"), QString(), QString(),
                                      MountAuthority::Session);
    ASSERT_FALSE(mounted.ok());
    EXPECT_EQ(mounted.error().code(), kVolumeToolFailed);
    const QList<QStringList> calls = tools.recordedCalls(dir, QStringLiteral("gio"));
    // One call only: once "mount" fails there is no point in asking "info" for a path. Without a
    // user, "--anonymous" is passed and the URL is left as it was given.
    ASSERT_EQ(calls.size(), 1);
    EXPECT_EQ(calls[0], (QStringList{QStringLiteral("mount"), QStringLiteral("--anonymous"),
                                     QStringLiteral("smb://nas/Public")}));
}
