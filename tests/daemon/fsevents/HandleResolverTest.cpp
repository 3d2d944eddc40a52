#include "daemon/fsevents/HandleResolver.h"

#include "daemon/fsevents/BusyFolders.h"
#include "support/Skip.h"
#include "support/TempDir.h"
#include "support/VolumeFixtures.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>

#include <atomic>
#include <fcntl.h>
#include <sys/stat.h>
#include <thread>

using namespace vorn;
using daemon::HandleResolver;

namespace {

// The folder's handle as fanotify reports it: a whole struct file_handle.
QByteArray handleOf(const QString& folder) {
    QByteArray bytes(sizeof(file_handle) + MAX_HANDLE_SZ, '\0');
    auto* handle = reinterpret_cast<file_handle*>(bytes.data());
    handle->handle_bytes = MAX_HANDLE_SZ;
    int mountId = 0;
    if (::name_to_handle_at(AT_FDCWD, QFile::encodeName(folder).constData(), handle, &mountId,
                            0) != 0)
        return {};
    bytes.truncate(qsizetype(sizeof(file_handle) + handle->handle_bytes));
    return bytes;
}

constexpr std::uint64_t kFsid = 42;

// One change's folder resolved by itself, as the first of a batch.
HandleResolver::Outcome resolveFolder(HandleResolver& resolver, const QByteArray& handle,
                                      QList<QByteArray>& paths) {
    daemon::FanotifyFolderEntry entry;
    entry.fsid = kFsid;
    entry.handle = handle;
    entry.name = ".";
    entry.present = true;
    const HandleResolver::Outcome outcome = resolver.resolve(entry, paths);
    resolver.releaseOpenFolders();
    return outcome;
}

class HandleResolverTest : public ::testing::Test {
protected:
    void SetUp() override {
        VORN_SKIP_UNLESS_ROOT();
        ASSERT_TRUE(QDir().mkpath(dir.path() + QStringLiteral("/volume")));
        // As the mount table and the kernel name it.
        volume = QFileInfo(dir.path() + QStringLiteral("/volume")).canonicalFilePath();
        base = std::make_unique<test::Tmpfs>(volume);
        ASSERT_TRUE(base->mounted());
        folder = volume + QStringLiteral("/root/sub");
        ASSERT_TRUE(QDir().mkpath(folder));
        handle = handleOf(folder);
        ASSERT_FALSE(handle.isEmpty());
        resolver.addFileSystem(kFsid, QFile::encodeName(volume + QStringLiteral("/root")));
    }
    HandleResolver::Outcome resolve() { return resolveFolder(resolver, handle, paths); }

    test::TempDir dir;
    QString volume;
    std::unique_ptr<test::Tmpfs> base;
    QString folder;
    QByteArray handle;
    HandleResolver resolver;
    QList<QByteArray> paths;
};

} // namespace

TEST_F(HandleResolverTest, AFolderIsFoundThroughItsMount) {
    EXPECT_EQ(resolve(), HandleResolver::Outcome::Resolved);
    EXPECT_EQ(paths, QList<QByteArray>{QFile::encodeName(folder)});
}

TEST_F(HandleResolverTest, ADeletedFolderIsGone) {
    ASSERT_TRUE(QDir().rmdir(folder));
    EXPECT_EQ(resolve(), HandleResolver::Outcome::Gone);
}

// The folder is still there, under another mount for now: what changed in it can't be placed,
// and that is no reason to think it went.
TEST_F(HandleResolverTest, AFolderOnAMountHiddenByAnotherFails) {
    test::Tmpfs over(volume);
    ASSERT_TRUE(over.mounted());
    EXPECT_EQ(resolve(), HandleResolver::Outcome::Failed);
}

// ext4 gives a deleted folder's inode number to the next folder made beside it, and while that
// one is being made the kernel answers the deleted folder's handle with ENOMEM, not ESTALE: the
// resolver calls it busy, and asked again once the folder is made, gone.
TEST(HandleResolverOnExt4, AFolderDeletedWhileItsInodeNumberIsGivenToAnotherIsBusyThenGone) {
    VORN_SKIP_UNLESS_ROOT();
    test::TempDir dir;
    const test::MountedExt4 volume(dir, QStringLiteral("volume"));
    const QString mountPoint = volume.mountPoint();
    const QString deleted = mountPoint + QStringLiteral("/deleted");
    ASSERT_TRUE(QDir().mkdir(deleted));
    const QByteArray handle = handleOf(deleted);
    ASSERT_FALSE(handle.isEmpty());
    ASSERT_TRUE(QDir().rmdir(deleted));
    HandleResolver resolver;
    ASSERT_TRUE(resolver.addFileSystem(kFsid, QFile::encodeName(mountPoint)));

    std::atomic<bool> stop{false};
    std::thread maker([&, made = QFile::encodeName(mountPoint + QStringLiteral("/made"))] {
        while (!stop) {
            ::mkdir(made.constData(), 0755);
            ::rmdir(made.constData());
        }
    });
    int busy = 0;
    int neitherBusyNorGone = 0;
    int notPlaced = 0;
    QList<QByteArray> paths;
    for (int ask = 0; ask < 200'000 && busy < 20; ++ask) {
        switch (resolveFolder(resolver, handle, paths)) {
        case HandleResolver::Outcome::Gone:
            break;
        case HandleResolver::Outcome::Busy: {
            ++busy;
            daemon::BusyFolders aside;
            aside.add(kFsid, handle);
            aside.settle(resolver, true, [&](std::uint64_t, int) { ++notPlaced; });
            EXPECT_EQ(aside.size(), 0);
            break;
        }
        default:
            ++neitherBusyNorGone;
        }
    }
    stop = true;
    maker.join();
    if (busy == 0) GTEST_SKIP() << "the kernel never answered ENOMEM here";
    EXPECT_EQ(neitherBusyNorGone, 0);
    EXPECT_EQ(notPlaced, 0);
}
