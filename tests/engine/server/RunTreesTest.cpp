/*
 * Lets the real engine synchronize or back up two or three small folders and then compares what is
 * on disk with what the run logged. addScript makes the folders and the script, write fills them
 * with files of a chosen age, and runToEnd carries the run out. Afterwards tree and read give the
 * disk's side, while eventsByItem and entryActionOf give the log's. The log helpers see only the
 * latest run, so they have to be asked before another one begins.
 */
#include "EngineRunFixture.h"

#include "core/codes/EventCodes.h"
#include "support/Skip.h"
#include "support/VolumeFixtures.h"

#include <QDirIterator>
#include <QFile>
#include <QMap>

#include <sys/stat.h>
#include <sys/xattr.h>
#include <utime.h>

using namespace vorn;

namespace {

// Scripts over two or three folders, run by the real engine; the trees on disk afterwards are
// what the tests look at.
class RunTrees : public test::EngineRunFixture {
protected:
    // A script over folders <name>/root0.. (made), a backup from root0 when asked.
    store::ManagedObject* addScript(const QString& name, int roots, bool backup) {
        // With backup set, root 0 becomes the master root and its content goes to the others;
        // without it no root is special and changes travel both ways. The script is returned so
        // that a test can add settings before the run.
        store::ManagedObject* script = addRunScript(name);
        for (int i = 0; i < roots; ++i) {
            store::ManagedObject* root = addRoot(script, folder(rootPath(name, i)));
            if (backup && i == 0) script->setToOne(u"masterRoot", root);
        }
        save();
        return script;
    }
    // Switches archiving on and gives it a folder of its own, made here. The mode is handed on as
    // it is.
    void archiveInto(store::ManagedObject* script, const QString& relative, int mode) {
        store::ManagedObject* archive = insert("PathRoot");
        archive->setValue(u"path", folder(relative));
        script->setToOne(u"archive", archive);
        setSetting(script, u"archivingEnabled", true);
        setSetting(script, u"archiveMode", mode);
    }

    // A file system of 16 MB mounted on a root's folder for as long as this lives.
    class SmallRoot {
    public:
        // The steps depend on the order in which the members are declared: the image is made and
        // then attached and mounted while the guard for the mount point is being initialized.
        // Destruction goes the other way, so the file system is unmounted before its image is let
        // go.
        SmallRoot(const test::TempDir& data, const QString& mountPoint)
            : image_(test::makeExt4Image(data, QStringLiteral("small.img"),
                                         test::freshFileSystemUuid())),
              unmount_(mounted(image_, mountPoint)) {}

    private:
        // Returns the mount point it was given, so that mounting can happen inside the initializer
        // of the guard that will later unmount it.
        static QString mounted(const test::ImageGuard& image, const QString& mountPoint) {
            test::runSetupTool(QStringLiteral("mount"),
                               {QStringLiteral("/dev/") + image.attach(), mountPoint});
            return mountPoint;
        }
        test::ImageGuard image_;
        test::MountPointGuard unmount_;
    };

    // The path is relative to the data folder, as folder() expects it; on() gives the full path
    // for direct access to the disk.
    static QString rootPath(const QString& name, int root) {
        return name + QStringLiteral("/root%1").arg(root);
    }
    QString on(const QString& name, int root, const QString& subpath) const {
        return data.filePath(rootPath(name, root) + u'/' + subpath);
    }
    // Writes a file with a modification date that many seconds in the past.
    void write(const QString& path, const QByteArray& contents, int ageSeconds = 0) {
        // Makes missing parent folders as well. A failed ASSERT in here ends only this helper, and
        // the test itself goes on.
        QDir().mkpath(QFileInfo(path).absolutePath());
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(contents);
        // Closing writes out what is still buffered. If that happened after utime, the file's date
        // would be the present again.
        file.close();
        if (ageSeconds == 0) return;
        // utime sets access and modification date together and in whole seconds. With an age of 0
        // the file keeps the date that writing gave it.
        const time_t when = time(nullptr) - ageSeconds;
        const utimbuf times{when, when};
        ASSERT_EQ(utime(QFile::encodeName(path).constData(), &times), 0);
    }
    // The marker keeps a file that isn't there from looking like an empty one.
    static QByteArray read(const QString& path) {
        QFile file(path);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
    }
    // Every object below a folder by relative path, with a file's contents ("<dir>" for folders).
    static QMap<QString, QByteArray> tree(const QString& folder) {
        // Comparing two such maps compares names and contents but not dates or modes, which tests
        // check separately. Hidden entries are included, so a temporary file left behind by a run
        // would show up as a difference.
        QMap<QString, QByteArray> found;
        QDirIterator it(folder,
                        QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                        QDirIterator::Subdirectories);
        while (it.hasNext()) {
            const QString path = it.next();
            found.insert(QDir(folder).relativeFilePath(path),
                         it.fileInfo().isDir() ? QByteArray("<dir>") : read(path));
        }
        return found;
    }
    // Events of the run as a whole are found under "<run>". An item that was logged without events
    // and one that wasn't logged at all both give an empty list through value(), so tests that
    // need the difference also look at the entry's action.
    QMap<QString, QList<int>> eventsByItem() const {
        QMap<QString, QList<int>> byItem;
        for (const test::LoggedEntry& entry : lastEntries()) {
            QList<int>& codes = byItem[entry.item.value_or(QStringLiteral("<run>"))];
            for (const test::LoggedEvent& event : entry.events)
                codes.append(event.code);
        }
        return byItem;
    }
    // The entry of the run itself has no item and so never matches. An item that wasn't logged
    // gives nullopt, which equals no action and fails the comparison.
    std::optional<int> entryActionOf(const QString& subpath) const {
        for (const test::LoggedEntry& entry : lastEntries())
            if (entry.item == subpath) return entry.action;
        return std::nullopt;
    }
};

TEST_F(RunTrees, ATwoWayRunOfThreeRootsBringsEachNewerCopyToEveryOtherRoot) {
    const QString name = QStringLiteral("Three");
    addScript(name, 3, false);
    // Each file exists on one root only and at a different depth, so the run has to make docs and
    // docs/deep elsewhere before it can copy into them.
    write(on(name, 0, QStringLiteral("a.txt")), "only on 0");
    write(on(name, 1, QStringLiteral("docs/b.txt")), "only on 1");
    write(on(name, 2, QStringLiteral("docs/deep/c.txt")), "only on 2");

    EXPECT_EQ(runToEnd(name), kResultOk) << engineOutput().toStdString();

    const QMap<QString, QByteArray> expected{{"a.txt", "only on 0"},
                                             {"docs", "<dir>"},
                                             {"docs/b.txt", "only on 1"},
                                             {"docs/deep", "<dir>"},
                                             {"docs/deep/c.txt", "only on 2"}};
    for (int root = 0; root < 3; ++root)
        EXPECT_EQ(tree(data.filePath(rootPath(name, root))), expected) << root;
    // The action tells which root the copy came from: 100 for a.txt, which was on root 0, and 99
    // for docs/b.txt, which was on root 1.
    EXPECT_EQ(entryActionOf(QStringLiteral("a.txt")), 100);
    EXPECT_EQ(entryActionOf(QStringLiteral("docs/b.txt")), 99);
    EXPECT_TRUE(eventsByItem().value(QStringLiteral("a.txt")).isEmpty());

    // In step now: a second run has nothing to carry out.
    EXPECT_EQ(runToEnd(name), kResultOk);
    // 6 is the action of an entry with nothing to do, and it is expected of the run's own entry
    // too.
    for (const test::LoggedEntry& entry : lastEntries())
        EXPECT_EQ(entry.action, 6) << entry.item.value_or(QStringLiteral("<run>")).toStdString();
}

TEST_F(RunTrees, ABackupArchivesWhatItReplacesAndGivesTheCopyTheSourcesAttributes) {
    const QString name = QStringLiteral("Backup");
    store::ManagedObject* script = addScript(name, 2, true);
    archiveInto(script, QStringLiteral("Backup/archive"), 4);
    const QString source = on(name, 0, QStringLiteral("doc.txt"));
    // Ten minutes old against two hours for the copy on root 1, so the source is the newer one.
    // The attribute and mode are set after writing and must arrive on the copy along with the
    // content. The folder for temporary files has to support user attributes.
    write(source, "new version", 600);
    ASSERT_EQ(setxattr(QFile::encodeName(source).constData(), "user.tag", "blue", 4, 0), 0);
    ASSERT_EQ(chmod(QFile::encodeName(source).constData(), 0640), 0);
    write(on(name, 1, QStringLiteral("doc.txt")), "old version", 7200);
    // Takes the name that the replaced file would get in the archive. The run must leave this file
    // as it is and store the old version as doc-1.txt.
    write(data.filePath(QStringLiteral("Backup/archive/doc.txt")), "archived earlier");

    EXPECT_EQ(runToEnd(name), kResultOk) << engineOutput().toStdString();

    const QString copy = on(name, 1, QStringLiteral("doc.txt"));
    EXPECT_EQ(read(copy), "new version");
    EXPECT_EQ(read(data.filePath(QStringLiteral("Backup/archive/doc.txt"))), "archived earlier");
    EXPECT_EQ(read(data.filePath(QStringLiteral("Backup/archive/doc-1.txt"))), "old version");
    struct stat from {
    }, to{};
    ASSERT_EQ(stat(QFile::encodeName(source).constData(), &from), 0);
    ASSERT_EQ(stat(QFile::encodeName(copy).constData(), &to), 0);
    EXPECT_EQ(to.st_mode & 07777, 0640u);
    EXPECT_EQ(to.st_mtim.tv_sec, from.st_mtim.tv_sec);
    char tag[8] = {};
    // The value was stored without a terminating null, so its length is 4. The buffer starts out
    // zeroed, which ends the string for the comparison below.
    EXPECT_EQ(getxattr(QFile::encodeName(copy).constData(), "user.tag", tag, sizeof tag), 4);
    EXPECT_STREQ(tag, "blue");
    // The listing shows that nothing but the copy is left in the folder, such as the old version
    // under another name.
    EXPECT_EQ(QDir(data.filePath(rootPath(name, 1))).entryList(QDir::Files),
              QStringList{"doc.txt"});
}

TEST_F(RunTrees, AFolderDifferingOnlyInAttributesGetsTheSourcesAndLogsNothing) {
    const QString name = QStringLiteral("Modes");
    addScript(name, 2, true);
    folder(rootPath(name, 0) + QStringLiteral("/f"));
    folder(rootPath(name, 1) + QStringLiteral("/f"));
    // The folders are empty and differ in their mode only: 0750 on the source against 0700 on the
    // copy.
    ASSERT_EQ(chmod(QFile::encodeName(on(name, 0, QStringLiteral("f"))).constData(), 0750), 0);
    ASSERT_EQ(chmod(QFile::encodeName(on(name, 1, QStringLiteral("f"))).constData(), 0700), 0);

    EXPECT_EQ(runToEnd(name), kResultOk) << engineOutput().toStdString();

    struct stat st {};
    ASSERT_EQ(stat(QFile::encodeName(on(name, 1, QStringLiteral("f"))).constData(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0750u);
    EXPECT_TRUE(eventsByItem().value(QStringLiteral("f")).isEmpty());
    const QVariantMap record = runRecords().last();
    // The two counts below mean something only if the record says they are valid, so this is
    // checked first and ends the test if it fails.
    ASSERT_TRUE(record.value(QStringLiteral("numEventsAreValid")).toBool());
    EXPECT_EQ(record.value(QStringLiteral("numErrors")).toInt(), 0);
    EXPECT_EQ(record.value(QStringLiteral("numWarnings")).toInt(), 0);
}

// A folder the run made or filled takes its winner's date, so that the winner stays the winner:
// a later change of its mode reaches the other roots instead of being undone by them. On three
// roots the folder is made on one and filled on the other.
TEST_F(RunTrees, AFolderTheRunFillsTakesItsWinnersDateSoALaterModeChangeTravels) {
    for (const int roots : {2, 3}) {
        SCOPED_TRACE(roots);
        const QString name = QStringLiteral("Filled %1").arg(roots);
        addScript(name, roots, false);
        write(on(name, 0, QStringLiteral("F/a.txt")), "a", 7200);
        write(on(name, 0, QStringLiteral("F/sub/b.txt")), "b", 7200);
        // With three roots, root 2 already has F and a.txt but lacks sub, so the run fills its F,
        // while on root 1 it makes F from nothing.
        if (roots == 3) write(on(name, 2, QStringLiteral("F/a.txt")), "a", 7200);
        const auto age = [&](int root, const char* path, int seconds) {
            const time_t when = time(nullptr) - seconds;
            const utimbuf times{when, when};
            ASSERT_EQ(
                utime(QFile::encodeName(on(name, root, QString::fromLatin1(path))).constData(),
                      &times),
                0);
        };
        // Set after the files are written, since adding a file changes its folder's date. F is
        // 3600 seconds old on root 0 and 5400 on root 2, which makes root 0 the winner.
        age(0, "F/sub", 3600);
        age(0, "F", 3600);
        if (roots == 3) age(2, "F", 5400);

        EXPECT_EQ(runToEnd(name), kResultOk) << engineOutput().toStdString();
        // Gives seconds and nanoseconds, so the folders' dates have to match exactly and not just
        // to the second.
        const auto modified = [&](int root, const char* path) {
            struct stat st {};
            EXPECT_EQ(
                stat(QFile::encodeName(on(name, root, QString::fromLatin1(path))).constData(), &st),
                0);
            return std::pair(st.st_mtim.tv_sec, st.st_mtim.tv_nsec);
        };
        for (int root = 1; root < roots; ++root) {
            SCOPED_TRACE(root);
            EXPECT_EQ(tree(data.filePath(rootPath(name, root))),
                      tree(data.filePath(rootPath(name, 0))));
            EXPECT_EQ(modified(root, "F"), modified(0, "F"));
            EXPECT_EQ(modified(root, "F/sub"), modified(0, "F/sub"));
        }

        // chmod leaves the modification date alone. If the first run had left F on another root
        // with the time of its filling, that F would look newer than this one and its mode would
        // come back.
        ASSERT_EQ(chmod(QFile::encodeName(on(name, 0, QStringLiteral("F"))).constData(), 0700), 0);
        EXPECT_EQ(runToEnd(name), kResultOk) << engineOutput().toStdString();
        for (int root = 0; root < roots; ++root) {
            struct stat st {};
            ASSERT_EQ(stat(QFile::encodeName(on(name, root, QStringLiteral("F"))).constData(), &st),
                      0);
            EXPECT_EQ(st.st_mode & 07777, 0700u) << root;
        }
    }
}

TEST_F(RunTrees, AConflictIsLoggedAndChangesNothingOnDisk) {
    const QString name = QStringLiteral("Both");
    addScript(name, 2, false);
    // The first run copies this file to root 1, which gives both roots a common state that the
    // later changes can be measured against.
    write(on(name, 0, QStringLiteral("c.txt")), "first", 7200);
    EXPECT_EQ(runToEnd(name), kResultOk) << engineOutput().toStdString();
    // Both sides change after the run that put them in step.
    write(on(name, 0, QStringLiteral("c.txt")), "mine", 60);
    write(on(name, 1, QStringLiteral("c.txt")), "theirs!", 120);

    EXPECT_EQ(runToEnd(name), kResultOk) << engineOutput().toStdString();

    // The file on root 0 is a minute newer, yet it doesn't win: both copies changed since the last
    // run, so each root keeps its own. The run as a whole still succeeds.
    EXPECT_EQ(read(on(name, 0, QStringLiteral("c.txt"))), "mine");
    EXPECT_EQ(read(on(name, 1, QStringLiteral("c.txt"))), "theirs!");
    EXPECT_EQ(entryActionOf(QStringLiteral("c.txt")), 4);
    EXPECT_EQ(eventsByItem().value(QStringLiteral("c.txt")), QList<int>{event::kConflict});
}

TEST_F(RunTrees, WhatChangedBetweenPreviewAndRunIsLeftAloneAndAVanishedDeletionIsReported) {
    const QString name = QStringLiteral("Later");
    store::ManagedObject* script = addScript(name, 3, true);
    setSetting(script, u"extraFilesHandling", 2); // the destinations' extra files are deleted
    write(on(name, 0, QStringLiteral("edited.txt")), "source", 60);
    write(on(name, 1, QStringLiteral("edited.txt")), "old", 7200);
    write(on(name, 1, QStringLiteral("extra.txt")), "extra on 1");
    write(on(name, 2, QStringLiteral("extra.txt")), "extra on 2");
    // The preview settles what is to be done: edited.txt goes to roots 1 and 2, and extra.txt is
    // deleted from both. The changes below come after it and before the run.
    const auto client = readyPreview(name);
    ASSERT_TRUE(client.has_value());

    // Written without an age, so the date as well as the content differs from the two hours old
    // file that the preview saw.
    write(on(name, 1, QStringLiteral("edited.txt")), "edited after the preview");
    QFile::remove(on(name, 1, QStringLiteral("extra.txt")));
    EXPECT_EQ(runPreview(*client), kResultOk);

    EXPECT_EQ(read(on(name, 1, QStringLiteral("edited.txt"))), "edited after the preview");
    // Nothing is done for the item on any root: root 2 doesn't get the copy either.
    EXPECT_EQ(read(on(name, 2, QStringLiteral("edited.txt"))), "<missing>");
    EXPECT_EQ(eventsByItem().value(QStringLiteral("edited.txt")), QList<int>{event::kConflict});
    // The file that should have been deleted from root 1 was gone already, which is reported. The
    // deletion on root 2 is still carried out, as the last check shows.
    EXPECT_EQ(eventsByItem().value(QStringLiteral("extra.txt")),
              QList<int>{event::kCouldntAccessItem});
    EXPECT_FALSE(QFileInfo::exists(on(name, 2, QStringLiteral("extra.txt"))));
}

TEST_F(RunTrees, AFirstBackupOfAFolderOfManyFilesCopiesEachWholeAndLogsThemInTheirOrder) {
    const QString name = QStringLiteral("Many");
    addScript(name, 2, true);
    QStringList order;
    for (int i = 0; i < 300; ++i) {
        // The number is padded to three digits, so that sorting the names as text gives the same
        // order as counting: f002 comes before f010.
        const QString subpath = QStringLiteral("many/f%1.txt").arg(i, 3, 10, QChar(u'0'));
        // Sizes run from 1 to at most 70000 bytes and no file is empty: number 70 has 69791 bytes
        // and number 71 wraps round to 788. The letter changes with the number, so contents that
        // got mixed up would show.
        write(on(name, 0, subpath), QByteArray(1 + (i * 997) % 70000, char('a' + i % 26)));
        order.append(subpath);
    }

    EXPECT_EQ(runToEnd(name), kResultOk) << engineOutput().toStdString();

    EXPECT_EQ(tree(data.filePath(rootPath(name, 1))), tree(data.filePath(rootPath(name, 0))));
    QStringList logged;
    for (const test::LoggedEntry& entry : lastEntries()) {
        // Leaves out the entry of the run and that of the folder itself, which has no slash after
        // its name.
        if (!entry.item || !entry.item->startsWith(QStringLiteral("many/"))) continue;
        logged.append(*entry.item);
        EXPECT_EQ(entry.action, 100) << entry.item->toStdString();
        EXPECT_TRUE(entry.events.empty()) << entry.item->toStdString();
    }
    // The lists are equal only if each file was logged once and in its place, however the copies
    // themselves were scheduled.
    EXPECT_EQ(logged, order);

    // The catalog knows every copy: a second run has nothing to carry out.
    EXPECT_EQ(runToEnd(name), kResultOk);
    for (const test::LoggedEntry& entry : lastEntries())
        EXPECT_EQ(entry.action, 6) << entry.item.value_or(QStringLiteral("<run>")).toStdString();
}

// A first backup of many folders goes on into the next folders while the copies into the last
// ones are still being made: every item is still logged in its order, and each new folder takes
// its winner's date once everything in it is written.
TEST_F(RunTrees, AFirstBackupOfManyFoldersLogsEveryItemInOrderAndGivesEachFolderItsWinnersDate) {
    const QString name = QStringLiteral("Folders");
    addScript(name, 2, true);
    QStringList order;
    QStringList folders;
    // Records names in the order expected in the log: a folder first and then its files. A
    // subfolder is added by a later call and so follows its parent's files.
    const auto addFolder = [&](const QString& subpath, int files, int size) {
        order.append(subpath);
        folders.append(subpath);
        QDir().mkpath(on(name, 0, subpath));
        for (int i = 0; i < files; ++i) {
            const QString file = subpath + QStringLiteral("/f%1.txt").arg(i, 3, 10, QChar(u'0'));
            write(on(name, 0, file), QByteArray(1 + (i * 613) % size, char('a' + i % 26)));
            order.append(file);
        }
    };
    // Of the 40 folders, numbers 4, 14, 24 and 34 hold 300 files, those ending in 9 none, and the
    // others 1 to 7. Every third one also has a sub folder, so 24 has both many files and a
    // subfolder, and 39 has a subfolder but no files.
    for (int d = 0; d < 40; ++d) {
        const QString folder = QStringLiteral("d%1").arg(d, 2, 10, QChar(u'0'));
        // Folders of a few files, of none, and of more than are copied at a time, large enough
        // that the next folders are begun while they are still being copied.
        if (d % 10 == 4)
            addFolder(folder, 300, 1 << 16);
        else
            addFolder(folder, d % 10 == 9 ? 0 : 1 + d % 7, 9000);
        if (d % 3 == 0) addFolder(folder + QStringLiteral("/sub"), 5, 9000);
    }
    // A separate loop, because writing files and making subfolders would have changed the dates
    // again. Each folder is set a second further back than the one before, so a date given to the
    // wrong folder can be noticed.
    for (qsizetype i = 0; i < folders.size(); ++i) {
        const time_t when = time(nullptr) - 3600 - i;
        const utimbuf times{when, when};
        ASSERT_EQ(utime(QFile::encodeName(on(name, 0, folders[i])).constData(), &times), 0);
    }

    EXPECT_EQ(runToEnd(name), kResultOk) << engineOutput().toStdString();

    EXPECT_EQ(tree(data.filePath(rootPath(name, 1))), tree(data.filePath(rootPath(name, 0))));
    QStringList logged;
    for (const test::LoggedEntry& entry : lastEntries()) {
        // Names of folders and files here all begin with d, which leaves out only entries of other
        // kinds, such as the run's own.
        if (!entry.item || !entry.item->startsWith(u'd')) continue;
        logged.append(*entry.item);
        EXPECT_EQ(entry.action, 100) << entry.item->toStdString();
        EXPECT_TRUE(entry.events.empty()) << entry.item->toStdString();
    }
    EXPECT_EQ(logged, order);
    const auto modified = [&](int root, const QString& subpath) {
        struct stat st {};
        EXPECT_EQ(stat(QFile::encodeName(on(name, root, subpath)).constData(), &st), 0);
        return std::pair(st.st_mtim.tv_sec, st.st_mtim.tv_nsec);
    };
    // The dates on root 1 can match only if each was set after the last file was put into its
    // folder; a copy finished later would have moved it.
    for (const QString& folder : folders)
        EXPECT_EQ(modified(1, folder), modified(0, folder)) << folder.toStdString();

    // The catalog knows every copy: a second run has nothing to carry out.
    EXPECT_EQ(runToEnd(name), kResultOk);
    for (const test::LoggedEntry& entry : lastEntries())
        EXPECT_EQ(entry.action, 6) << entry.item.value_or(QStringLiteral("<run>")).toStdString();
}

TEST_F(RunTrees, AFullDiskWhileAFolderOfManyFilesIsBackedUpFailsTheRunAndLeavesOnlyWholeCopies) {
    VORN_SKIP_UNLESS_ROOT();
    const QString name = QStringLiteral("FullMany");
    addScript(name, 2, true);
    // Root 1 is a file system of 16 MB; the files to copy add up to more.
    const SmallRoot small(data, data.filePath(rootPath(name, 1)));
    // Forty files of 1 MB each can't fit into 16 MB, so the disk fills up partway through, after
    // some files have been copied whole.
    for (int i = 0; i < 40; ++i)
        write(on(name, 0, QStringLiteral("many/f%1.bin").arg(i, 2, 10, QChar(u'0'))),
              QByteArray(1 << 20, char('a' + i % 26)));

    EXPECT_EQ(runToEnd(name), kResultFailed) << engineOutput().toStdString();

    EXPECT_TRUE(eventsByItem().value(QStringLiteral("<run>")).contains(event::kDiskFull));
    QStringList failed;
    QStringList logged;
    for (const test::LoggedEntry& entry : lastEntries()) {
        if (!entry.item || !entry.item->startsWith(QStringLiteral("many/"))) continue;
        logged.append(*entry.item);
        for (const test::LoggedEvent& event : entry.events)
            if (event.code == event::kCopyFailed) failed.append(*entry.item);
    }
    // Nothing is logged after the failure that stopped the run, and the entries keep the order.
    ASSERT_FALSE(logged.isEmpty());
    EXPECT_EQ(failed, QStringList{logged.last()});
    // Two digits in each name make the text order the same as the order in which the files are
    // expected to be logged.
    QStringList sorted = logged;
    sorted.sort();
    EXPECT_EQ(logged, sorted);
    const QMap<QString, QByteArray> copied = tree(data.filePath(rootPath(name, 1)));
    // Files missing from the copy are fine here; those that are present must have the source's
    // full content. The two names skipped are folders, and lost+found comes with the file system.
    for (auto it = copied.begin(); it != copied.end(); ++it) {
        if (it.key() == QStringLiteral("many") || it.key() == QStringLiteral("lost+found"))
            continue;
        EXPECT_EQ(it.value(), read(on(name, 0, it.key()))) << it.key().toStdString();
    }
    // The first file fits easily, so the log has to begin before the failure.
    EXPECT_TRUE(logged.contains(QStringLiteral("many/f00.bin")));
}

TEST_F(RunTrees, AFullDiskOnTheSecondOfThreeRootsKeepsTheFirstCopyAndFailsTheRun) {
    VORN_SKIP_UNLESS_ROOT();
    const QString name = QStringLiteral("Full");
    addScript(name, 3, true);
    // Root 2 is a file system of 16 MB; the file to copy is larger.
    const SmallRoot small(data, data.filePath(rootPath(name, 2)));
    // 24 MB fit on root 1, which is an ordinary folder, but not on the 16 MB of root 2.
    write(on(name, 0, QStringLiteral("big.bin")), QByteArray(24 << 20, 'x'));

    EXPECT_EQ(runToEnd(name), kResultFailed) << engineOutput().toStdString();

    EXPECT_EQ(QFileInfo(on(name, 1, QStringLiteral("big.bin"))).size(), 24 << 20);
    // The part that was written before the disk was full must not stay behind under the file's
    // name.
    EXPECT_FALSE(QFileInfo::exists(on(name, 2, QStringLiteral("big.bin"))));
    // The item has one failed copy although root 1 got its own, and the full disk is logged
    // separately, for the run.
    EXPECT_EQ(eventsByItem().value(QStringLiteral("big.bin")), QList<int>{event::kCopyFailed});
    EXPECT_TRUE(eventsByItem().value(QStringLiteral("<run>")).contains(event::kDiskFull));
}

} // namespace
