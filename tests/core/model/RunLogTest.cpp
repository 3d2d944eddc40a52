/*
 * Checks the records kept for script runs: the files named by a record's uuid, its event counts,
 * its end time and its live log. File tests work in a Runs folder beside the store and cover its
 * mode and owner, bad identifiers and a linked folder. Batch tests attach several runs to one
 * batch record and check how it sums their counts, judges their validity and joins their logs. A
 * small subclass stands in for the run class, so a test can set the live log text directly.
 */
#include "ModelFixture.h"

#include "core/model/BatchRunLog.h"
#include "core/model/RunLog.h"
#include "core/model/RunScript.h"
#include "core/util/InternalError.h"
#include "core/util/UniqueID.h"
#include "support/Skip.h"

#include <QFile>
#include <QFileInfo>

#include <sys/stat.h>
#include <unistd.h>

using namespace vorn;

namespace {

// A run record whose live log a test sets, as the engine's writer would keep it.
class TextRunLog : public model::RunLog {
public:
    std::optional<QString> liveLogString() const override { return text; }
    // Until a test sets this, the run reports no live log, which is different from an empty one.
    std::optional<QString> text;
};

// Opens a store in which run records are created as TextRunLog, and offers helpers to build a run
// and to read file attributes.
class RunLogTest : public test::ModelFixture {
protected:
    void SetUp() override {
        // Registered before the store is opened, so that records of this entity are made as
        // TextRunLog. The helper runOf asks for that type.
        model.setClass<TextRunLog>(QStringLiteral("RunLog"));
        open();
    }

    // Makes a run tied to a script of the given name; a batch uses that name as the heading in its
    // joined log. The counts go in as successes, warnings, errors.
    TextRunLog* runOf(const char* scriptName, quint32 successes, quint32 warnings, quint32 errors) {
        auto* script = insert<model::RunScript>("RunScript");
        script->setName(QString::fromLatin1(scriptName));
        auto* log = insert<TextRunLog>("RunLog");
        log->setToOne(u"parentScript", script);
        log->setEventCounts(successes, warnings, errors);
        return log;
    }

    static struct stat statOf(const QString& path) {
        // Zeroed first because a failed stat only records a failure: ASSERT cannot be used in a
        // function that returns a value. The caller then sees mode 0 and owner 0.
        struct stat st {};
        EXPECT_EQ(stat(QFile::encodeName(path).constData(), &st), 0) << path.toStdString();
        return st;
    }
};

} // namespace

TEST_F(RunLogTest, ANewRecordIsInProgressAndNamesItsFilesByItsUuid) {
    auto* log = insert<model::RunLog>("RunLog");
    EXPECT_TRUE(isCanonicalUuid(log->uuid()));
    EXPECT_EQ(log->result(), model::kRunResultInProgress);
    // A second record must get its own uuid, or two runs would write to the same files.
    EXPECT_NE(insert<model::RunLog>("RunLog")->uuid(), log->uuid());

    const Result<QString> path = log->logFilePath();
    ASSERT_TRUE(path.ok()) << path.error().toString().toStdString();
    EXPECT_EQ(path.value(), dir.filePath(QStringLiteral("Runs/")) + log->uuid());
    EXPECT_EQ(log->detailsFilePath().value(), path.value() + QStringLiteral("-D"));
    // Asking for the paths has created the folder. The mask drops the file type and keeps the
    // permission and special bits, so 0700 means the owner alone has access.
    EXPECT_EQ(statOf(dir.filePath(QStringLiteral("Runs"))).st_mode & 07777, 0700u);
}

TEST_F(RunLogTest, TheRunsFolderTakesTheStoreOwner) {
    // Only root may give a file to another user, which the next steps need.
    VORN_SKIP_UNLESS_ROOT();
    constexpr uid_t kNobody = 65534;
    // The store changes hands before the folder exists, since the folder takes its owner when the
    // path is first asked for.
    ASSERT_EQ(chown(QFile::encodeName(storePath).constData(), kNobody, kNobody), 0);
    ASSERT_TRUE(insert<model::RunLog>("RunLog")->logFilePath().ok());
    const struct stat st = statOf(dir.filePath(QStringLiteral("Runs")));
    EXPECT_EQ(st.st_uid, kNobody);
    EXPECT_EQ(st.st_gid, kNobody);
    // The handover must not widen the access mode.
    EXPECT_EQ(st.st_mode & 07777, 0700u);
}

TEST_F(RunLogTest, OnlyACanonicalUuidNamesAFile) {
    auto* log = insert<model::RunLog>("RunLog");
    const QString victim = dir.writeFile(QStringLiteral("victim"), "keep");
    // Joined to the Runs folder, this value would lead back to the file written above, so a
    // removal that trusted it would delete that file.
    log->setValue(u"uuid", QStringLiteral("../victim"));
    EXPECT_FALSE(log->logFilePath().ok());
    EXPECT_FALSE(log->detailsFilePath().ok());
    EXPECT_FALSE(log->removeFiles().ok());
    EXPECT_TRUE(QFileInfo::exists(victim));
    // The refusal comes before the folder is created, so a bad uuid leaves nothing behind on disk.
    EXPECT_FALSE(QFileInfo::exists(dir.filePath(QStringLiteral("Runs"))));
}

TEST_F(RunLogTest, RemovingFilesTakesBothAndToleratesMissingOnes) {
    auto* log = insert<model::RunLog>("RunLog");
    // An unrelated file in the same folder, which must survive because only the record's own two
    // names may go.
    const QString other = dir.writeFile(QStringLiteral("Runs/other"), "x");
    dir.writeFile(QStringLiteral("Runs/") + log->uuid(), "log");
    dir.writeFile(QStringLiteral("Runs/") + log->uuid() + QStringLiteral("-D"), "details");
    ASSERT_TRUE(log->removeFiles().ok());
    EXPECT_FALSE(QFileInfo::exists(dir.filePath(QStringLiteral("Runs/")) + log->uuid()));
    EXPECT_FALSE(QFileInfo::exists(dir.filePath(QStringLiteral("Runs/")) + log->uuid() +
                                   QStringLiteral("-D")));
    EXPECT_TRUE(QFileInfo::exists(other));
    // Both files are gone by now, and removing them again still counts as success.
    EXPECT_TRUE(log->removeFiles().ok());
}

TEST_F(RunLogTest, RemovingFilesNeverGoesThroughALinkedRunsFolder) {
    auto* log = insert<model::RunLog>("RunLog");
    const QString elsewhere = dir.makeFolder(QStringLiteral("elsewhere"));
    // The file carries the record's own uuid, so following the link would find and delete it. The
    // call has to fail without touching it.
    const QString victim = dir.writeFile(QStringLiteral("elsewhere/") + log->uuid(), "keep");
    ASSERT_EQ(::symlink(QFile::encodeName(elsewhere).constData(),
                        QFile::encodeName(dir.filePath(QStringLiteral("Runs"))).constData()),
              0);
    EXPECT_FALSE(log->removeFiles().ok());
    EXPECT_TRUE(QFileInfo::exists(victim));
}

TEST_F(RunLogTest, CountsBySeverity) {
    auto* log = runOf("s", 3, 4, 5);
    // Severity 0 reads successes, 1 warnings and 2 errors. Values outside that range, on either
    // side, give 0.
    const std::pair<int, quint32> cases[] = {{0, 3}, {1, 4}, {2, 5}, {3, 0}, {-1, 0}};
    for (auto [severity, expected] : cases)
        EXPECT_EQ(log->numEventsWithSeverity(severity), expected) << severity;
    EXPECT_TRUE(log->numEventsAreValid());
}

TEST_F(RunLogTest, EndingARunSetsItsEndTime) {
    auto* log = insert<model::RunLog>("RunLog");
    EXPECT_FALSE(log->endTime().isValid());
    // One second of slack, so an end time cut to whole seconds does not appear to lie before the
    // start of the test.
    const QDateTime before = QDateTime::currentDateTimeUtc().addSecs(-1);
    log->endRun();
    EXPECT_GE(log->endTime(), before);
    save();
}

TEST_F(RunLogTest, OnlyWritersAndBatchesKeepALiveLog) {
    // Puts the plain class back and opens again, because SetUp registered the subclass that does
    // answer. The base class has no live log and throws.
    model.setClass<model::RunLog>(QStringLiteral("RunLog"));
    open();
    EXPECT_THROW(insert<model::RunLog>("RunLog")->liveLogString(), InternalErrorException);
}

TEST_F(RunLogTest, ABatchSumsItsMembersCounts) {
    auto* batch = insert<model::BatchRunLog>("BatchRunLog");
    batch->addToMany(u"scriptRuns", runOf("a", 1, 2, 3));
    batch->addToMany(u"scriptRuns", runOf("b", 10, 20, 30));
    // Sums per kind: 1 + 10, 2 + 20 and 3 + 30. The last check asks by severity, so that route has
    // to use the sums too.
    EXPECT_EQ(batch->numSuccesses(), 11u);
    EXPECT_EQ(batch->numWarnings(), 22u);
    EXPECT_EQ(batch->numEventsWithSeverity(2), 33u);
}

TEST_F(RunLogTest, ABatchsCountsAreValidOnlyWhenItsMembersAgree) {
    const std::vector<std::vector<bool>> members{{},           {true},        {false},
                                                 {true, true}, {true, false}, {false, false}};
    // Matches the lists above by index. A batch is valid only when it has members and each of them
    // is valid: {true, true} passes, while {true, false} and the empty batch do not. Agreeing on
    // false is not enough.
    const bool expected[] = {false, true, false, true, false, false};
    for (std::size_t i = 0; i < members.size(); ++i) {
        auto* batch = insert<model::BatchRunLog>("BatchRunLog");
        for (bool valid : members[i]) {
            TextRunLog* run = runOf("m", 0, 0, 0);
            run->setValue(u"numEventsAreValid", valid);
            batch->addToMany(u"scriptRuns", run);
        }
        EXPECT_EQ(batch->numEventsAreValid(), expected[i]) << i;
    }
}

TEST_F(RunLogTest, ABatchsLiveLogJoinsItsMembersByStartTime) {
    auto* batch = insert<model::BatchRunLog>("BatchRunLog");
    TextRunLog* second = runOf("Second", 0, 0, 0);
    second->setStartTime(QDateTime::currentDateTimeUtc());
    second->text = QStringLiteral("two");
    TextRunLog* first = runOf("First", 0, 0, 0);
    // Starts five seconds before the other run but is added after it, so the expected order can
    // only come from the start times.
    first->setStartTime(second->startTime().addSecs(-5));
    first->text = QStringLiteral("one");
    batch->addToMany(u"scriptRuns", second);
    batch->addToMany(u"scriptRuns", first);
    // Each member gives its script name and a colon, then its text, then a blank line, the last
    // member included.
    EXPECT_EQ(batch->liveLogString(), QStringLiteral("First:\none\n\nSecond:\ntwo\n\n"));
}
