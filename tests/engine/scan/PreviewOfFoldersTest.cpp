/*
 * Builds small folder trees on disk, has a real engine process preview them, and compares the
 * items it reports over the bus with the expected paths, actions and copies. Each test first
 * writes its files, then saves a script with scriptOverFolders(), and only then calls
 * previewReady(), which starts the engine and sets up the client. The tree is read through that
 * client, so a failed preview ends the test before paths() or tree() is used.
 */
#include "PreviewProgramFixture.h"

#include "core/util/NameBytes.h"
#include "core/util/UniqueID.h"
#include "support/Skip.h"
#include "support/VolumeFixtures.h"

#include <QFile>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace vorn;

namespace {

// One fixed moment in UTC, so that copies written at different times, in whatever time zone, carry
// the same date.
const QDateTime kNoon = QDateTime(QDate(2024, 3, 1), QTime(12, 0), Qt::UTC);

class PreviewOfFoldersTest : public test::PreviewProgramFixture {
protected:
    // A file with its modification date set, so that copies on two roots compare equal.
    QString file(const QString& relative, const QByteArray& contents = "x",
                 const QDateTime& modified = kNoon) {
        const QString path = dir.writeFile(relative, contents);
        // The date is set after the contents are written, since writing moves it. ReadWrite opens
        // the file without truncating it.
        QFile written(path);
        EXPECT_TRUE(written.open(QIODevice::ReadWrite));
        EXPECT_TRUE(written.setFileTime(modified, QFileDevice::FileModificationTime));
        return path;
    }
};

} // namespace

TEST_F(PreviewOfFoldersTest, EachNameUnderAnyRootIsOneItemWithItsActionAndCopies) {
    file(QStringLiteral("a/Only In A.txt"));
    file(QStringLiteral("b/only in b.txt"));
    file(QStringLiteral("a/Shared/same.txt"));
    file(QStringLiteral("b/Shared/same.txt"));
    // Both contents are three bytes long, so the size can't tell the copies apart; the one in "a"
    // is an hour newer.
    file(QStringLiteral("a/Shared/newer.txt"), "new", kNoon.addSecs(3600));
    file(QStringLiteral("b/Shared/newer.txt"), "old");
    // A folder's own date moves as it is filled: the newer would win. Both get the same one.
    for (const char* shared : {"a/Shared", "b/Shared"}) {
        // The first entry is the access time, which UTIME_OMIT leaves as it is; the second sets
        // the modification time. This has to follow the last file() call, because creating an
        // entry in a folder changes the folder's date again.
        const timespec times[2] = {{0, UTIME_OMIT}, {kNoon.toSecsSinceEpoch(), 0}};
        const QByteArray path = QFile::encodeName(dir.filePath(QLatin1String(shared)));
        ASSERT_EQ(utimensat(AT_FDCWD, path.constData(), times, 0), 0);
    }
    scriptOverFolders({dir.filePath(QStringLiteral("a")), dir.filePath(QStringLiteral("b"))});
    ASSERT_TRUE(previewReady());

    struct Row {
        QString path;
        qint32 action;
        QList<bool> existence;
        quint8 winner;
    };
    // Existence and winner follow the order of the folders given to the script: "only in b.txt"
    // has {false, true} and winner 1, the index of "b".
    const QList<Row> expected = {
        {QStringLiteral("Only In A.txt"), 3, {true, false}, 0},
        {QStringLiteral("only in b.txt"), 3, {false, true}, 1},
        {QStringLiteral("Shared"), 6, {true, true}, 0},
        // Never seen before and different on the two roots: the user decides.
        {QStringLiteral("Shared/newer.txt"), 4, {true, true}, 0},
        {QStringLiteral("Shared/same.txt"), 0, {true, true}, 0},
    };
    // The map sorts by its keys, so it serves only to look rows up; the order shown is checked
    // through paths() below. By plain character codes "Shared" would come before "only in b.txt".
    const QMap<QString, ipc::PreviewChildSummary> rows = tree();
    QStringList expectedPaths;
    for (const Row& row : expected) {
        SCOPED_TRACE(row.path.toStdString());
        expectedPaths << row.path;
        ASSERT_TRUE(rows.contains(row.path));
        EXPECT_EQ(rows[row.path].action, row.action);
        EXPECT_EQ(rows[row.path].existence, row.existence);
        EXPECT_EQ(rows[row.path].masterCopyIdx, row.winner);
    }
    // Sorted as the user reads names, ignoring case.
    EXPECT_EQ(paths(), expectedPaths);
    // tree() begins below the top item, so the top's own action is asked for separately.
    EXPECT_EQ(answer<int>(QStringLiteral("action"), {top()}), 6);
}

TEST_F(PreviewOfFoldersTest, SystemCompanionFilesAndTrashesGiveNoItems) {
    file(QStringLiteral("a/photo.jpg"));
    file(QStringLiteral("a/._photo.jpg"));
    file(QStringLiteral("b/.Trashes/old.jpg"));
    file(QStringLiteral("b/.fseventsd/log"));
    scriptOverFolders({dir.filePath(QStringLiteral("a")), dir.filePath(QStringLiteral("b"))});
    ASSERT_TRUE(previewReady());
    EXPECT_EQ(paths(), QStringList{QStringLiteral("photo.jpg")});
}

TEST_F(PreviewOfFoldersTest, LeftoversOfAnInterruptedRunAreNeverShown) {
    const QString temporary = newUniqueID() + QStringLiteral(".tmpvorncopy");
    const QString setAside = QStringLiteral(".DeleteMe-") + newUniqueID();
    file(QStringLiteral("a/Album/") + temporary);
    file(QStringLiteral("b/") + setAside);
    file(QStringLiteral("a/Album/photo.jpg"));
    // "Album" is on both roots so that the scan goes into it. Finding Album/photo.jpg shows that
    // it did, and that the temporary file beside it was left out.
    dir.makeFolder(QStringLiteral("b/Album"));
    scriptOverFolders({dir.filePath(QStringLiteral("a")), dir.filePath(QStringLiteral("b"))});
    ASSERT_TRUE(previewReady());
    EXPECT_EQ(paths(), (QStringList{"Album", "Album/photo.jpg"}));
}

TEST_F(PreviewOfFoldersTest, ANameThatIsNoValidTextReachesTheWindowLosslessly) {
    dir.makeFolder(QStringLiteral("a"));
    dir.makeFolder(QStringLiteral("b"));
    // The byte E9 followed by a dot is not valid UTF-8, so it is appended after the encoding and
    // the file is made with open(), not through a QString.
    const QByteArray path = QFile::encodeName(dir.filePath(QStringLiteral("a/"))) + "caf\xe9.txt";
    const int fd = ::open(path.constData(), O_CREAT | O_WRONLY | O_CLOEXEC, 0644);
    ASSERT_GE(fd, 0);
    ::close(fd);
    scriptOverFolders({dir.filePath(QStringLiteral("a")), dir.filePath(QStringLiteral("b"))});
    ASSERT_TRUE(previewReady());

    const QStringList shown = paths();
    ASSERT_EQ(shown.size(), 1);
    // Compares the bytes regained from the shown text, whatever characters stand in for the
    // invalid one.
    EXPECT_EQ(textToNameBytes(shown.first()), QByteArray("caf\xe9.txt"));
    EXPECT_EQ(tree().first().action, 3);
}

TEST_F(PreviewOfFoldersTest,
       AVolumesTopFolderHidesItsBookkeepingButADeeperFolderOfTheSameNameIsScanned) {
    VORN_SKIP_UNLESS_ROOT();
    test::ImageGuard image(
        test::makeExt4Image(dir, QStringLiteral("disk.img"), test::freshFileSystemUuid()));
    const QString point = dir.makeFolder(QStringLiteral("Disk"));
    // Guards are destroyed in reverse order: this one goes before the image guard, whose device
    // the mounted file system lies on.
    test::MountPointGuard unmount(point);
    test::runSetupTool(QStringLiteral("mount"), {QStringLiteral("/dev/") + image.attach(), point});
    // Written after the mount, so the files land on the volume and not in the folder beneath it.
    file(QStringLiteral("Disk/net/top.txt"));
    file(QStringLiteral("Disk/.TemporaryItems/t.txt"));
    file(QStringLiteral("Disk/deep/net/inner.txt"));
    // Only the system volume's own "proc" is the system's.
    file(QStringLiteral("Disk/proc/mine.txt"));
    // On both roots, so that the scan looks inside.
    for (const char* folder : {"copy/deep/net", "copy/proc"})
        dir.makeFolder(QString::fromLatin1(folder));
    scriptOverFolders({point, dir.filePath(QStringLiteral("copy"))});
    ASSERT_TRUE(previewReady());
    EXPECT_EQ(paths(),
              (QStringList{"deep", "deep/net", "deep/net/inner.txt", "proc", "proc/mine.txt"}));
}
