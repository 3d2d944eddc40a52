#include "daemon/fsevents/HandleResolver.h"

#include "support/Skip.h"
#include "support/TempDir.h"
#include "support/VolumeFixtures.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>

#include <fcntl.h>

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
    HandleResolver::Outcome resolve() {
        daemon::FanotifyFolderEntry entry;
        entry.fsid = kFsid;
        entry.handle = handle;
        entry.name = ".";
        entry.present = true;
        const HandleResolver::Outcome outcome = resolver.resolve(entry, paths);
        resolver.releaseOpenFolders();
        return outcome;
    }

    static constexpr std::uint64_t kFsid = 42;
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
