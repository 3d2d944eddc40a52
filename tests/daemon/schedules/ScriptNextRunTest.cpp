/*
 * Checks how a script combines its schedule rules into one next run. The rules hang on the
 * script's settings; the script asks them from a starting moment, takes the earliest answer and
 * cuts it to the whole minute. Most checks save the store and put the question to a copy of the
 * script read back in a new context, so they also cover the stored form of the rules. The last
 * test asks the script in memory, because it has to pass the time of a last launch.
 */
#include "ScheduleRulesFixture.h"

#include "core/model/AbstractRunLog.h"
#include "core/model/RunScript.h"
#include "core/model/Settings.h"

using namespace vorn;
using test::expectAnswer;
using test::moment;

namespace {

// A script with scheduling on whose rules are asked from 10:00:30 on Wednesday 11 March 2026
// (its schedule was last changed then, and it has never run).
class ScriptNextRun : public test::ScheduleRulesFixture {
protected:
    void SetUp() override {
        // The base call opens the store with the rule classes in its model, so it has to come
        // before the first insert.
        ScheduleRulesFixture::SetUp();
        script = insert<model::RunScript>("RunScript");
        settings = insert<model::Settings>("Settings");
        script->setToOne(u"settings", settings);
        settings->setValue(u"schedulingEnabled", true);
        settings->setValue(u"lastScheduleModification", moment("2026-03-11T10:00:30+01:00"));
    }
    // Sets the given fields and then ties the rule to the settings. Rules add up over a test, so a
    // later expectation covers those added earlier too.
    store::ManagedObject* addRule(const char* entity,
                                  std::initializer_list<QPair<const char*, QVariant>> values) {
        store::ManagedObject* rule = insert(entity);
        for (const auto& [key, value] : values)
            rule->setValue(QString::fromLatin1(key), value);
        settings->addToMany(u"scheduleRules", rule);
        return rule;
    }
    // The answer after the store was saved and read back in a new context.
    std::optional<QDateTime> nextRunFromTheStore() {
        save();
        // A context of its own on the same store holds none of the objects edited here, so the
        // answer can only rest on what was saved.
        auto reopened = store::ObjectContext::create(objectStore);
        EXPECT_TRUE(reopened.ok());
        auto scripts = reopened.value()->fetch(QStringLiteral("RunScript"));
        EXPECT_TRUE(scripts.ok());
        EXPECT_EQ(scripts.value().size(), 1);
        return dynamic_cast<model::Script*>(scripts.value().first())->nextScheduledRun();
    }

    model::RunScript* script = nullptr;
    model::Settings* settings = nullptr;
};

} // namespace

// Each rule added up to the delay answers earlier than those before it, so each expectation shows
// that the new kind takes part. The one-time date of 11:20:45 is shown as 11:20:00: the seconds
// are cut off, not rounded.
TEST_F(ScriptNextRun, TheEarliestAnswerOfEveryKindOnAWholeMinute) {
    // Bit 4 counted from Sunday is Thursday and bit 9 is the hour 09:00. The asked day is a
    // Wednesday, so the run falls on the next day.
    store::ManagedObject* weekly = addRule("WeeklySchedule", {{"days", 16}, {"hours", 1u << 9}});
    expectAnswer(nextRunFromTheStore(), "2026-03-12T09:00:00+01:00", "Thursday 09:00");

    // Bit 3 is Wednesday, the asked day itself. This kind keeps its times as separate objects, so
    // the hour and minute are added below.
    store::ManagedObject* listed = addRule("ProWeeklySchedule", {{"days", 8}});
    store::ManagedObject* time = insert("ScheduleTime");
    time->setValue(u"hour", 17);
    time->setValue(u"minute", 45);
    listed->addToMany(u"times", time);
    expectAnswer(nextRunFromTheStore(), "2026-03-11T17:45:00+01:00", "Wednesday 17:45");

    addRule("MonthlySchedule", {{"days", 1u << 11},
                                {"hour", 14},
                                {"minute", 0},
                                {"stride", 1},
                                {"startingYear", 2026},
                                {"startingMonth", 1}});
    expectAnswer(nextRunFromTheStore(), "2026-03-11T14:00:00+01:00", "the 11th at 14:00");

    addRule("DateSchedule", {{"date", moment("2026-03-11T11:20:45+01:00")}});
    expectAnswer(nextRunFromTheStore(), "2026-03-11T11:20:00+01:00", "the one-time date");

    // Never run: the delay answers the asked moment plus a minute, 10:01:30, shown as 10:01.
    addRule("DelaySchedule", {{"value", 5}, {"unit", 4}});
    expectAnswer(nextRunFromTheStore(), "2026-03-11T10:01:00+01:00", "the delay");

    // A rule that never runs is passed over.
    settings->removeFromMany(u"scheduleRules", weekly);
    // A stride of 0 gives no answer, and that must not count as the earliest.
    addRule("MonthlySchedule", {{"stride", 0}, {"startingYear", 2026}, {"startingMonth", 1}});
    expectAnswer(nextRunFromTheStore(), "2026-03-11T10:01:00+01:00", "with a rule that never runs");
}

// 09:58:12 plus two hours is 11:58:12, cut to 11:58:00. Counted from the start of the run at 09:50
// it would be 11:50.
TEST_F(ScriptNextRun, TheDelayCountsFromTheScriptsLastFinishedRun) {
    addRule("DelaySchedule", {{"value", 2}, {"unit", 0}});
    auto* log = insert<model::AbstractRunLog>("RunLog");
    log->setStartTime(moment("2026-03-11T09:50:00+01:00"));
    log->setValue(u"endTime", moment("2026-03-11T09:58:12+01:00"));
    log->setResult(model::kRunResultCompleted);
    script->addToMany(u"runLogs", log);
    expectAnswer(nextRunFromTheStore(), "2026-03-11T11:58:00+01:00", "two hours after 09:58:12");
}

// Both dates read 02:30:45 on the local clock and differ only in their offset. Cutting the seconds
// has to keep the offset, or one of the two would land an hour away.
TEST_F(ScriptNextRun, TheWholeMinuteIsTakenInTheHourTheClockShowsTwice) {
    settings->setValue(u"lastScheduleModification", moment("2026-10-24T12:00:00+02:00"));
    store::ManagedObject* rule = addRule("DateSchedule", {});
    const struct {
        const char* date;
        const char* expected;
    } cases[] = {
        {"2026-10-25T02:30:45+02:00", "2026-10-25T02:30:00+02:00"},
        {"2026-10-25T02:30:45+01:00", "2026-10-25T02:30:00+01:00"},
    };
    for (const auto& c : cases) {
        // The one rule gets a new date each time; a second rule would leave the earlier date as
        // the answer in both cases.
        rule->setValue(u"date", moment(c.date));
        expectAnswer(nextRunFromTheStore(), c.expected, c.date);
    }
}

// The schedule change at 10:00:30 and the run started at 11:00 both lie before noon, so the run at
// noon is still ahead. A launch at 09:00 is older than these and changes nothing, while one at
// 12:00:05 moves the starting moment past noon and leaves no run.
TEST_F(ScriptNextRun, RulesCountFromTheLatestOfLastRunScheduleChangeAndLastLaunch) {
    // A one-time run at noon is still to come only from a moment before it.
    addRule("DateSchedule", {{"date", moment("2026-03-11T12:00:00+01:00")}});
    auto* log = insert<model::AbstractRunLog>("RunLog");
    log->setStartTime(moment("2026-03-11T11:00:00+01:00"));
    script->addToMany(u"runLogs", log);
    save();
    const struct {
        std::optional<QDateTime> lastLaunch;
        const char* expected;
    } cases[] = {
        {std::nullopt, "2026-03-11T12:00:00+01:00"},
        {moment("2026-03-11T09:00:00+01:00"), "2026-03-11T12:00:00+01:00"},
        {moment("2026-03-11T12:00:05+01:00"), nullptr},
    };
    for (const auto& c : cases)
        expectAnswer(script->nextScheduledRun(c.lastLaunch), c.expected,
                     c.lastLaunch ? qPrintable(c.lastLaunch->toString(Qt::ISODate)) : "no launch");
}
