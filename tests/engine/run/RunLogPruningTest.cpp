/*
 * Checks which run logs are gone once a script has run, under a limit on their number or on their
 * age, and that the files of a removed run go with its record. The tests share one path: set the
 * preferences, add backdated runs, save, run a script, save again, then look at both the store and
 * the Runs folder. The first save puts the backdated runs in place before the run starts, and the
 * last one comes before anything is checked.
 */
#include "EngineFixture.h"

#include "core/model/AbstractRunLog.h"

#include <QFileInfo>
#include <QProcess>

using namespace vorn;

namespace {

class RunLogPruningTest : public test::EngineFixture {
protected:
    // A result of 3 leaves endTime unset, so the record looks like a run that never finished. With
    // other results the run starts and ends at practically the same moment, daysAgo days back.
    model::AbstractRunLog* addOldRun(model::Script& script, int daysAgo, qint32 pid = 0,
                                     int result = 0) {
        auto* log = insert<model::AbstractRunLog>("RunLog");
        log->setValue(u"startTime", QDateTime::currentDateTime().addDays(-daysAgo));
        log->setValue(u"enginePID", pid);
        log->setValue(u"result", result);
        if (result != 3) log->setValue(u"endTime", QDateTime::currentDateTime().addDays(-daysAgo));
        script.addToMany(u"runLogs", log);
        // Both file names derive from the record's uuid, which is how filesExist finds them again
        // once the record itself is gone.
        dir.writeFile(QStringLiteral("Runs/") + log->uuid(), "run");
        dir.writeFile(QStringLiteral("Runs/") + log->uuid() + QStringLiteral("-D"), "details");
        return log;
    }
    // Both rules start switched off, so a test that turns one on sees the effect of that rule
    // alone.
    store::ManagedObject* preferences() {
        auto* prefs = insert("UserPreferences");
        prefs->setValue(u"deleteOldRuns", false);
        prefs->setValue(u"deleteExcessRuns", false);
        return prefs;
    }
    // True while either file is left, so a false result proves that both are gone.
    bool filesExist(const QString& uuid) const {
        return QFileInfo::exists(dir.filePath(QStringLiteral("Runs/") + uuid)) ||
               QFileInfo::exists(
                   dir.filePath(QStringLiteral("Runs/") + uuid + QStringLiteral("-D")));
    }
    QStringList remainingUuids() {
        QStringList uuids;
        for (store::ManagedObject* log : context->fetch(QStringLiteral("AbstractRunLog")).value())
            uuids.append(log->value(u"uuid").toString());
        return uuids;
    }
};

// A process number that is certainly not running: a child that has been waited for.
qint32 deadPid() {
    QProcess child;
    child.start(QStringLiteral("true"));
    child.waitForFinished();
    return static_cast<qint32>(child.processId());
}

} // namespace

TEST_F(RunLogPruningTest, ExcessRunsLeaveOnlyTheNewestWithItsFiles) {
    preferences()->setValue(u"deleteExcessRuns", true);
    // With room for one run, the new run pushes out those of 3 and 5 days ago. The other script's
    // run stays although it is the oldest at 9 days, because the count is kept per script.
    context->fetch(QStringLiteral("UserPreferences")).value().first()->setValue(u"maxRunCount", 1);
    auto* script = newRunScript();
    auto* other = newRunScript(QStringLiteral("other"));
    const QString older = addOldRun(*script, 3)->uuid();
    const QString oldest = addOldRun(*script, 5)->uuid();
    const QString othersRun = addOldRun(*other, 9)->uuid();
    save();

    script->run();
    const QString newest = script->currentRunLog()->uuid();
    save();
    QStringList remaining = remainingUuids();
    // The order of uuids says nothing about age, so both lists are sorted to compare them as sets.
    remaining.sort();
    QStringList expected{newest, othersRun};
    expected.sort();
    EXPECT_EQ(remaining, expected) << "only the script's own excess runs go";
    EXPECT_FALSE(filesExist(older));
    EXPECT_FALSE(filesExist(oldest));
    EXPECT_TRUE(filesExist(othersRun));
}

TEST_F(RunLogPruningTest, OldRunsOfEveryScriptGoButNotALiveOne) {
    auto* prefs = preferences();
    prefs->setValue(u"deleteOldRuns", true);
    // With a limit of 30 days the run of 10 days ago stays and those of 40 days ago are due. These
    // belong to a script that isn't run here, which shows that the age rule reaches beyond the
    // running script.
    prefs->setValue(u"maxRunAge", 30);
    auto* script = newRunScript();
    auto* other = newRunScript(QStringLiteral("other"));
    const QString recent = addOldRun(*script, 10)->uuid();
    const QString old = addOldRun(*other, 40)->uuid();
    const QString crashed = addOldRun(*other, 40, deadPid(), 3)->uuid();
    // A run still going on in a live engine (this process stands in for it).
    const QString live = addOldRun(*other, 40, getpid(), 3)->uuid();
    save();

    script->run();
    save();
    const QStringList remaining = remainingUuids();
    EXPECT_TRUE(remaining.contains(recent));
    EXPECT_TRUE(remaining.contains(live));
    EXPECT_TRUE(remaining.contains(script->currentRunLog()->uuid()));
    EXPECT_FALSE(remaining.contains(old));
    EXPECT_FALSE(remaining.contains(crashed));
    EXPECT_FALSE(filesExist(old));
    EXPECT_TRUE(filesExist(live));
}

TEST_F(RunLogPruningTest, ABatchRecordTakesItsMembersFilesAlong) {
    preferences()->setValue(u"deleteOldRuns", true);
    context->fetch(QStringLiteral("UserPreferences")).value().first()->setValue(u"maxRunAge", 1);
    auto* batch = insert<engine::EngineBatchScript>("BatchScript");
    auto* batchRecord = insert<model::AbstractRunLog>("BatchRunLog");
    batchRecord->setValue(u"startTime", QDateTime::currentDateTime().addDays(-5));
    batch->addToMany(u"runLogs", batchRecord);
    auto* member = newRunScript();
    model::AbstractRunLog* memberRecord = addOldRun(*member, 5);
    // The member's record now hangs on two owners, its own script and the batch record.
    batchRecord->addToMany(u"scriptRuns", memberRecord);
    const QString memberUuid = memberRecord->uuid();
    save();

    // A third script does the run, so neither the batch nor its member has to run for their old
    // records to be pruned.
    newRunScript(QStringLiteral("runner"))->run();
    save();
    EXPECT_FALSE(remainingUuids().contains(memberUuid));
    EXPECT_FALSE(filesExist(memberUuid));
}
