/*
 * Stops the upgrade chain in several ways and checks the error and what is left on disk. One test
 * swaps the step from Scripts_v3 for one that returns an error, then runs the chain again from the
 * stamp it left. Another blocks the name under which the old store would be kept. The last gives
 * the chain no store at all, and then one that doesn't fit the version it is said to have.
 */
#include "MigrationFixture.h"

#include "app/migration/MigrationErrors.h"
#include "app/migration/UpdateScripts_v3_v4.h"
#include "core/util/FileManagerHandler.h"
#include "support/LogCapture.h"

#include <QDir>
#include <QFileInfo>

using namespace vorn;
using namespace vorn::test;
using store::ManagedObject;

namespace {

const int kInjectedFault = 99;

// The step to v4 stopping half-way through its scripts, as a damaged object would stop it.
class FailingStep : public app::UpdateScripts_v3_v4 {
protected:
    // Reached only when there is a schedule rule to convert; makeStore gives one to S1 alone, the
    // middle one of three scripts.
    Converted convertScheduleRule(Object*) override {
        return Error::vorn(kInjectedFault, QStringLiteral("00000000-0000-0000-0000-00000000FA17"));
    }
};

struct StoreMigrationFailure : MigrationTest {
    void makeStore(const char* version) {
        VersionedStore old = openAs(QLatin1String(version));
        for (int i = 0; i < 3; ++i) {
            ManagedObject* script =
                old.insert("RunScript", {{u"name", QStringLiteral("S%1").arg(i)}, {u"order", i}});
            ManagedObject* settings = old.insert("Settings");
            script->setToOne(u"settings", settings);
            if (i == 1) settings->addToMany(u"scheduleRules", old.insert("WeeklySchedule"));
        }
        old.save();
    }

    Status migrateFailingAtVersion3(const QString& from) {
        return app::UpdateScripts::runChainWithSteps(
            storePath, from, progress, [](const QString& version) {
                // A lambda with two returns needs one type for both, so the failing step is
                // wrapped as a pointer to the base class, as stepFrom returns it.
                if (version == QLatin1String("Scripts_v3"))
                    return std::unique_ptr<app::UpdateScripts>(new FailingStep());
                return app::UpdateScripts::stepFrom(version);
            });
    }

    QStringList scriptNames(const char* version) {
        VersionedStore store = openAs(QLatin1String(version));
        QStringList names;
        for (ManagedObject* s : byOrder(store.all("Script")))
            names << s->value(u"name").toString();
        return names;
    }
};

} // namespace

TEST_F(StoreMigrationFailure, AStepThatFailsLeavesTheLastStoreReachedStampedAndReadable) {
    ASSERT_NO_FATAL_FAILURE(makeStore("Scripts_v1"));
    const QByteArray original = contentsOf(storePath);

    const Status done = migrateFailingAtVersion3(QStringLiteral("Scripts_v1"));
    ASSERT_FALSE(done.ok());
    EXPECT_EQ(done.error().code(), kInjectedFault);
    // v1 to v2 and v2 to v3 finish; stage 3, from v3 to v4, has been announced by the time it
    // fails.
    EXPECT_EQ(progress.stages, QList<int>({1, 2, 3}));

    EXPECT_EQ(stampOf(storePath), QStringLiteral("Scripts_v3"));
    EXPECT_EQ(scriptNames("Scripts_v3"), QStringList({"S0", "S1", "S2"}));
    EXPECT_EQ(contentsOf(keptPath("Scripts_v1")), original);
    EXPECT_EQ(stampOf(keptPath("Scripts_v2")), QStringLiteral("Scripts_v2"));
    // Kept files exist for the versions that a finished step has left behind, and Scripts_v3 is
    // still the store in use.
    EXPECT_FALSE(QFileInfo::exists(keptPath("Scripts_v3")));
    EXPECT_FALSE(QFileInfo::exists(storePath + QStringLiteral(".new")));

    // The next launch takes the chain up where it stopped.
    progress = RecordedProgress();
    // The stamp now says Scripts_v3, so four steps remain and the stages count from 1 again. This
    // run has no failing step in it and gets past S1's schedule.
    ASSERT_NO_FATAL_FAILURE(migrateOrFail(stampOf(storePath)));
    EXPECT_EQ(progress.stages, QList<int>({1, 2, 3, 4}));
    VersionedStore v7 = openCurrent();
    EXPECT_EQ(v7.all("Script").size(), 3);
}

TEST_F(StoreMigrationFailure, AnOldStoreThatCantBeKeptStaysInPlaceUntouched) {
    ASSERT_NO_FATAL_FAILURE(makeStore("Scripts_v3"));
    const QByteArray original = contentsOf(storePath);
    // A folder that isn't empty holds the kept name: nothing may be renamed over it.
    dir.writeFile(QStringLiteral("Vorn6Pro.vorndata-Scripts_v3/keep.txt"), "mine");

    const Status done = migrate(QStringLiteral("Scripts_v3"));
    ASSERT_FALSE(done.ok());
    EXPECT_EQ(done.error().code(), kFileManagerErrorCode);
    EXPECT_EQ(contentsOf(storePath), original);
    EXPECT_EQ(stampOf(storePath), QStringLiteral("Scripts_v3"));
    EXPECT_EQ(contentsOf(keptPath("Scripts_v3") + QStringLiteral("/keep.txt")), "mine");
    // QDir::Files leaves out the folder that blocks the name, so the store must be the one file
    // left, with no half-made new store beside it.
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files),
              QStringList({QStringLiteral("Vorn6Pro.vorndata")}));
}

TEST_F(StoreMigrationFailure, AStoreThatIsMissingOrNotOfItsVersionIsNotConverted) {
    {
        LogCapture log;
        // No store has been made yet at this point, so there is no file at the path.
        const Status missing = migrate(QStringLiteral("Scripts_v5"));
        ASSERT_FALSE(missing.ok());
        EXPECT_EQ(missing.error().code(), app::kMigrationStoreMissing);
        EXPECT_TRUE(log.text().contains(QStringLiteral("Existing store didn't exist")));
    }

    // Stamped v4 by a faulty program but written with the v2 model: its tables don't fit.
    ASSERT_NO_FATAL_FAILURE(makeStore("Scripts_v2"));
    const QByteArray original = contentsOf(storePath);
    LogCapture log;
    // The chain goes by the version passed in, so it tries the file as a Scripts_v4 store. It must
    // give up at opening it, with nothing changed and no ".new" file left.
    const Status mismatched = migrate(QStringLiteral("Scripts_v4"));
    EXPECT_FALSE(mismatched.ok());
    EXPECT_TRUE(log.text().contains(QStringLiteral("Can't open existing store (")));
    EXPECT_EQ(contentsOf(storePath), original);
    EXPECT_FALSE(QFileInfo::exists(storePath + QStringLiteral(".new")));
}
