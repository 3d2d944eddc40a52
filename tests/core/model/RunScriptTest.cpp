/*
 * Tests what a script record decides and does on disk: where its catalog lives, when a run needs
 * that catalog, and which old archive folders are removed. The fixture links one script to one
 * settings record, and tests change those settings before asking the script. Archive tests build
 * real folders, set their modified times by hand and pass in a fixed current time, so the results
 * do not depend on the day they run. A separate test covers the name check that decides whether an
 * entry can be an archive at all.
 */
#include "ModelFixture.h"

#include "core/model/Root.h"
#include "core/model/RunScript.h"
#include "core/model/Settings.h"

#include <QDir>
#include <QFileInfo>
#include <QTimeZone>

#include <sys/stat.h>
#include <utime.h>

using namespace vorn;

namespace {

// Gives each test a new store with one script and its settings already linked, so a change to the
// settings reaches the script.
class RunScriptTest : public test::ModelFixture {
protected:
    void SetUp() override {
        open();
        script = insert<model::RunScript>("RunScript");
        settings = insert<model::Settings>("Settings");
        script->setToOne(u"settings", settings);
    }
    model::RunScript* script = nullptr;
    model::Settings* settings = nullptr;
};

// Sets access and modified time together, in whole seconds. Call it after filling a folder, since
// creating an entry inside updates the folder's modified time. A failure here returns from this
// helper only, and the calling test goes on.
void setModified(const QString& path, const QDateTime& when) {
    struct utimbuf times {
        when.toSecsSinceEpoch(), when.toSecsSinceEpoch()
    };
    ASSERT_EQ(utime(QFile::encodeName(path).constData(), &times), 0);
}

} // namespace

TEST_F(RunScriptTest, CatalogLivesInAPrivateFolderBesideTheStore) {
    auto path = script->catalogStoragePath();
    ASSERT_TRUE(path.ok()) << path.error().toString().toStdString();
    EXPECT_EQ(*path, dir.filePath(QStringLiteral("Catalogs/")) + script->uuid());
    struct stat st;
    ASSERT_EQ(stat(QFile::encodeName(dir.filePath(QStringLiteral("Catalogs"))).constData(), &st),
              0);
    // The folder was created by asking for the path. Only the owner may enter it.
    EXPECT_EQ(st.st_mode & 07777, 0700u);

    // The path call names the catalog but the test writes the file itself, so that there is
    // something to clear.
    dir.writeFile(QStringLiteral("Catalogs/") + script->uuid(), "catalog");
    EXPECT_TRUE(script->clearCatalog().ok());
    EXPECT_FALSE(QFileInfo::exists(*path));
    EXPECT_TRUE(script->clearCatalog().ok()); // already gone
}

TEST_F(RunScriptTest, AStoredIdentifierNeverLeadsOutOfTheCatalogFolder) {
    // Two steps up from the catalog folder would leave the store's own folder. Clearing has to
    // refuse as well, because it deletes whatever the path names.
    script->setValue(u"uuid", QStringLiteral("../../escape"));
    EXPECT_FALSE(script->catalogStoragePath().ok());
    EXPECT_FALSE(script->clearCatalog().ok());
}

TEST_F(RunScriptTest, NeedsTheCatalogOnlyForChoicesThatCompareWithTheLastRun) {
    struct Case {
        bool backup;
        int multMods, extraFiles, destNewer, modAndDeleted, newDifferent;
        bool syncDeletions, expected;
    };
    // A script with a master root counts as a backup. There the catalog is needed for multiple
    // modifications, extra files or a newer destination, and the other three settings are ignored,
    // as the fifth row shows. Without a master root it is needed for multiple modifications,
    // synchronized deletions, modified-and-deleted or new-different files, while extra files and a
    // newer destination do not matter, as the last row shows.
    const Case cases[] = {
        {false, 100, 0, 0, 0, 0, false, true},  {true, 100, 0, 0, 0, 0, false, true},
        {true, 0, 1, 0, 0, 0, false, true},     {true, 0, 0, 100, 0, 0, false, true},
        {true, 0, 0, 0, 100, 100, true, false}, {false, 0, 0, 0, 0, 0, true, true},
        {false, 0, 0, 0, 100, 0, false, true},  {false, 0, 0, 0, 0, 100, false, true},
        {false, 0, 1, 100, 0, 0, false, false},
    };
    auto* root = insert<model::Root>("PathRoot");
    for (const Case& c : cases) {
        // A null link turns the script back into one without a master. All settings are written in
        // each round because the records are shared, and a value left from the row before would
        // change the answer.
        script->setToOne(u"masterRoot", c.backup ? root : nullptr);
        settings->setValue(u"sgMultMods", c.multMods);
        settings->setValue(u"extraFilesHandling", c.extraFiles);
        settings->setValue(u"sgDestNewer", c.destNewer);
        settings->setValue(u"sgModAndDeleted", c.modAndDeleted);
        settings->setValue(u"sgNewDifferentMods", c.newDifferent);
        settings->setValue(u"synchronizeDeletions", c.syncDeletions);
        // The pointer difference prints the index of the failing row.
        EXPECT_EQ(script->needCatalog(), c.expected) << (&c - cases);
    }
}

TEST(ArchiveFolderNames, NamesOfDateCharactersAloneCountAndALetterNeverDoes) {
    // Digits, spaces, dashes and dots are enough, even a lone dash; the name need not be a real
    // date. One .zip at the end is allowed after such a stem.
    for (const char* name : {"2023-01-05 10.15.00", "2023-01-05", "2023-01", "2023-01-05-2",
                             "2023-01-05 10.15.00-13", "1999 12 31", "19991231", "2023-1-5",
                             "2023-01-05 ", "-", "2023-01-05.zip", "1999 12 31.zip"})
        EXPECT_TRUE(model::isArchiveFolderName(QString::fromLatin1(name))) << name;
    // Any other letter rules a name out, also after .zip, and .zip with nothing before it does not
    // count. The last name is given as UTF-8 bytes, so this loop decodes with fromUtf8.
    for (const char* name : {"Backup 2023", "my 1999 notes", "2019.pdf", "2023-01-05.zip.txt",
                             "2023-01-05a", ".zip", "\xd9\xa2\xd9\xa0\xd9\xa2\xd9\xa3"})
        EXPECT_FALSE(model::isArchiveFolderName(QString::fromUtf8(name))) << name;
}

TEST_F(RunScriptTest, OldArchivesGoAndEverythingElseStays) {
    auto* archive = insert<model::Root>("VolumeRoot");
    auto* leaf = insert<model::Root>("PathRoot");
    // The folder path is set on the contained root, not on the archive root itself, so the cleanup
    // has to find its way down to the leaf.
    archive->addToMany(u"containedRoots", leaf);
    script->setToOne(u"archive", archive);
    const QString folder = dir.makeFolder(QStringLiteral("Archive"));
    leaf->setLocalFSPath(folder);
    settings->setValue(u"deleteOldArchiveFoldersDays", 10);

    // Ten days before this day puts the cut-off at midnight on 10 March 2026. The old time, 30
    // days back, is 18 February and well past it.
    const QDateTime now(QDate(2026, 3, 20), QTime(10, 0), Qt::LocalTime);
    const QDateTime old = now.addDays(-30);
    const QStringList doomed = {"2023-01-05 10.15.00", "2023-01-05-2", "2023-01",
                                "1999 12 31",          "19991231",     "2001-02-03"};
    for (const QString& name : doomed) {
        // The inner file creates the folder and makes it non-empty, so removal has to take the
        // contents along. The time is set afterwards, because writing the file would renew it.
        dir.writeFile(QStringLiteral("Archive/%1/inner.txt").arg(name), "x");
        setModified(dir.filePath(QStringLiteral("Archive/") + name), old);
    }
    // An archive can also be a single zip file, which has to go in the same way as a folder.
    dir.writeFile(QStringLiteral("Archive/2023-01-06.zip"), "zip");
    setModified(dir.filePath(QStringLiteral("Archive/2023-01-06.zip")), old);
    const QStringList kept = {"Backup 2023", "my 1999 notes", "2019.pdf", "2026-03-15",
                              "2026-03-10"};
    // As old as the doomed folders, so only their names can save them.
    for (const QString& name : {QStringLiteral("Backup 2023"), QStringLiteral("my 1999 notes")}) {
        dir.writeFile(QStringLiteral("Archive/%1/a").arg(name), "x");
        setModified(dir.filePath(QStringLiteral("Archive/") + name), old);
    }
    dir.writeFile(QStringLiteral("Archive/2019.pdf"), "pdf");
    setModified(dir.filePath(QStringLiteral("Archive/2019.pdf")), old);
    dir.makeFolder(QStringLiteral("Archive/2026-03-15"));
    // Has an archive name but dates from 15 March, after the cut-off, so its age keeps it.
    setModified(dir.filePath(QStringLiteral("Archive/2026-03-15")), now.addDays(-5));
    // Exactly at the cut-off (midnight ten days back) is not older than it.
    dir.makeFolder(QStringLiteral("Archive/2026-03-10"));
    setModified(dir.filePath(QStringLiteral("Archive/2026-03-10")),
                QDateTime(QDate(2026, 3, 10), QTime(0, 0), Qt::LocalTime));

    script->deleteOldArchives(now);
    for (const QString& name : doomed)
        EXPECT_FALSE(QFileInfo::exists(folder + QLatin1Char('/') + name)) << name.toStdString();
    EXPECT_FALSE(QFileInfo::exists(folder + QStringLiteral("/2023-01-06.zip")));
    for (const QString& name : kept)
        EXPECT_TRUE(QFileInfo::exists(folder + QLatin1Char('/') + name)) << name.toStdString();
}

TEST_F(RunScriptTest, ZeroDaysCutsOffAtTheStartOfToday) {
    auto* archive = insert<model::Root>("PathRoot");
    // Here the archive root holds the path itself, without a contained root as in the test above.
    script->setToOne(u"archive", archive);
    archive->setLocalFSPath(dir.makeFolder(QStringLiteral("Archive")));
    // Zero does not switch the cleanup off. It puts the cut-off at midnight today, not at the
    // current time.
    settings->setValue(u"deleteOldArchiveFoldersDays", 0);
    const QDateTime now(QDate(2026, 3, 20), QTime(10, 0), Qt::LocalTime);
    dir.makeFolder(QStringLiteral("Archive/2026-03-19"));
    setModified(dir.filePath(QStringLiteral("Archive/2026-03-19")),
                QDateTime(QDate(2026, 3, 19), QTime(23, 59), Qt::LocalTime));
    // One second past midnight is almost ten hours before now, yet it belongs to today and stays.
    // The folder from 23:59 the evening before goes.
    dir.makeFolder(QStringLiteral("Archive/2026-03-20 00.00.01"));
    setModified(dir.filePath(QStringLiteral("Archive/2026-03-20 00.00.01")),
                QDateTime(QDate(2026, 3, 20), QTime(0, 0, 1), Qt::LocalTime));
    script->deleteOldArchives(now);
    EXPECT_FALSE(QFileInfo::exists(dir.filePath(QStringLiteral("Archive/2026-03-19"))));
    EXPECT_TRUE(QFileInfo::exists(dir.filePath(QStringLiteral("Archive/2026-03-20 00.00.01"))));
}
