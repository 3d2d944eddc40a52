// A store opened on a file opened and checked once: whatever is renamed over its path later is
// never read or written, and its journal is never reached through a link or someone else's file.
#include "StoreTestModel.h"

#include "core/store/ObjectStore.h"
#include "core/store/OpenedStoreFile.h"
#include "core/store/StoreError.h"
#include "support/HotJournal.h"
#include "support/Skip.h"
#include "support/SystemUsers.h"
#include "support/TempDir.h"

#include <QFile>

#include <gtest/gtest.h>

#include <cerrno>
#include <functional>
#include <optional>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

using namespace vorn;
using namespace vorn::store;
using namespace vorn::store::test;
using vorn::test::nativePath;

namespace {

// Makes a store holding one Folder with the given name and returns its path. Context and fixture
// end on return, in that order, so the caller gets a file nobody here holds open. The save is
// checked with EXPECT because ASSERT can't be used in a function that returns a value.
QString makeStore(vorn::test::TempDir& dir, const QString& name, const QString& folder) {
    const QString path = dir.filePath(name);
    StoreFixture f(path);
    auto context = f.newContext();
    context->insert(QStringLiteral("Folder"))->setValue(u"name", folder);
    EXPECT_TRUE(context->save().ok());
    return path;
}

// Gives the folder names sorted and joined by commas, such as "mine,saved", so a whole store can
// be compared as one string. It opens whatever file the path names at that moment, which lets a
// test look at a file after it has been moved.
QString folderNames(const QString& path) {
    return sqliteShell(path, QStringLiteral("SELECT group_concat(name, ',') FROM "
                                            "(SELECT name FROM Folder ORDER BY name);"));
}

// Opens the file first and then the store on it, as the code under test expects. An error from
// either step comes back as the result, so a caller can't tell from a failure alone which step
// refused.
Result<std::shared_ptr<ObjectStore>> openOn(const QString& path) {
    auto file = OpenedStoreFile::open(path, OpenedStoreFile::Access::ReadWrite);
    if (!file.ok()) return file.error();
    return ObjectStore::open(*file, testModelWithClasses(), OpenMode::ReadWrite);
}

} // namespace

TEST(OpenedStoreFile, TheFileOpenedIsTheFileReadAndWrittenWhateverIsRenamedOverItsPath) {
    vorn::test::TempDir dir;
    const QString path = makeStore(dir, QStringLiteral("mine.vorndata"), QStringLiteral("mine"));
    const QString other = makeStore(dir, QStringLiteral("other.vorndata"), QStringLiteral("other"));
    auto file = OpenedStoreFile::open(path, OpenedStoreFile::Access::ReadWrite);
    ASSERT_TRUE(file.ok()) << file.error().toString().toStdString();
    // The test has just created the file, so its owner is the user the process runs as.
    EXPECT_EQ((*file)->owner(), ::geteuid());

    // The file moves away and a link to another store takes its name before SQLite opens it.
    const QString moved = dir.filePath(QStringLiteral("moved.vorndata"));
    // Renaming changes the name only; the file already opened stays the same one. The link then
    // makes the old path lead to the other store.
    ASSERT_EQ(::rename(nativePath(path).constData(), nativePath(moved).constData()), 0);
    ASSERT_EQ(::symlink(nativePath(other).constData(), nativePath(path).constData()), 0);

    auto opened = ObjectStore::open(*file, testModelWithClasses(), OpenMode::ReadWrite);
    ASSERT_TRUE(opened.ok()) << opened.error().toString().toStdString();
    // The store still reports the path it was opened with, neither the new name nor the target of
    // the link.
    EXPECT_EQ((*opened)->path(), path);
    auto context = ObjectContext::create(*opened);
    ASSERT_TRUE(context.ok());
    auto folders = (*context)->fetch(QStringLiteral("Folder"));
    ASSERT_TRUE(folders.ok());
    // One row named "mine" shows that the rows come from the opened file, though its path now
    // leads to the other store.
    ASSERT_EQ(folders->size(), 1);
    EXPECT_EQ(folders->first()->value(u"name").toString(), QStringLiteral("mine"));
    // While the path names another file, nothing is written: a journal beside that path would
    // belong to the other file.
    (*context)->insert(QStringLiteral("Folder"))->setValue(u"name", QStringLiteral("saved"));
    const Status refused = (*context)->save();
    ASSERT_FALSE(refused.ok());
    EXPECT_EQ(refused.error().code(), kStoreReadOnly);
    // The refused save must leave both files as they were, the moved one and the one the link
    // leads to.
    EXPECT_EQ(folderNames(moved), QStringLiteral("mine"));
    EXPECT_EQ(folderNames(other), QStringLiteral("other"));

    // Back under its name, the same file takes the save.
    ASSERT_EQ(::rename(nativePath(moved).constData(), nativePath(path).constData()), 0);
    // The rename replaced the link itself, not the file behind it. The refused insert is still
    // pending in the context, so saving again is enough to write it.
    const Status saved = (*context)->save();
    ASSERT_TRUE(saved.ok()) << saved.error().toString().toStdString();
    EXPECT_EQ(folderNames(path), QStringLiteral("mine,saved"));
    EXPECT_EQ(folderNames(other), QStringLiteral("other"));
    EXPECT_FALSE(QFile::exists(other + QStringLiteral("-journal")));
}

TEST(OpenedStoreFile, OnlyARegularFileReachedWithoutALinkOpens) {
    vorn::test::TempDir dir;
    const QString store = makeStore(dir, QStringLiteral("s.vorndata"), QStringLiteral("a"));
    const QString link = dir.filePath(QStringLiteral("link.vorndata"));
    ASSERT_EQ(::symlink(nativePath(store).constData(), nativePath(link).constData()), 0);
    const QString fifo = dir.filePath(QStringLiteral("fifo.vorndata"));
    ASSERT_EQ(::mkfifo(nativePath(fifo).constData(), 0600), 0);
    struct Case {
        const char* what;
        QString path;
        int errnoValue;
    };
    // A link gives ELOOP and a missing file ENOENT, while EINVAL covers what exists but is no
    // regular file and paths of the wrong form. The NUL case matters because a system call stops
    // reading at the NUL: the text before it names a real store, which would open in its place.
    for (const Case& c : {
             Case{"a link", link, ELOOP},
             Case{"a FIFO, without waiting for a writer", fifo, EINVAL},
             Case{"a folder", dir.path(), EINVAL},
             Case{"nothing", dir.filePath(QStringLiteral("missing")), ENOENT},
             Case{"a relative path", QStringLiteral("s.vorndata"), EINVAL},
             Case{"a path holding a NUL", store + QChar(0) + QStringLiteral("x"), EINVAL},
         }) {
        SCOPED_TRACE(c.what);
        auto file = OpenedStoreFile::open(c.path, OpenedStoreFile::Access::ReadWrite);
        ASSERT_FALSE(file.ok());
        // The code is an errno value only within the posix domain, so the domain is checked as
        // well.
        EXPECT_EQ(file.error().domain(), errorDomain::posix);
        EXPECT_EQ(file.error().code(), c.errnoValue) << file.error().toString().toStdString();
    }
}

TEST(OpenedStoreFile, ADeviceOrAFileOfAnotherOwnerThanTheOneRequiredIsNeverOpened) {
    // Giving files to another user and making a device node both need root.
    VORN_SKIP_UNLESS_ROOT();
    vorn::test::TempDir dir;
    const QString store = makeStore(dir, QStringLiteral("s.vorndata"), QStringLiteral("a"));
    ASSERT_EQ(::chown(nativePath(store).constData(), vorn::test::kNobody, vorn::test::kNobody), 0);
    const QString device = dir.filePath(QStringLiteral("device.vorndata"));
    ASSERT_EQ(::mknod(nativePath(device).constData(), S_IFCHR | 0600, makedev(1, 3)), 0);
    ASSERT_EQ(::chown(nativePath(device).constData(), vorn::test::kNobody, vorn::test::kNobody),
              0);
    // Reports when a file that was open for writing is closed, so even a brief opening inside a
    // refused call leaves an event. Nonblocking mode lets the read below return at once when there
    // is none.
    const int watcher = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    ASSERT_GE(watcher, 0);
    for (const QString& path : {store, device})
        ASSERT_GE(::inotify_add_watch(watcher, nativePath(path).constData(), IN_CLOSE_WRITE), 0);

    struct Case {
        const char* what;
        QString path;
        std::optional<uid_t> owner;
        int errnoValue;
    };
    // The store is a regular file of the wrong owner, so it fails with EPERM. The device belongs
    // to the very owner required, so only its type can refuse it, with EINVAL.
    for (const Case& c : {
             Case{"the user's store, required to be root's", store, 0u, EPERM},
             Case{"the user's device", device, vorn::test::kNobody, EINVAL},
         }) {
        SCOPED_TRACE(c.what);
        auto file = OpenedStoreFile::open(c.path, OpenedStoreFile::Access::ReadWrite, c.owner);
        ASSERT_FALSE(file.ok());
        EXPECT_EQ(file.error().code(), c.errnoValue) << file.error().toString().toStdString();
    }
    // A watch on a file itself, unlike one on a folder, sends events without a name, so the bare
    // struct is large enough. A read below zero means that no event was waiting.
    inotify_event event;
    EXPECT_LT(::read(watcher, &event, sizeof event), 0) << "opened for writing, though refused";
    ::close(watcher);

    // Comes after the watcher has been read, because this opening succeeds and would raise an
    // event itself. It shows that the owner alone decided the refusal above.
    auto mine = OpenedStoreFile::open(store, OpenedStoreFile::Access::ReadWrite,
                                      vorn::test::kNobody);
    ASSERT_TRUE(mine.ok()) << mine.error().toString().toStdString();
    EXPECT_EQ((*mine)->owner(), vorn::test::kNobody);
}

TEST(OpenedStoreFile, AJournalThatIsALinkOrAnotherUsersFileIsNeverWritten) {
    VORN_SKIP_UNLESS_ROOT();
    vorn::test::TempDir dir;
    const QString target = dir.writeFile(QStringLiteral("target"), "untouched\n");
    struct Case {
        const char* what;
        // An ASSERT that fails in here leaves only the lambda; the test goes on and fails at its
        // later checks.
        std::function<void(const QString& journal)> plant;
    };
    const Case cases[] = {
        {"a link",
         [&](const QString& journal) {
             ASSERT_EQ(::symlink(nativePath(target).constData(), nativePath(journal).constData()),
                       0);
         }},
        {"a file of another user",
         [&](const QString& journal) {
             // Opening for writing and closing creates an empty file, which is then given to the
             // other user.
             QFile file(journal);
             ASSERT_TRUE(file.open(QIODevice::WriteOnly));
             file.close();
             ASSERT_EQ(
                 ::chown(nativePath(journal).constData(), vorn::test::kNobody, vorn::test::kNobody),
                 0);
         }},
        {"a second name of another file",
         [&](const QString& journal) {
             // A hard link is a regular file with the right owner, so only its link count shows
             // that writing to it would change the target.
             ASSERT_EQ(::link(nativePath(target).constData(), nativePath(journal).constData()), 0);
         }},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Each case gets a store of its own, s1 to s3, so a journal planted for one never lies
        // beside another.
        const QString path =
            makeStore(dir, QStringLiteral("s%1.vorndata").arg(++n), QStringLiteral("a"));
        auto opened = openOn(path);
        ASSERT_TRUE(opened.ok()) << opened.error().toString().toStdString();
        const QString journal = path + QStringLiteral("-journal");
        // Planted once the store is open, so it is the write, not the opening, that has to notice
        // it.
        c.plant(journal);
        // Reads through a link, so in the first and third cases this is the target's text and in
        // the second it is empty.
        const QByteArray before = [&] {
            QFile file(journal);
            return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
        }();

        // Changing metadata is a write and needs the rollback journal, whose name is now taken.
        EXPECT_FALSE((*opened)->setMetadataValue(QStringLiteral("k"), QStringLiteral("v")).ok());
        QFile planted(journal);
        ASSERT_TRUE(planted.open(QIODevice::ReadOnly));
        EXPECT_EQ(planted.readAll(), before);
    }
    QFile file(target);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), QByteArray("untouched\n"));
}

TEST(OpenedStoreFile, RootNeverRollsBackAJournalItDidntWriteNotEvenTheStoreOwners) {
    VORN_SKIP_UNLESS_ROOT();
    // A user's store with a hot journal of theirs beside it that names root's file: rolling it
    // back would delete that file.
    vorn::test::TempDir dir;
    const QString victim = dir.writeFile(QStringLiteral("victim"), "root's own\n");
    const QString path = makeStore(dir, QStringLiteral("user.vorndata"), QStringLiteral("a"));
    const QString journal = path + QStringLiteral("-journal");
    vorn::test::writeHotJournal(path, victim);
    // Store and journal get the same owner, so the journal can't be refused merely for belonging
    // to someone other than the store's owner.
    for (const QString& file : {path, journal})
        ASSERT_EQ(::chown(nativePath(file).constData(), vorn::test::kNobody, vorn::test::kNobody),
                  0);

    auto opened = openOn(path);
    EXPECT_FALSE(opened.ok());
    QFile kept(victim);
    ASSERT_TRUE(kept.open(QIODevice::ReadOnly));
    EXPECT_EQ(kept.readAll(), QByteArray("root's own\n"));
    // A rollback would end by removing the journal, so finding it still there shows that none took
    // place.
    EXPECT_TRUE(QFile::exists(journal));
}
