/*
 * Saves catalogs to real files, loads them back and compares the trees, then does the same with
 * files that are missing, damaged or unreadable. The outcomes are kept apart: a missing file is an
 * empty catalog without a problem, damaged bytes are reported and moved aside, and a failed read
 * is reported with the file left alone. Writing a catalog beside its place is tested as a separate
 * step from placing it. The last test follows dates through two rounds of loading and saving.
 */
#include "core/catalog/CatalogTestTrees.h"

#include "core/archive/ArchiveError.h"
#include "core/catalog/CatalogArchive.h"
#include "engine/catalog/CatalogFile.h"
#include "support/Skip.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>

#include <sys/stat.h>
#include <unistd.h>

using namespace vorn;
using namespace vorn::engine;

namespace {

// A file that can't be opened gives an empty array, the same as an empty file.
QByteArray contents(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// The struct keyword is needed because the function stat hides the type of the same name. The
// result starts zeroed, so a path that can't be looked up shows no permission bits.
struct stat statOf(const QString& path) {
    struct stat st {};
    ::stat(QFile::encodeName(path).constData(), &st);
    return st;
}

} // namespace

TEST(CatalogFile, CatalogOfThousandsOfNodesRoundTripsThroughItsFile) {
    test::TempDir dir;
    const QString path = dir.filePath(QStringLiteral("0F2C9E4A-7B1D-4E55-9A3C-1D2E3F405162"));
    const auto tree = test::makeCatalogTree({25, 20, 60});
    // Guards the test's own input: with a smaller tree, the file would no longer exercise a large
    // read.
    ASSERT_GT(test::countCatalogNodes(*tree), 30000u);

    ASSERT_TRUE(saveCatalogFile(*tree, path, std::nullopt));
    // Read into memory of more than one huge page.
    ASSERT_GT(QFileInfo(path).size(), 2 * 1024 * 1024);
    // The mask drops the file type and keeps the permissions with the set-id and sticky bits, so
    // any extra bit fails the check.
    EXPECT_EQ(statOf(path).st_mode & 07777, 0700u);
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
              QStringList{QFileInfo(path).fileName()}); // no temporary left behind

    const LoadedCatalog loaded = loadCatalogFile(path);
    // The message after the assertion is evaluated only when it fails, that is, when there is a
    // problem to dereference.
    ASSERT_FALSE(loaded.problem) << loaded.problem->toString().toStdString();
    EXPECT_EQ(test::firstCatalogDifference(*tree, *loaded.root), QString());
}

TEST(CatalogFile, SavingReplacesThePreviousCatalog) {
    test::TempDir dir;
    const QString path = dir.filePath(QStringLiteral("catalog"));
    ASSERT_TRUE(saveCatalogFile(*test::makeCatalogTree({3, 3}), path, std::nullopt));
    const auto second = test::makeCatalogTree({2});
    ASSERT_TRUE(saveCatalogFile(*second, path, std::nullopt));
    EXPECT_EQ(test::firstCatalogDifference(*second, *loadCatalogFile(path).root), QString());
}

TEST(CatalogFile, ACatalogWrittenBesideItsPlaceReplacesTheOldOnlyOncePlacedAndIsGoneUnlessPlaced) {
    test::TempDir dir;
    const QString path = dir.filePath(QStringLiteral("catalog"));
    const auto old = test::makeCatalogTree({3, 3});
    ASSERT_TRUE(saveCatalogFile(*old, path, std::nullopt));
    // Lists hidden names too, so a temporary whose name starts with a dot is counted.
    const auto entries = [&dir] {
        return QDir(dir.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);
    };

    const auto second = test::makeCatalogTree({2});
    {
        // Never placed: leaving the block destroys it, and that has to remove the file it wrote.
        Result<WrittenCatalog> dropped = writeCatalogBeside(*second, path, std::nullopt);
        ASSERT_TRUE(dropped);
        // The old catalog and the new one waiting beside it.
        EXPECT_EQ(entries().size(), 2);
    }
    EXPECT_EQ(entries(), QStringList{QStringLiteral("catalog")});

    Result<WrittenCatalog> written = writeCatalogBeside(*second, path, std::nullopt);
    ASSERT_TRUE(written);
    // Writing alone must leave the old catalog readable under its name; only place() below makes
    // the change.
    EXPECT_EQ(test::firstCatalogDifference(*old, *loadCatalogFile(path).root), QString());
    ASSERT_TRUE(written->place());
    EXPECT_EQ(test::firstCatalogDifference(*second, *loadCatalogFile(path).root), QString());
    EXPECT_EQ(entries(), QStringList{QStringLiteral("catalog")});
}

TEST(CatalogFile, SavedCatalogBelongsToTheStoreOwner) {
    VORN_SKIP_UNLESS_ROOT();
    test::TempDir dir;
    // The folder beside the store is the owner's too.
    ASSERT_EQ(::chown(QFile::encodeName(dir.path()).constData(), 4321, 4321), 0);
    const QString path = dir.filePath(QStringLiteral("catalog"));
    // The owner is a plain number, so no account with it has to exist.
    ASSERT_TRUE(saveCatalogFile(CatalogNode(), path, uid_t(4321)));
    EXPECT_EQ(statOf(path).st_uid, 4321u);
    EXPECT_EQ(statOf(path).st_mode & 07777, 0700u);
}

TEST(CatalogFile, MissingFileGivesAnEmptyCatalog) {
    test::TempDir dir;
    const LoadedCatalog loaded = loadCatalogFile(dir.filePath(QStringLiteral("never-saved")));
    // A catalog that was never saved is a normal start, not an error, and the caller still gets a
    // root it can use.
    EXPECT_FALSE(loaded.problem);
    ASSERT_TRUE(loaded.root);
    EXPECT_EQ(loaded.root->children(), nullptr);
}

TEST(CatalogFile, DamagedCatalogIsReportedAndKeptAside) {
    const QByteArray good = archiveCatalog(*test::makeCatalogTree({10, 10}));
    QByteArray overwritten = good;
    // Replaces 64 bytes with 64 others, so the length stays right and only the content gives the
    // damage away.
    overwritten.replace(overwritten.size() / 2, 64, QByteArray(64, '\xA5'));
    const struct {
        const char* what;
        QByteArray bytes;
    } cases[] = {
        {"truncated", good.left(good.size() / 3)},
        {"cut before its trailer", good.left(good.size() - 5)},
        {"overwritten in the middle", overwritten},
        {"not an archive", QByteArray("<plist>hello</plist>")},
        {"empty", QByteArray()},
    };
    for (const auto& c : cases) {
        // A new folder for each case, so a file kept aside by one can't satisfy the checks of the
        // next.
        test::TempDir dir;
        const QString path = dir.writeFile(QStringLiteral("catalog"), c.bytes);
        const LoadedCatalog loaded = loadCatalogFile(path);
        ASSERT_TRUE(loaded.problem) << c.what;
        EXPECT_EQ(loaded.problem->code(), archive::kCorruptArchiveCode) << c.what;
        ASSERT_TRUE(loaded.root) << c.what;
        EXPECT_EQ(loaded.root->children(), nullptr) << c.what;
        EXPECT_FALSE(QFile::exists(path)) << c.what;
        // The damaged bytes are kept exactly as they were found, under the other name.
        EXPECT_EQ(contents(corruptCatalogPath(path)), c.bytes) << c.what;
    }
}

TEST(CatalogFile, UnreadableCatalogIsReportedAndLeftInPlace) {
    test::TempDir dir;
    const QString path = dir.makeFolder(QStringLiteral("catalog")); // a folder reads as EISDIR
    const LoadedCatalog loaded = loadCatalogFile(path);
    ASSERT_TRUE(loaded.problem);
    // The error comes from the system, not from the archive's content, so it says nothing about
    // damage and the entry must not be renamed.
    EXPECT_EQ(loaded.problem->domain(), errorDomain::posix);
    EXPECT_TRUE(QFileInfo(path).isDir());
    EXPECT_FALSE(QFile::exists(corruptCatalogPath(path)));
}

TEST(CatalogFile, SavingIntoAMissingFolderFailsCleanly) {
    test::TempDir dir;
    const QString path = dir.filePath(QStringLiteral("no/such/folder/catalog"));
    const Status saved = saveCatalogFile(CatalogNode(), path, std::nullopt);
    ASSERT_FALSE(saved);
    EXPECT_EQ(saved.error().domain(), errorDomain::posix);
    EXPECT_FALSE(saved.error().errorLoc().isEmpty());
}

// Each date a node can hold reads back as the same instant after a save and a load, and again
// after a second round; a date never set, or set and then cleared (as a deletion clears it),
// stays unset rather than becoming the start of 1970. A file without a stamp, as older builds
// wrote it, reads the same.
TEST(CatalogFile, EveryDateAndTheUnsetOneReadBackAsSavedThroughTwoRounds) {
    // Sets a real date before the invalid one, so the value returned has been through clearing and
    // isn't just a new node's default.
    const auto cleared = [] {
        CatalogNode node;
        node.setModDate(QDateTime::fromSecsSinceEpoch(1'600'000'000, Qt::UTC));
        node.setModDate(QDateTime());
        return node.modDate();
    };
    // Expected values on both sides of zero. For example, minus 86'400 * 400 seconds is 400 days
    // before 1970, 27 November 1968, and 02:30 at an offset of 3600 seconds is the instant 01:30
    // UTC.
    const struct {
        const char* name;
        QDateTime date;
    } cases[] = {
        {"never set", QDateTime()},
        {"cleared by a deletion", cleared()},
        {"the start of 1970 itself", QDateTime::fromMSecsSinceEpoch(0, Qt::UTC)},
        {"local midnight at the start of 1970", QDateTime(QDate(1970, 1, 1), QTime(0, 0))},
        {"the archive's own zero, 2001", QDateTime::fromSecsSinceEpoch(978'307'200, Qt::UTC)},
        {"before 1970", QDateTime::fromSecsSinceEpoch(-86'400 * 400, Qt::UTC)},
        {"with milliseconds", QDateTime::fromMSecsSinceEpoch(1'700'000'000'123, Qt::UTC)},
        {"at an offset from UTC",
         QDateTime(QDate(2024, 3, 31), QTime(2, 30), Qt::OffsetFromUTC, 3600)},
        {"far ahead", QDateTime(QDate(9999, 12, 31), QTime(23, 59, 59), Qt::UTC)},
    };
    test::TempDir dir;
    for (const bool stamped : {true, false}) {
        CatalogNode tree;
        // The root's own date is unset as well, and is checked apart from the named children.
        tree.setModDate(cleared());
        for (const auto& c : cases)
            tree.childWithName(QString::fromLatin1(c.name)).setModDate(c.date);
        const QString path = dir.filePath(stamped ? QStringLiteral("stamped")
                                                  : QStringLiteral("as older builds wrote it"));
        if (stamped) {
            CatalogStamp stamp;
            stamp.rootsFingerprint = QStringLiteral("roots");
            ASSERT_TRUE(saveCatalogFile(tree, path, std::nullopt, stamp));
        } else {
            // Writes the bare archive without going through saveCatalogFile, so no stamp is added.
            QFile file(path);
            ASSERT_TRUE(file.open(QIODevice::WriteOnly));
            ASSERT_EQ(file.write(archiveCatalog(tree)), archiveCatalog(tree).size());
        }
        // The first round reads the file made above; the second reads what saving the loaded tree
        // produced, so a shift that builds up with each save would show.
        for (int round = 0; round < 2; ++round) {
            LoadedCatalog loaded = loadCatalogFile(path);
            ASSERT_FALSE(loaded.problem) << loaded.problem->toString().toStdString();
            EXPECT_FALSE(loaded.root->modDate().isValid()) << stamped << " " << round;
            for (const auto& c : cases) {
                const CatalogNode* node = loaded.root->knownChild(QString::fromLatin1(c.name));
                ASSERT_TRUE(node) << c.name;
                // Validity is compared first, since an unset date that came back as the start of
                // 1970 would be valid where none is expected.
                EXPECT_EQ(node->modDate().isValid(), c.date.isValid())
                    << c.name << " " << stamped << " " << round;
                if (c.date.isValid()) {
                    // Compares instants, not how they are expressed, so a date saved with an
                    // offset may come back in UTC.
                    EXPECT_EQ(node->modDate().toMSecsSinceEpoch(), c.date.toMSecsSinceEpoch())
                        << c.name << " " << stamped << " " << round;
                }
            }
            // Hands back the stamp as it was loaded, so a file that had none is not given a
            // made-up one here.
            ASSERT_TRUE(saveCatalogFile(*loaded.root, path, std::nullopt, loaded.stamp));
        }
    }
}
