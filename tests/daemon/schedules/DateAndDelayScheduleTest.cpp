/*
 * Checks when a one-time rule and a rule counted from the last run answer their next run, and the
 * text each of them shows. A case builds its rule, and for delays a script with run records, in
 * the fixture's store, asks nextRunFromDate and compares the answer with a moment written with its
 * UTC offset. The offsets matter because some cases fall on the days the zone changes its clocks.
 * A date rule answers its own date or nothing. A delay rule adds its amount to the end of the last
 * run that counts, or takes a short step from the asked date.
 */
#include "ScheduleRulesFixture.h"

#include "core/model/AbstractRunLog.h"
#include "core/model/RunScript.h"
#include "daemon/schedules/DateSchedule.h"
#include "daemon/schedules/DelaySchedule.h"

#include "support/ScopedLocale.h"

using namespace vorn;
using test::expectAnswer;
using test::moment;

namespace {

class DateRules : public test::ScheduleRulesFixture {
protected:
    // An invalid date leaves "date" unset, which is how the case without a stored date is made.
    schedules::DateSchedule* dateRule(const QDateTime& date) {
        auto* rule = insert<schedules::DateSchedule>("DateSchedule");
        if (date.isValid()) rule->setValue(u"date", date);
        return rule;
    }
};

// A run record: when it ended (none: still running or never ended) and how.
struct FinishedRun {
    const char* ended;
    int result;
};

class DelayRules : public test::ScheduleRulesFixture {
protected:
    // The unit goes in as a plain number, so that a case can also store one that stands for no
    // unit, such as 7 or -1.
    schedules::DelaySchedule* delayRule(int unit, quint32 amount) {
        auto* rule = insert<schedules::DelaySchedule>("DelaySchedule");
        rule->setValue(u"unit", unit);
        rule->setValue(u"value", amount);
        return rule;
    }
    model::RunScript* scriptWithRuns(std::initializer_list<FinishedRun> runs) {
        auto* script = insert<model::RunScript>("RunScript");
        for (const FinishedRun& run : runs) {
            auto* log = insert<model::AbstractRunLog>("RunLog");
            // The start is the same for each record, so only the end times can tell which run is
            // the latest.
            log->setStartTime(moment("2026-01-01T00:00:00+01:00"));
            if (run.ended) log->setValue(u"endTime", moment(run.ended));
            log->setResult(run.result);
            script->addToMany(u"runLogs", log);
        }
        return script;
    }
};

// Values of the "unit" field. Minutes have the highest number, so the numbers don't follow the
// length of the unit.
constexpr int kHours = 0, kDays = 1, kWeeks = 2, kMonths = 3, kMinutes = 4;
constexpr int kCompleted = model::kRunResultCompleted, kFailed = model::kRunResultFailed,
              kCanceled = model::kRunResultCanceled;

} // namespace

// The date is 02:30 at +01:00 on the night the clocks go back, so it is the second 02:30 of that
// night, and the expected offset shows that it isn't taken for the first. The bound is inclusive:
// asked at the date itself the rule still answers it, one second later it has nothing left.
TEST_F(DateRules, RunsOnceAtItsDate) {
    const QDateTime runAt = moment("2026-10-25T02:30:00+01:00");
    const struct {
        const char* what;
        QDateTime stored;
        std::optional<QDateTime> asked;
        const char* expected;
    } cases[] = {
        {"asked at its date", runAt, runAt, "2026-10-25T02:30:00+01:00"},
        {"asked one second after it", runAt, runAt.addSecs(1), nullptr},
        {"asked long before it", runAt, moment("2020-01-01T00:00:00+01:00"),
         "2026-10-25T02:30:00+01:00"},
        {"stored as UTC, answered as local", runAt.toUTC(), runAt.addSecs(-60),
         "2026-10-25T02:30:00+01:00"},
        {"no date stored", QDateTime(), runAt, nullptr},
        {"asked about no date", runAt, std::nullopt, nullptr},
    };
    for (const auto& c : cases)
        expectAnswer(dateRule(c.stored)->nextRunFromDate(c.asked), c.expected, c.what);
}

TEST_F(DateRules, DisplayText) {
    test::ScopedLocale english(QLocale(QLocale::English, QLocale::UnitedKingdom));
    const QDateTime runAt = moment("2026-10-25T14:05:00+01:00");
    EXPECT_EQ(dateRule(runAt)->stringValue(),
              QStringLiteral("One-time run: ") + QLocale().toString(runAt, QLocale::ShortFormat));
    // The check above builds its date text with QLocale and follows whatever locale is set; this
    // one pins the literal text.
    EXPECT_EQ(dateRule(runAt)->stringValue(), "One-time run: 25/10/2026 14:05");
}

// The count starts at the latest end among completed and cancelled runs. Ends on 8 and 9 March
// plus 5 days give 14 March, but if the run of the 9th failed, the 8th counts and gives the 13th.
// Without such a run the answer is the asked date plus a minute for minutes, an hour for hours and
// a day for the longer units. Overdue rules do the same: 1 February plus a week is long past on 10
// March, so the answer is 11 March at 12:00.
TEST_F(DelayRules, NextRunAfterTheLastFinishedRun) {
    const char* const kAsked = "2026-03-10T12:00:00+01:00";
    // Days are added on the local clock, not as 24 hours: from 08:00 on 28 March to 08:00 on the
    // 29th only 23 hours pass. A time the clock skips becomes the first moment after the gap,
    // 03:00.
    const struct {
        const char* what;
        int unit;
        quint32 amount;
        std::initializer_list<FinishedRun> runs;
        const char* expected;
    } cases[] = {
        {"3 days after a run that ended after the asked date",
         kDays,
         3,
         {{"2026-03-10T12:10:00+01:00", kCompleted}},
         "2026-03-13T12:10:00+01:00"},
        {"the latest finished run counts, a cancelled one too",
         kDays,
         5,
         {{"2026-03-08T12:00:00+01:00", kCompleted}, {"2026-03-09T12:00:00+01:00", kCanceled}},
         "2026-03-14T12:00:00+01:00"},
        {"failed runs and runs without an end are ignored",
         kDays,
         5,
         {{"2026-03-08T12:00:00+01:00", kCompleted},
          {"2026-03-09T12:00:00+01:00", kFailed},
          {nullptr, kCompleted}},
         "2026-03-13T12:00:00+01:00"},
        {"hours",
         kHours,
         2,
         {{"2026-03-10T11:30:00+01:00", kCompleted}},
         "2026-03-10T13:30:00+01:00"},
        {"minutes",
         kMinutes,
         45,
         {{"2026-03-10T11:30:00+01:00", kCompleted}},
         "2026-03-10T12:15:00+01:00"},
        {"weeks",
         kWeeks,
         2,
         {{"2026-03-01T08:00:00+01:00", kCompleted}},
         "2026-03-15T08:00:00+01:00"},
        {"months end on the last day of a shorter month",
         kMonths,
         1,
         {{"2026-03-31T18:00:00+02:00", kCompleted}},
         "2026-04-30T18:00:00+02:00"},
        {"days keep the clock time across the spring change",
         kDays,
         1,
         {{"2026-03-28T08:00:00+01:00", kCompleted}},
         "2026-03-29T08:00:00+02:00"},
        {"a day from 02:30 lands where the clock skips it",
         kDays,
         1,
         {{"2026-03-28T02:30:00+01:00", kCompleted}},
         "2026-03-29T03:00:00+02:00"},
        // Overdue: soon, by the unit's step from the asked date.
        {"a value of 0 is overdue: a day later for days",
         kDays,
         0,
         {{"2026-03-10T11:00:00+01:00", kCompleted}},
         "2026-03-11T12:00:00+01:00"},
        {"overdue weeks wait a day",
         kWeeks,
         1,
         {{"2026-02-01T11:00:00+01:00", kCompleted}},
         "2026-03-11T12:00:00+01:00"},
        {"never run, hours: an hour later", kHours, 3, {}, "2026-03-10T13:00:00+01:00"},
        {"never run, days: a day later", kDays, 3, {}, "2026-03-11T12:00:00+01:00"},
        {"never run, weeks: a day later", kWeeks, 3, {}, "2026-03-11T12:00:00+01:00"},
        {"never run, months: a day later", kMonths, 3, {}, "2026-03-11T12:00:00+01:00"},
        {"never run, minutes: a minute later", kMinutes, 3, {}, "2026-03-10T12:01:00+01:00"},
        {"only failed runs count as never run",
         kHours,
         3,
         {{"2026-03-10T11:59:00+01:00", kFailed}},
         "2026-03-10T13:00:00+01:00"},
        {"an unknown unit never runs", 7, 3, {{"2026-03-10T11:00:00+01:00", kCompleted}}, nullptr},
        {"an unknown unit never runs, never run before either", -1, 3, {}, nullptr},
    };
    for (const auto& c : cases) {
        const model::RunScript* script = scriptWithRuns(c.runs);
        expectAnswer(delayRule(c.unit, c.amount)->nextRunFromDate(moment(kAsked), *script),
                     c.expected, c.what);
    }
    // A script without runs would get the asked date plus a day; with no asked date there is
    // nothing to count from.
    EXPECT_FALSE(delayRule(kDays, 1)->nextRunFromDate(std::nullopt, *scriptWithRuns({})));
}

TEST_F(DelayRules, DisplayTexts) {
    // The unit word stays plural for an amount of 1. A number that stands for no unit leaves the
    // word empty, hence the two spaces after the 5.
    const struct {
        int unit;
        quint32 amount;
        const char* text;
    } cases[] = {
        {kHours, 1, "1 hours after last run"},     {kDays, 3, "3 days after last run"},
        {kWeeks, 2, "2 weeks after last run"},     {kMonths, 6, "6 months after last run"},
        {kMinutes, 0, "0 minutes after last run"}, {9, 5, "5  after last run"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(delayRule(c.unit, c.amount)->stringValue(), QLatin1String(c.text)) << c.text;
}
