#include "RootFixture.h"

#include "core/codes/EventCodes.h"
#include "core/model/NetworkVolumeRoot.h"
#include "core/util/Paths.h"
#include "core/volumes/MountedVolumes.h"

#include "support/Skip.h"
#include "support/VolumeFixtures.h"

#include <QFileInfo>

using namespace vorn;
using model::Root;

namespace {

// Stands in for "mount": records the call, then mounts a scratch file system on the folder it
// was given (its last argument), so that the root finds a real mount point.
const QByteArray kMountForReal = "for last; do :; done\n"
                                 "exec /usr/bin/mount -t tmpfs vorn-test \"$last\"\n";
const QString kMount = QStringLiteral("mount");

class NetworkVolumeRootTest : public test::RootFixture {
protected:
    // Returns the volume root unopened and keeps the path root inside it in folder, which the next
    // call overwrites. The volume name is Photos whatever the URL says.
    model::NetworkVolumeRoot* addServerVolume(const QString& url, const QString& user) {
        auto* root = addRoot<model::NetworkVolumeRoot>("NetworkVolumeRoot");
        root->setValue(u"urlString", url);
        root->setValue(u"username", user);
        root->setValue(u"volumeName", QStringLiteral("Photos"));
        folder = addPathInside(root, QStringLiteral("/"));
        return root;
    }
    test::TempDir tools;
    test::ToolStandIns standIns;
    Root* folder = nullptr;
};

} // namespace

TEST_F(NetworkVolumeRootTest, MountsWithTheRootsCredentialsAndUnmountsWhatItMounted) {
    VORN_SKIP_UNLESS_ROOT();
    standIns.record(tools, kMount, kMountForReal);
    auto* volume = addServerVolume(QStringLiteral("smb://nas.local/Photos"), QStringLiteral("me"));
    volume->setPassword(QStringLiteral("secret"));

    // The result is kept so that the guard exists before the assertion can leave the test.
    const bool opened = volume->open();
    test::MountPointGuard guard(volume->localFSPath());
    ASSERT_TRUE(opened) << loggedCodes().value(0);
    const QString mountPath = volume->localFSPath();
    // The mount folder is resolved first because the root reports a path without symbolic links.
    EXPECT_EQ(mountPath, QFileInfo(paths::volumeMountFolder()).canonicalFilePath() +
                             QStringLiteral("/Photos"));
    EXPECT_EQ(folder->localFSPath(), mountPath);
    EXPECT_TRUE(volume->shouldUnmountVolumeWhenDone());
    const QList<QStringList> calls = standIns.recordedCalls(tools, kMount);
    ASSERT_EQ(calls.size(), 1);
    EXPECT_EQ(calls[0],
              (QStringList{QStringLiteral("-t"), QStringLiteral("cifs"), QStringLiteral("-o"),
                           QStringLiteral("nosuid,nodev,username=me"),
                           QStringLiteral("//nas.local/Photos"), mountPath}));
    // mount.cifs takes the password from PASSWD. The newlines on both sides make the search match
    // the whole line, not part of another variable.
    EXPECT_TRUE(standIns.recordedEnvironment(tools, kMount).contains("\nPASSWD=secret\n"));
    EXPECT_EQ(statusTexts,
              (QStringList{QStringLiteral("Checking whether Photos is already mounted"),
                           QStringLiteral("Mounting Photos"), QString()}));

    ASSERT_TRUE(volume->close());
    EXPECT_FALSE(volumes::isMountPoint(mountPath));
    // The folder made for the mount has to go as well as the mount itself.
    EXPECT_FALSE(QFileInfo::exists(mountPath));
    EXPECT_EQ(volume->localFSPath(), QString());
    EXPECT_TRUE(runLog->events.isEmpty());
}

TEST_F(NetworkVolumeRootTest, AFailedGuestMountIsReportedAsNotAuthenticated) {
    // Both programs refuse, so neither way of mounting can succeed, and no root rights are needed.
    standIns.record(tools, kMount, "echo 'mount error(13): Permission denied' >&2\nexit 32\n");
    standIns.record(tools, QStringLiteral("gio"), "echo 'gio: Permission denied' >&2\nexit 2\n");
    struct Case {
        const char* user;
        bool notAuthenticated;
    };
    // The programs fail alike in both passes; the user name makes the difference. An empty one is
    // a guest and must give osStatus -5023, while "me" must give some other error.
    for (const Case c : {Case{"", true}, Case{"me", false}}) {
        SCOPED_TRACE(c.user);
        // Without this the second pass would still see the first pass's event.
        runLog->events.clear();
        auto* volume =
            addServerVolume(QStringLiteral("smb://nas.local/Locked"), QString::fromLatin1(c.user));
        EXPECT_FALSE(volume->open());
        const test::LoggedEvent event = onlyEvent();
        EXPECT_EQ(event.code, event::kCouldntMountNetworkVolume);
        EXPECT_EQ(event.details, (QVariantMap{{QStringLiteral("URLString"),
                                               QStringLiteral("smb://nas.local/Locked")}}));
        ASSERT_TRUE(event.error.has_value());
        EXPECT_EQ(event.error->domain() == errorDomain::osStatus && event.error->code() == -5023,
                  c.notAuthenticated);
        EXPECT_FALSE(event.error->description().isEmpty());
        EXPECT_EQ(volume->localFSPath(), QString());
        EXPECT_FALSE(volume->shouldUnmountVolumeWhenDone());
        EXPECT_EQ(statusTexts.value(statusTexts.size() - 1), QString());
    }
    EXPECT_FALSE(QFileInfo::exists(paths::volumeMountFolder() + QStringLiteral("/Locked")));
}

TEST_F(NetworkVolumeRootTest, NothingIsMountedWithoutAURLOrWithoutLeaveTo) {
    // Recording both programs is what lets the empty call lists at the end show that neither was
    // run.
    standIns.record(tools, kMount);
    standIns.record(tools, QStringLiteral("gio"));
    auto* noUrl = addServerVolume(QString(), QString());
    EXPECT_FALSE(noUrl->open());
    EXPECT_EQ(onlyEvent().code, event::kBaseImproperlyConfigured);
    EXPECT_EQ(onlyEvent().details, (QVariantMap{{QStringLiteral("Root"), 0u}}));

    runLog->events.clear();
    auto* manual = addServerVolume(QStringLiteral("smb://nas.local/Photos"), QStringLiteral("me"));
    manual->setValue(u"useAutomount", false);
    EXPECT_FALSE(manual->open());
    EXPECT_EQ(onlyEvent().code, event::kVolumeNotMounted);
    // The details hold the root's index: the root without a URL was added first and is 0, this one
    // is 1.
    EXPECT_EQ(onlyEvent().details, (QVariantMap{{QStringLiteral("Root"), 1u}}));
    EXPECT_TRUE(standIns.recordedCalls(tools, kMount).isEmpty());
    EXPECT_TRUE(standIns.recordedCalls(tools, QStringLiteral("gio")).isEmpty());
}
