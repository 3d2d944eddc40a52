/*
 * Builds a store in the Scripts_v0 model, takes its version stamp off and sends it up the upgrade
 * chain to Scripts_v7. One test looks at what is left on disk: the stamps, the kept files, the
 * progress reports and the file mode. Another opens the result in the current model and walks the
 * object graph, comparing it with what makeUnstampedStore put in, so a value changed there has to
 * be changed in that test too. The last one hands the chain version strings along with a file that
 * isn't a store, to see which versions it turns down before any step begins.
 */
#include "MigrationFixture.h"

#include "app/migration/MigrationErrors.h"
#include "core/auth/Obfuscation.h"
#include "core/util/Paths.h"
#include "support/LogCapture.h"

#include <QFileInfo>

#include <sys/stat.h>

using namespace vorn;
using namespace vorn::test;
using store::ManagedObject;

namespace {

// The 42 seconds are there to be lost: after the chain the schedule's time must be 10:15 exactly.
const QDateTime kScheduled(QDate(2024, 3, 5), QTime(10, 15, 42), Qt::LocalTime);

struct StoreMigrationChain : MigrationTest {
    // A store of the oldest kind, with every kind of object a script holds, and no stamp.
    void makeUnstampedStore() {
        VersionedStore v0 = openAs(QStringLiteral("Scripts_v0"));
        // A slopSeconds of 0 comes out of the chain as 5, whereas maxRunAge 12 and checkForUpdates
        // false must come out as they went in.
        v0.insert("StoreInformation",
                  {{u"slopSeconds", 0u}, {u"maxRunAge", 12}, {u"checkForUpdates", false}});
        // These settings must end up with sgDestNewer 101 and sgMultMods 100. The password goes in
        // as plain text and is later read back from encryptionPWData, where it is held scrambled.
        ManagedObject* settings = v0.insert("Settings", {{u"runAsUser", 501},
                                                         {u"synchronizeDeletions", false},
                                                         {u"replaceNewer", true},
                                                         {u"conflictResolution", false},
                                                         {u"encryptionPW", "geheim"}});
        ManagedObject* rule = v0.insert("Rule", {{u"name", "Skip caches"}, {u"action", 2}});
        // Neither this criterion nor the file name one below gets an order, while the AND
        // criterion gets 1. The test that reads criteria[0] as the ".cache" one relies on an unset
        // order sorting before 1; the two schedules further down work the same way.
        ManagedObject* any = v0.insert("ORRuleCriterion");
        ManagedObject* both = v0.insert("ANDRuleCriterion", {{u"order", 1}});
        any->addToMany(u"criteria", v0.insert("FileNameRuleCriterion", {{u"text", ".cache"}}));
        any->addToMany(u"criteria", both);
        both->addToMany(u"criteria", v0.insert("FileExtensionRuleCriterion", {{u"text", "tmp"}}));
        rule->setToOne(u"decisionTree", any);
        settings->addToMany(u"rules", rule);
        settings->addToMany(u"archiveRules", v0.insert("Rule", {{u"name", "Keep"}}));
        settings->addToMany(u"scheduleRules", v0.insert("DateSchedule", {{u"date", kScheduled}}));
        ManagedObject* weekly = v0.insert("ProWeeklySchedule", {{u"days", 5u}, {u"order", 1}});
        weekly->addToMany(u"times", v0.insert("ScheduleTime", {{u"hour", 3}, {u"minute", 30}}));
        settings->addToMany(u"scheduleRules", weekly);
        settings->addToMany(u"beforeActions",
                            v0.insert("PlaySoundAction", {{u"soundName", "bell"}}));
        settings->addToMany(u"afterActions",
                            v0.insert("OpenFileAction", {{u"url", "file:///srv/report"}}));

        ManagedObject* photos = v0.insert(
            "RunScript", {{u"uuid", "SCRIPT-PHOTOS"}, {u"name", "Photos"}, {u"order", 0}});
        photos->setToOne(u"settings", settings);
        ManagedObject* home = v0.insert(
            "Root", {{u"uuid", "ROOT-HOME"}, {u"url", "file:///home/user1/Photos"}, {u"order", 0}});
        // This url lies below the volume mount folder, so it must split into a volume, Backup, and
        // the path /Photos on it. Just this root is encrypted, which lets the test see the flag
        // arrive on the path root.
        ManagedObject* backup =
            v0.insert("Root", {{u"uuid", "ROOT-BACKUP"},
                               {u"url", QUrl::fromLocalFile(paths::volumeMountFolder() +
                                                            QStringLiteral("/Backup/Photos"))
                                            .toString()},
                               {u"order", 1},
                               {u"encrypted", true}});
        photos->addToMany(u"roots", home);
        photos->addToMany(u"roots", backup);
        // The master is the same object as the first member of roots, and must still be one object
        // after seven conversions, not a copy for each reference.
        photos->setToOne(u"masterRoot", home);
        // Run logs of a store this old don't survive the chain: the test expects none afterwards.
        photos->addToMany(u"runLogs", v0.insert("RunLog", {{u"uuid", "RUN-1"}}));

        ManagedObject* nightly = v0.insert("BatchScript", {{u"name", "Nightly"}, {u"order", 1}});
        nightly->setToOne(u"settings", v0.insert("Settings"));
        nightly->addToMany(u"scripts", photos);
        v0.save();
        // The stamp goes after the save, when the file is otherwise complete. ASSERT_TRUE only
        // returns from this method, not from the test, which is why callers wrap the call in
        // ASSERT_NO_FATAL_FAILURE.
        ASSERT_TRUE(v0.store->removeMetadataValue(store::kStoreVersionKey).ok());
    }
};

} // namespace

TEST_F(StoreMigrationChain, AnUnstampedStoreRunsAllSevenStepsEachKeepingAStampedFile) {
    ASSERT_NO_FATAL_FAILURE(makeUnstampedStore());
    ASSERT_EQ(::chmod(QFile::encodeName(storePath).constData(), 0600), 0);
    const QByteArray original = contentsOf(storePath);
    // A file of an earlier upgrade under the same kept name gives way to this one.
    dir.writeFile(QStringLiteral("Vorn6Pro.vorndata-Scripts_v0"), "an older upgrade");

    ASSERT_EQ(stampOf(storePath), QStringLiteral("none"));
    // With no stamp there is no version to pass on; the null string makes the chain start at
    // Scripts_v0.
    ASSERT_NO_FATAL_FAILURE(migrateOrFail(QString()));

    EXPECT_EQ(progress.stages, QList<int>({1, 2, 3, 4, 5, 6, 7}));
    // This is a list of seven entries that are each 7, not the pair 7 and 7: every stage reports
    // the same total.
    EXPECT_EQ(progress.counts, QList<int>(7, 7));
    // The size check keeps a chain that stopped early from indexing past the titles. Step 0 must
    // name Scripts_v0 and Scripts_v1, step 6 Scripts_v6 and Scripts_v7.
    for (int step = 0; step < 7 && step < progress.titles.size(); ++step) {
        EXPECT_TRUE(progress.titles[step].contains(QStringLiteral("Scripts_v%1").arg(step)) &&
                    progress.titles[step].contains(QStringLiteral("Scripts_v%1").arg(step + 1)))
            << progress.titles[step].toStdString();
    }
    EXPECT_EQ(stampOf(storePath), QStringLiteral("Scripts_v7"));
    EXPECT_EQ(contentsOf(keptPath("Scripts_v0")), original);
    // Each kept file (but the first) is the store one step made, stamped with its version.
    for (int version = 1; version <= 6; ++version) {
        const QString name = QStringLiteral("Scripts_v%1").arg(version);
        EXPECT_EQ(stampOf(storePath + QLatin1Char('-') + name), name);
    }
    EXPECT_FALSE(QFileInfo::exists(storePath + QStringLiteral(".new")));
    struct stat st {};
    ASSERT_EQ(::stat(QFile::encodeName(storePath).constData(), &st), 0);
    // The mask drops the file type bits that st_mode also holds. The store now in place was made
    // by the chain, so the mode set on the old file has to be carried over to it.
    EXPECT_EQ(st.st_mode & 0777, 0600u);
}

TEST_F(StoreMigrationChain, EveryKindOfObjectComesThroughTheWholeChain) {
    ASSERT_NO_FATAL_FAILURE(makeUnstampedStore());
    ASSERT_NO_FATAL_FAILURE(migrateOrFail(QString()));
    VersionedStore v7 = openCurrent();

    ManagedObject* preferences = v7.only("UserPreferences");
    ASSERT_NE(preferences, nullptr);
    EXPECT_EQ(preferences->value(u"slopSeconds").toUInt(), 5u);
    EXPECT_EQ(preferences->value(u"maxRunAge").toInt(), 12);
    EXPECT_FALSE(preferences->value(u"checkForUpdates").toBool());

    QList<ManagedObject*> scripts = byOrder(v7.all("Script"));
    ASSERT_EQ(scripts.size(), 2);
    ManagedObject* photos = scripts[0];
    EXPECT_EQ(photos->entityName(), QStringLiteral("RunScript"));
    EXPECT_EQ(photos->value(u"uuid").toString(), QStringLiteral("SCRIPT-PHOTOS"));
    EXPECT_EQ(scripts[1]->entityName(), QStringLiteral("BatchScript"));
    // Lists of pointers are equal only if they hold the same pointers, so the batch must refer to
    // the very object found above, not to an equal one.
    EXPECT_EQ(scripts[1]->toMany(u"scripts"), QList<ManagedObject*>({photos}));
    EXPECT_TRUE(v7.all("AbstractRunLog").isEmpty());

    QList<ManagedObject*> roots = byOrder(photos->toMany(u"roots"));
    ASSERT_EQ(roots.size(), 2);
    EXPECT_EQ(photos->toOne(u"masterRoot"), roots[0]);
    EXPECT_EQ(roots[0]->value(u"uuid").toString(), QStringLiteral("ROOT-HOME"));
    EXPECT_EQ(roots[1]->value(u"volumeName").toString(), QStringLiteral("Backup"));
    ASSERT_EQ(roots[1]->toManyCount(u"containedRoots"), 1);
    ManagedObject* backupPath = roots[1]->toMany(u"containedRoots").first();
    EXPECT_EQ(backupPath->value(u"path").toString(), QStringLiteral("/Photos"));
    EXPECT_TRUE(backupPath->value(u"encrypted").toBool());
    // Two roots with one path root inside each make four, so no extra root was made for the
    // masterRoot reference.
    EXPECT_EQ(v7.all("Root").size(), 4);

    ManagedObject* settings = photos->toOne(u"settings");
    ASSERT_NE(settings, nullptr);
    EXPECT_EQ(settings->value(u"runAsUser").toLongLong(), 501);
    EXPECT_FALSE(settings->value(u"synchronizeDeletions").toBool());
    EXPECT_EQ(settings->value(u"sgDestNewer").toUInt(), 101u);
    EXPECT_EQ(settings->value(u"sgMultMods").toUInt(), 100u);
    EXPECT_EQ(auth::deobfuscateString(settings->value(u"encryptionPWData").toByteArray()),
              QStringLiteral("geheim"));
    // Keys that later versions added start at their defaults.
    EXPECT_FALSE(settings->value(u"useMonitorData").toBool());
    EXPECT_FALSE(settings->value(u"ignoreXattrs").toBool());

    QList<ManagedObject*> rules = settings->toMany(u"rules");
    ASSERT_EQ(rules.size(), 1);
    EXPECT_EQ(rules[0]->value(u"action").toUInt(), 2u);
    ManagedObject* any = rules[0]->toOne(u"decisionTree");
    ASSERT_NE(any, nullptr);
    EXPECT_EQ(any->entityName(), QStringLiteral("ORRuleCriterion"));
    QList<ManagedObject*> criteria = byOrder(any->toMany(u"criteria"));
    ASSERT_EQ(criteria.size(), 2);
    EXPECT_EQ(criteria[0]->value(u"text").toString(), QStringLiteral(".cache"));
    ASSERT_EQ(criteria[1]->toManyCount(u"criteria"), 1);
    EXPECT_EQ(criteria[1]->toMany(u"criteria")[0]->value(u"text").toString(),
              QStringLiteral("tmp"));
    ASSERT_EQ(settings->toManyCount(u"archiveRules"), 1);
    EXPECT_EQ(settings->toMany(u"archiveRules")[0]->value(u"name").toString(),
              QStringLiteral("Keep"));

    QList<ManagedObject*> schedules = byOrder(settings->toMany(u"scheduleRules"));
    ASSERT_EQ(schedules.size(), 2);
    EXPECT_EQ(schedules[0]->value(u"date").toDateTime().toLocalTime().time(), QTime(10, 15));
    ASSERT_EQ(schedules[1]->toManyCount(u"times"), 1);
    EXPECT_EQ(schedules[1]->toMany(u"times")[0]->value(u"minute").toInt(), 30);
    ASSERT_EQ(settings->toManyCount(u"beforeActions"), 1);
    EXPECT_EQ(settings->toMany(u"beforeActions")[0]->value(u"soundName").toString(),
              QStringLiteral("bell"));
    ASSERT_EQ(settings->toManyCount(u"afterActions"), 1);
    EXPECT_EQ(settings->toMany(u"afterActions")[0]->value(u"url").toString(),
              QStringLiteral("file:///srv/report"));
}

TEST_F(StoreMigrationChain, OnlyKnownEarlierVersionsAreConverted) {
    const struct {
        const char* version;
        bool succeeds;
    } cases[] = {
        {"Scripts_v7", true},  // nothing to do
        {"Scripts_v8", false}, // a later program's store
        {"Scripts_7", false},
        {"Monitor_v1", false},
    };
    for (const auto& c : cases) {
        RecordedProgress seen;
        const QByteArray contents = contentsOf(
            dir.writeFile(QStringLiteral("Vorn6Pro.vorndata"), "whatever the store holds"));
        LogCapture log;
        // The file holds plain words, so Scripts_v7 can succeed only because the chain has nothing
        // to do and leaves the file alone.
        const Status done = app::UpdateScripts::runChain(storePath, QLatin1String(c.version), seen);
        EXPECT_EQ(done.ok(), c.succeeds) << c.version;
        if (!done.ok()) {
            EXPECT_EQ(done.error().code(), app::kMigrationUnknownVersion);
            EXPECT_TRUE(log.text().contains(QStringLiteral("Unknown store version string...")));
        }
        EXPECT_TRUE(seen.stages.isEmpty()) << c.version;
        EXPECT_EQ(contentsOf(storePath), contents) << c.version;
    }
}
