/*
 * Checks how single values fare when an old store is migrated to the current model. Each test
 * fills a store through openAs with an older model, saves it, runs migrateOrFail for that version
 * and reads the result through openCurrent. The old store lives in an inner block, so it is saved
 * and destroyed before the migration starts. Tests that go through several cases reuse storePath
 * and remove the file at the start of each case. Several objects of one kind are told apart by
 * their order value, which byOrder sorts on after the migration.
 */
#include "MigrationFixture.h"

#include "core/auth/Obfuscation.h"

#include "support/ScopedTimeZone.h"

using namespace vorn;
using namespace vorn::test;
using store::ManagedObject;

namespace {

struct StoreMigrationValues : MigrationTest {};

} // namespace

// The two switches act independently, so the table runs through all four combinations:
// replaceNewer alone moves sgDestNewer from 100 to 101, and conflictResolution alone moves the
// three other choices. The passwords cover a missing one, plain ASCII, and text with a character
// outside Latin-1.
TEST_F(StoreMigrationValues, ConflictSwitchesBecomeChoicesAndTheEncryptionPasswordIsScrambled) {
    const struct {
        bool replaceNewer;
        bool conflictResolution;
        QVariant encryptionPW;
        uint destNewer;
        uint conflicts;
    } cases[] = {
        {false, false, QVariant(), 100, 100},
        {true, false, QStringLiteral("geheim"), 101, 100},
        {false, true, QStringLiteral("p\u00e4ssw\u00f6rd \u2603"), 100, 101},
        {true, true, QStringLiteral("x"), 101, 101},
    };
    {
        VersionedStore v3 = openAs(QStringLiteral("Scripts_v3"));
        // The order value ties each migrated script back to its row in cases; the checks below
        // index both lists with the same i.
        int order = 0;
        for (const auto& c : cases) {
            ManagedObject* script = v3.insert("RunScript", {{u"order", order++}});
            script->setToOne(u"settings",
                             v3.insert("Settings", {{u"replaceNewer", c.replaceNewer},
                                                    {u"conflictResolution", c.conflictResolution},
                                                    {u"encryptionPW", c.encryptionPW}}));
        }
        v3.save();
    }
    // A fatal failure inside a helper only ends that helper. The wrapper ends the test as well, so
    // nothing below reads a store that failed to migrate.
    ASSERT_NO_FATAL_FAILURE(migrateOrFail(QStringLiteral("Scripts_v3")));
    VersionedStore v7 = openCurrent();
    // The objects were inserted as RunScript and are fetched here as Script, so the query has to
    // take in the more specific entity too.
    const QList<ManagedObject*> scripts = byOrder(v7.all("Script"));
    ASSERT_EQ(scripts.size(), int(std::size(cases)));
    for (size_t i = 0; i < std::size(cases); ++i) {
        const auto& c = cases[i];
        SCOPED_TRACE(i);
        ManagedObject* settings = scripts[int(i)]->toOne(u"settings");
        ASSERT_NE(settings, nullptr);
        EXPECT_EQ(settings->value(u"sgDestNewer").toUInt(), c.destNewer);
        // One old switch feeds three new settings, so all three must hold the same value.
        for (const char16_t* key : {u"sgMultMods", u"sgNewDifferentMods", u"sgModAndDeleted"})
            EXPECT_EQ(settings->value(key).toUInt(), c.conflicts);
        const QVariant data = settings->value(u"encryptionPWData");
        // A password that was never set has to stay null; the scrambled form of an empty string
        // would turn "none" into a value.
        if (c.encryptionPW.isNull()) {
            EXPECT_TRUE(data.isNull());
        } else {
            EXPECT_EQ(data.toByteArray(), auth::obfuscateString(c.encryptionPW.toString()));
            EXPECT_EQ(auth::deobfuscateString(data.toByteArray()), c.encryptionPW.toString());
        }
    }
}

// Unlike the settings password, which version 3 holds as text, the root passwords are already
// bytes there. They must only change their key, from password to passwordData; scrambling them
// again would make them unreadable.
TEST_F(StoreMigrationValues, ScrambledPasswordBytesOfVersion3RootsMoveUnchanged) {
    const QByteArray imageBytes = auth::obfuscateString(QStringLiteral("image \u00e9"));
    // The length is passed because the second byte is zero, and a constructor that looks for the
    // terminator would stop after one byte. These bytes are only ever compared, not unscrambled.
    const QByteArray serverBytes("\xff\x00\x80 raw", 8);
    {
        VersionedStore v3 = openAs(QStringLiteral("Scripts_v3"));
        ManagedObject* script = v3.insert("RunScript");
        script->setToOne(u"settings", v3.insert("Settings"));
        // No order is given for this root, yet it is expected first below, ahead of the roots with
        // order 1 and 2.
        ManagedObject* image = v3.insert("DiskImageRoot", {{u"password", imageBytes}});
        image->addToMany(u"containedRoots", v3.insert("PathRoot", {{u"path", "/"}}));
        script->addToMany(u"roots", image);
        script->addToMany(
            u"roots", v3.insert("NetworkVolumeRoot",
                                {{u"password", serverBytes}, {u"order", 1}, {u"encrypted", true}}));
        // A root without a password, to show that the new key stays null and does not become an
        // empty byte array.
        script->addToMany(u"roots", v3.insert("NetworkVolumeRoot", {{u"order", 2}}));
        v3.save();
    }
    ASSERT_NO_FATAL_FAILURE(migrateOrFail(QStringLiteral("Scripts_v3")));
    VersionedStore v7 = openCurrent();
    ManagedObject* script = v7.only("RunScript");
    ASSERT_NE(script, nullptr);
    const QList<ManagedObject*> roots = byOrder(script->toMany(u"roots"));
    ASSERT_EQ(roots.size(), 3);
    EXPECT_EQ(roots[0]->value(u"passwordData").toByteArray(), imageBytes);
    // Unscrambling once must give the text back; a second scrambling on the way would show here.
    EXPECT_EQ(auth::deobfuscateString(roots[0]->value(u"passwordData").toByteArray()),
              QStringLiteral("image \u00e9"));
    EXPECT_EQ(roots[0]->toManyCount(u"containedRoots"), 1);
    EXPECT_EQ(roots[1]->value(u"passwordData").toByteArray(), serverBytes);
    EXPECT_TRUE(roots[1]->value(u"encrypted").toBool());
    EXPECT_TRUE(roots[2]->value(u"passwordData").isNull());
}

// Seconds and milliseconds are cut off in local time, not in UTC. The first three cases cover
// seconds, a time already on the minute, and milliseconds alone. In the last, 10:00:00 UTC is
// 09:15:30 local, the local minute starts at 09:15:00, and that is 09:59:30 UTC. Rounding in UTC
// would have left 10:00:00 as it was.
TEST_F(StoreMigrationValues, DateSchedulesMoveToTheStartOfTheirLocalMinute) {
    const struct {
        const char* zone;
        QDateTime stored; // UTC
        QDateTime expected;
    } cases[] = {
        {"UTC", QDateTime(QDate(2024, 3, 5), QTime(10, 15, 42), Qt::UTC),
         QDateTime(QDate(2024, 3, 5), QTime(10, 15), Qt::UTC)},
        {"UTC", QDateTime(QDate(2024, 3, 5), QTime(10, 15), Qt::UTC),
         QDateTime(QDate(2024, 3, 5), QTime(10, 15), Qt::UTC)},
        {"UTC", QDateTime(QDate(2024, 3, 5), QTime(10, 15, 0, 250), Qt::UTC),
         QDateTime(QDate(2024, 3, 5), QTime(10, 15), Qt::UTC)},
        // Liberia kept a local offset of -0:44:30 until 1972: 10:00:00 UTC was 09:15:30 there.
        {"Africa/Monrovia", QDateTime(QDate(1970, 6, 1), QTime(10, 0), Qt::UTC),
         QDateTime(QDate(1970, 6, 1), QTime(9, 59, 30), Qt::UTC)},
    };
    for (const char* from : {"Scripts_v2", "Scripts_v3"}) {
        for (const auto& c : cases) {
            SCOPED_TRACE(std::string(from) + " " + c.zone + " " +
                         c.stored.toString(Qt::ISODateWithMs).toStdString());
            // Lives until the end of the iteration, so the store is written, migrated and read
            // back under the same zone.
            ScopedTimeZone zone(c.zone);
            // The previous case left a migrated store at this path; without the removal this case
            // would not start from an empty old store.
            QFile::remove(storePath);
            {
                VersionedStore old = openAs(QLatin1String(from));
                ManagedObject* script = old.insert("RunScript");
                ManagedObject* settings = old.insert("Settings");
                script->setToOne(u"settings", settings);
                settings->addToMany(u"scheduleRules",
                                    old.insert("DateSchedule", {{u"date", c.stored}}));
                // A schedule of another kind beside the date schedule: it has no date to round,
                // and its days value must come through as 3.
                settings->addToMany(u"scheduleRules",
                                    old.insert("WeeklySchedule", {{u"days", 3u}, {u"order", 1}}));
                old.save();
            }
            ASSERT_NO_FATAL_FAILURE(migrateOrFail(QLatin1String(from)));
            VersionedStore v7 = openCurrent();
            ManagedObject* date = v7.only("DateSchedule");
            ASSERT_NE(date, nullptr);
            // QDateTime compares instants, so the check holds whether the value comes back in UTC
            // or in local time.
            EXPECT_EQ(date->value(u"date").toDateTime(), c.expected);
            EXPECT_EQ(v7.only("WeeklySchedule")->value(u"days").toUInt(), 3u);
        }
    }
}

// Both a missing value and a stored 0 turn into 5, while 1, the smallest value above zero, is
// kept. So the replacement applies to zero only and is not a lower limit of five.
TEST_F(StoreMigrationValues, AZeroOrMissingSlopBecomesFiveSeconds) {
    const struct {
        QVariant slop;
        uint expected;
    } cases[] = {{QVariant(), 5}, {0u, 5}, {1u, 1}, {7u, 7}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.slop.toString().toStdString());
        QFile::remove(storePath);
        {
            VersionedStore v2 = openAs(QStringLiteral("Scripts_v2"));
            // maxRunCount is set beside the slop to show that replacing one value leaves its
            // neighbour alone.
            v2.insert("UserPreferences", {{u"slopSeconds", c.slop}, {u"maxRunCount", 9}});
            v2.save();
        }
        ASSERT_NO_FATAL_FAILURE(migrateOrFail(QStringLiteral("Scripts_v2")));
        VersionedStore v7 = openCurrent();
        ManagedObject* preferences = v7.only("UserPreferences");
        ASSERT_NE(preferences, nullptr);
        EXPECT_EQ(preferences->value(u"slopSeconds").toUInt(), c.expected);
        EXPECT_EQ(preferences->value(u"maxRunCount").toInt(), 9);
    }
}

// The same objects are written with both old models, and only the expected outcome differs: no run
// records from version 2, three from version 3. The removal at the top of the loop keeps the
// second round from finding the first one's store.
TEST_F(StoreMigrationValues, RunRecordsAreDroppedFromVersion2AndCopiedOnceFromVersion3) {
    for (const char* from : {"Scripts_v2", "Scripts_v3"}) {
        SCOPED_TRACE(from);
        QFile::remove(storePath);
        {
            VersionedStore old = openAs(QLatin1String(from));
            ManagedObject* member = old.insert("RunScript", {{u"name", "Member"}});
            member->setToOne(u"settings", old.insert("Settings"));
            ManagedObject* batch = old.insert("BatchScript", {{u"name", "Batch"}, {u"order", 1}});
            batch->setToOne(u"settings", old.insert("Settings"));
            batch->addToMany(u"scripts", member);
            ManagedObject* batchRun = old.insert("BatchRunLog", {{u"uuid", "BATCH-RUN"}});
            ManagedObject* memberRun =
                old.insert("RunLog", {{u"uuid", "MEMBER-RUN"}, {u"numErrors", 2u}});
            batchRun->addToMany(u"scriptRuns", memberRun);
            batch->addToMany(u"runLogs", batchRun);
            // The member's run now hangs on two relations, the batch run's scriptRuns and the
            // member's own runLogs. A copy that followed both without remembering what it had
            // copied would make two records of it.
            member->addToMany(u"runLogs", memberRun);
            member->addToMany(u"runLogs", old.insert("RunLog", {{u"uuid", "ALONE"}}));
            old.save();
        }
        ASSERT_NO_FATAL_FAILURE(migrateOrFail(QLatin1String(from)));
        VersionedStore v7 = openCurrent();
        if (QLatin1String(from) == QLatin1String("Scripts_v2")) {
            EXPECT_TRUE(v7.all("AbstractRunLog").isEmpty());
            // Nothing is left of the run records here, so the remaining checks apply to version 3
            // alone.
            continue;
        }
        // Three records: BATCH-RUN, MEMBER-RUN and ALONE. A fourth would mean that the doubly
        // linked member run was copied twice.
        EXPECT_EQ(v7.all("AbstractRunLog").size(), 3);
        ManagedObject* batchRun = v7.only("BatchRunLog");
        ASSERT_NE(batchRun, nullptr);
        ASSERT_EQ(batchRun->toManyCount(u"scriptRuns"), 1);
        ManagedObject* memberRun = batchRun->toMany(u"scriptRuns").first();
        EXPECT_EQ(memberRun->value(u"uuid").toString(), QStringLiteral("MEMBER-RUN"));
        EXPECT_EQ(memberRun->value(u"numErrors").toUInt(), 2u);
        // The test never sets parentScript; it only put the record into the member's runLogs.
        // Finding Member here shows that the link can still be followed from the record's side.
        EXPECT_EQ(memberRun->toOne(u"parentScript")->value(u"name").toString(),
                  QStringLiteral("Member"));
    }
}

// In version 6 a root holds its icon as bytes under iconData; afterwards iconData leads to a
// RootIconData object that keeps the same bytes in archivedNSImage.
TEST_F(StoreMigrationValues, Version6IconDataMovesIntoAnIconObject) {
    const QByteArray icon("\x89PNG\r\n\x1a\n icon", 13);
    {
        VersionedStore v6 = openAs(QStringLiteral("Scripts_v6"));
        ManagedObject* script = v6.insert("RunScript");
        script->setToOne(u"settings", v6.insert("Settings"));
        ManagedObject* volume =
            v6.insert("VolumeRoot", {{u"iconData", icon}, {u"autorunOnMount", true}});
        // A contained root's icon moves too: the step's conversion applies at every level.
        volume->addToMany(u"containedRoots",
                          v6.insert("PathRoot", {{u"path", "/x"}, {u"iconData", QByteArray("p")}}));
        script->addToMany(u"roots", volume);
        // The volume is reachable both as a root and as the master root, and must still end up as
        // one object with one icon.
        script->setToOne(u"masterRoot", volume);
        script->addToMany(u"roots", v6.insert("PathRoot", {{u"path", "/y"}, {u"order", 1}}));
        v6.save();
    }
    ASSERT_NO_FATAL_FAILURE(migrateOrFail(QStringLiteral("Scripts_v6")));
    VersionedStore v7 = openCurrent();
    // One icon for the volume and one for the contained root "/x". The root "/y" has none and must
    // not add a third.
    EXPECT_EQ(v7.all("RootIconData").size(), 2);
    ManagedObject* volume = v7.only("VolumeRoot");
    ASSERT_NE(volume, nullptr);
    EXPECT_TRUE(volume->value(u"autorunOnMount").toBool());
    ASSERT_NE(volume->toOne(u"iconData"), nullptr);
    EXPECT_EQ(volume->toOne(u"iconData")->value(u"archivedNSImage").toByteArray(), icon);
    // value(0) gives a null pointer for an empty list, so a lost contained root fails the next
    // assertion and does not index past the end.
    ManagedObject* inner = volume->toMany(u"containedRoots").value(0);
    ASSERT_NE(inner, nullptr);
    ASSERT_NE(inner->toOne(u"iconData"), nullptr);
    EXPECT_EQ(inner->toOne(u"iconData")->value(u"archivedNSImage").toByteArray(), QByteArray("p"));
    // Two PathRoot objects exist after the migration, so the one without an icon is picked by its
    // path.
    for (ManagedObject* root : v7.all("PathRoot"))
        if (root->value(u"path").toString() == QLatin1String("/y")) {
            EXPECT_EQ(root->toOne(u"iconData"), nullptr);
        }
}
