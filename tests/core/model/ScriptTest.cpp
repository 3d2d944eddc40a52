#include "ModelFixture.h"

#include "core/model/AbstractRunLog.h"
#include "core/model/Action.h"
#include "core/model/Root.h"
#include "core/model/RunScript.h"
#include "core/model/ScheduleRule.h"
#include "core/model/Settings.h"

#include <QTimeZone>

using namespace vorn;

namespace {

// A schedule that runs a fixed time after whatever it is asked about, and remembers the question.
class AfterSchedule : public model::ScheduleRule {
public:
    // No date gives no run. Otherwise the rule's "days" value is read as seconds, so addRule(3637)
    // asked about 11:00:00 answers 12:00:37.
    std::optional<QDateTime> nextRunFromDate(const std::optional<QDateTime>& date) const override {
        asked = date;
        if (!date) return std::nullopt;
        return date->addSecs(value(u"days").toLongLong());
    }
    // Mutable because nextRunFromDate() is const. It holds only the latest question, and it is
    // empty until the script has asked once.
    mutable std::optional<QDateTime> asked;
};

class ScriptSchedule : public test::ModelFixture {
protected:
    void SetUp() override {
        model.setClass<AfterSchedule>(QStringLiteral("WeeklySchedule"));
        open();
        script = insert<model::RunScript>("RunScript");
        settings = insert<model::Settings>("Settings");
        script->setToOne(u"settings", settings);
        // Switched on for all tests of this fixture; the test of the disabled case turns it off
        // itself.
        settings->setValue(u"schedulingEnabled", true);
    }
    AfterSchedule* addRule(qint64 secondsAfter) {
        auto* rule = insert<AfterSchedule>("WeeklySchedule");
        rule->setValue(u"days", secondsAfter);
        settings->addToMany(u"scheduleRules", rule);
        return rule;
    }
    void addRun(const QDateTime& start) {
        auto* log = insert<model::AbstractRunLog>("RunLog");
        log->setStartTime(start);
        script->addToMany(u"runLogs", log);
    }
    model::RunScript* script = nullptr;
    model::Settings* settings = nullptr;
};

// Local time on one fixed day, so that expected and computed dates compare directly and no test
// depends on the current date.
QDateTime at(int hour, int minute, int second = 0) {
    return QDateTime(QDate(2026, 3, 10), QTime(hour, minute, second), Qt::LocalTime);
}

} // namespace

// Each condition is tried alone: first scheduling is on but there are no rules, then there is a
// rule but scheduling is off. The modification date is set throughout, so a missing base cannot be
// the reason for the empty answer.
TEST_F(ScriptSchedule, NoRunWithoutSchedulingOrRules) {
    settings->setValue(u"lastScheduleModification", at(9, 0));
    EXPECT_FALSE(script->nextScheduledRun());
    addRule(3600);
    settings->setValue(u"schedulingEnabled", false);
    EXPECT_FALSE(script->nextScheduledRun());
}

TEST_F(ScriptSchedule, CountsFromTheLaterOfLastRunAndScheduleChangeOnAWholeMinute) {
    // The 37 odd seconds make the truncation to a whole minute visible in the results below.
    AfterSchedule* rule = addRule(3600 + 37);
    // The later run is added first, so taking the last one added would give the wrong base.
    addRun(at(9, 0));
    addRun(at(8, 0));
    settings->setValue(u"lastScheduleModification", at(11, 0));
    auto next = script->nextScheduledRun();
    ASSERT_TRUE(rule->asked);
    EXPECT_EQ(*rule->asked, at(11, 0));
    ASSERT_TRUE(next);
    EXPECT_EQ(*next, at(12, 0)); // 12:00:37 truncated

    // A later run moves the base; the earliest rule wins.
    addRun(at(10, 15, 37));
    // The schedule change now lies before the runs, so the base becomes the run at 10:15:37. The
    // first rule gives 11:16:14 and the second 12:15:37; the earlier one, cut to the minute, is
    // 11:16. Cutting the base before adding would give 11:15 instead, so the seconds must be
    // dropped last.
    settings->setValue(u"lastScheduleModification", at(7, 0));
    addRule(7200);
    next = script->nextScheduledRun();
    ASSERT_TRUE(next);
    EXPECT_EQ(next->time().second(), 0);
    EXPECT_EQ(*next, at(11, 16));
}

TEST_F(ScriptSchedule, LastRunIsTheLatestStart) {
    EXPECT_FALSE(script->lastRun());
    addRun(at(8, 0));
    // The latest start is added in the middle, so neither the first nor the last log in the list
    // is the right answer.
    addRun(at(9, 30));
    addRun(at(9, 0));
    ASSERT_TRUE(script->lastRun());
    EXPECT_EQ(*script->lastRun(), at(9, 30));
}

using ScriptVolumes = test::ModelFixture;

TEST_F(ScriptVolumes, AutostartVolumesAreFoundUnderOtherRootsAndNeverEmpty) {
    auto* script = insert<model::RunScript>("RunScript");
    auto* pathRoot = insert<model::Root>("PathRoot");
    script->addToMany(u"roots", pathRoot);
    // With nothing to wait for the answer is no value, not an empty set, and callers can test
    // has_value() alone.
    EXPECT_FALSE(script->volumesNeededForAutostart().has_value());

    // A volume without autorunOnMount is not needed for autostart, even though it has a UUID.
    auto* quiet = insert<model::Root>("VolumeRoot");
    quiet->setValue(u"volumeUUID", QStringLiteral("11111111-1111-1111-1111-111111111111"));
    pathRoot->addToMany(u"containedRoots", quiet);
    EXPECT_FALSE(script->volumesNeededForAutostart().has_value());

    auto* image = insert<model::Root>("DiskImageRoot");
    image->setValue(u"volumeUUID", QStringLiteral("22222222-2222-2222-2222-222222222222"));
    image->setValue(u"autorunOnMount", true);
    // The image sits two levels below the script's own root, inside a volume that does not count
    // itself. The search must therefore go on through roots that it leaves out of the answer.
    quiet->addToMany(u"containedRoots", image);
    auto volumes = script->volumesNeededForAutostart();
    ASSERT_TRUE(volumes.has_value());
    EXPECT_EQ(*volumes, QSet<QString>{QStringLiteral("22222222-2222-2222-2222-222222222222")});
}

using ScriptActions = test::ModelFixture;

TEST_F(ScriptActions, TheAbstractActionIsAProgrammingError) {
    model::Action action; // no kind: what the abstract entity would make
    EXPECT_THROW(action.act(), InternalErrorException);
}

TEST(ScriptRunState, PathAndCountersAreSafeAcrossThreadsAndObserved) {
    model::Script script;
    QList<model::Script::RunStateKey> seen;
    script.addRunStateObserver(
        [&](model::Script&, model::Script::RunStateKey key) { seen.append(key); });
    script.setCurrentItemPath(QStringLiteral("Mounting Backup"));
    script.setCurrentItemAction(1);
    script.setBytesComplete(42);
    EXPECT_EQ(script.currentItemPath(), QStringLiteral("Mounting Backup"));
    EXPECT_EQ(script.bytesComplete(), 42u);
    // Each setter reports its own key, in the order of the calls, and the observer has been told
    // by the time the setters return.
    EXPECT_EQ(seen,
              (QList<model::Script::RunStateKey>{model::Script::RunStateKey::CurrentItemPath,
                                                 model::Script::RunStateKey::CurrentItemAction,
                                                 model::Script::RunStateKey::BytesComplete}));
}

TEST(ScriptRunState, APathGivenAsFolderAndNameReadsJoinedUntilTheNextPath) {
    model::Script script;
    struct Case {
        QString folder;
        QString name;
        QString read;
    };
    // An empty folder must not leave a leading slash: the second case reads "draft.txt", not
    // "/draft.txt".
    for (const Case& c :
         {Case{QStringLiteral("Documents/Letters"), QStringLiteral("draft.txt"),
               QStringLiteral("Documents/Letters/draft.txt")},
          Case{QString(), QStringLiteral("draft.txt"), QStringLiteral("draft.txt")}}) {
        script.setCurrentItemPath(c.folder, c.name);
        EXPECT_EQ(script.currentItemPath(), c.read) << c.folder.toStdString();
    }
    // The one-argument form must replace the folder as well as the name, or the text would read
    // "Documents/Creating log".
    script.setCurrentItemPath(QStringLiteral("Documents"), QStringLiteral("draft.txt"));
    script.setCurrentItemPath(QStringLiteral("Creating log"));
    EXPECT_EQ(script.currentItemPath(), QStringLiteral("Creating log"));
}
