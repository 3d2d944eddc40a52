/*
 * Checks which moment a weekly rule names as its next run after an asked date, for both kinds of
 * rule: one with a day mask and an hour mask, one with a day mask and a list of hour and minute
 * objects. The fixture builds a rule from raw values and compares its answer with an expected
 * moment, and the tables feed it cases at the edges of hours, days, weeks and clock changes.
 * Further tests cover day, hour and time queries, display texts, reading rules back through a
 * second context, and the base class called directly.
 */
#include "ModelFixture.h"
#include "ScheduleAnswers.h"

#include "core/model/ProWeeklySchedule.h"
#include "core/model/ScheduleRule.h"
#include "core/model/WeeklySchedule.h"
#include "core/util/InternalError.h"

#include "support/ScopedLocale.h"
#include "support/ScopedTimeZone.h"

#include <QTime>

using namespace vorn;

namespace {

// Day-mask bits.
constexpr quint32 kSun = 1, kMon = 2, kTue = 4, kWed = 8, kThu = 16, kFri = 32, kSat = 64;
// The seven day bits together: 1 + 2 + 4 + 8 + 16 + 32 + 64 = 127.
constexpr quint32 kEveryDay = 0x7F;

// Bit h stands for hour h, so {9, 17} gives 0x200 | 0x20000 = 0x20200. Hours must lie in 0 to 31
// for the shift to be defined; naming an hour twice changes nothing.
quint32 hourBits(std::initializer_list<int> hours) {
    quint32 bits = 0;
    for (int hour : hours)
        bits |= 1u << hour;
    return bits;
}

// Every case runs in a zone with daylight-saving changes: in 2026 its clocks go from 02:00 to
// 03:00 on 29 March and from 03:00 back to 02:00 on 25 October.
class WeeklyRules : public test::ModelFixture {
protected:
    // Stores both masks as given, so a case can also set bits that stand for no day or no hour.
    model::WeeklySchedule* weekly(quint32 days, quint32 hours) {
        auto* rule = insert<model::WeeklySchedule>("WeeklySchedule");
        rule->setValue(u"days", days);
        rule->setValue(u"hours", hours);
        return rule;
    }
    // Each pair becomes a ScheduleTime object of its own, added in the order given and without a
    // range check. The tables rely on that to store unsorted times and impossible ones such as
    // 24:00.
    model::ProWeeklySchedule* proWeekly(quint32 days,
                                        std::initializer_list<QPair<int, int>> times) {
        auto* rule = insert<model::ProWeeklySchedule>("ProWeeklySchedule");
        rule->setValue(u"days", days);
        for (const auto& [hour, minute] : times) {
            store::ManagedObject* time = insert("ScheduleTime");
            time->setValue(u"hour", hour);
            time->setValue(u"minute", minute);
            rule->addToMany(u"times", time);
        }
        return rule;
    }
    // A null expected text means that the rule must have no next run. The last argument names the
    // table row in a failure.
    static void expectNext(const model::ScheduleRule& rule, const char* asked, const char* expected,
                           const char* what) {
        test::expectAnswer(rule.nextRunFromDate(test::moment(asked)), expected, what);
    }

    // Holds for the whole life of a test object, so weekdays and hours are those of this zone and
    // not of the machine. The offsets written in the tables, +01:00 in winter and +02:00 in
    // summer, depend on it.
    test::ScopedTimeZone zone{"Europe/Berlin"};
};

} // namespace

// The answer must lie strictly after the asked moment. With Monday and hours 9 and 17, asking on
// Monday 9 March at 09:00 gives 17:00 that day, while 17:30 is past both hours and gives 09:00 on
// 16 March.
TEST_F(WeeklyRules, TopOfTheNextSelectedHourOnASelectedDay) {
    const struct {
        const char* what;
        // May hold bits above 6, which must select nothing: 0xFFFFFF80 has bits 7 to 31 set and no
        // weekday.
        quint32 days;
        // Only bits 0 to 23 count, so 0xFF000000, bits 24 to 31, must act like an empty mask.
        quint32 hours;
        const char* asked;
        const char* expected;
    } cases[] = {
        // 2026-03-11 is a Wednesday.
        {"Monday and Thursday from a Wednesday", kMon | kThu, hourBits({9}),
         "2026-03-11T10:00:00+01:00", "2026-03-12T09:00:00+01:00"},
        {"the later hour of the same day", kMon, hourBits({9, 17}), "2026-03-09T09:00:00+01:00",
         "2026-03-09T17:00:00+01:00"},
        {"after the day's last hour: next week", kMon, hourBits({9, 17}),
         "2026-03-09T17:30:00+01:00", "2026-03-16T09:00:00+01:00"},
        {"every hour, from the middle of one", kEveryDay, 0xFFFFFF, "2026-03-10T10:45:12+01:00",
         "2026-03-10T11:00:00+01:00"},
        {"the top of the asked hour itself is never the answer", kMon, hourBits({9}),
         "2026-03-09T09:00:00+01:00", "2026-03-16T09:00:00+01:00"},
        {"the day advances past midnight on Saturday", kSun, hourBits({0}),
         "2026-03-14T23:30:00+01:00", "2026-03-15T00:00:00+01:00"},
        {"hour 23 only, asked just before it", kFri, hourBits({23}), "2026-03-13T22:59:59+01:00",
         "2026-03-13T23:00:00+01:00"},
        {"no day", 0, hourBits({9}), "2026-03-11T10:00:00+01:00", nullptr},
        {"no hour", kEveryDay, 0, "2026-03-11T10:00:00+01:00", nullptr},
        {"only bits beyond Saturday", 0xFFFFFF80, hourBits({9}), "2026-03-11T10:00:00+01:00",
         nullptr},
        {"only bits beyond hour 23", kEveryDay, 0xFF000000, "2026-03-11T10:00:00+01:00", nullptr},
    };
    // The rules of earlier rows stay in the context, but each row asks only the rule made for it.
    for (const auto& c : cases)
        expectNext(*weekly(c.days, c.hours), c.asked, c.expected, c.what);
}

// Stored times count to the minute, yet the asked seconds matter. Asked at 08:59:59 the 09:00 run
// is one second ahead; asked at 09:00:20 it has passed, and the next one is a week later.
TEST_F(WeeklyRules, TheListedTimesOfTheSelectedDays) {
    const struct {
        const char* what;
        quint32 days;
        // An initializer_list only refers to its pairs. They live as long as the table because the
        // table's own braces initialize this member; a list assigned later from a temporary would
        // dangle.
        std::initializer_list<QPair<int, int>> times;
        const char* asked;
        const char* expected;
    } cases[] = {
        {"Monday and Thursday from a Wednesday",
         kMon | kThu,
         {{17, 30}, {9, 0}},
         "2026-03-11T10:00:00+01:00",
         "2026-03-12T09:00:00+01:00"},
        {"the next time of the list, whatever its stored order",
         kTue,
         {{17, 30}, {9, 0}, {12, 15}},
         "2026-03-10T12:15:00+01:00",
         "2026-03-10T17:30:00+01:00"},
        {"midnight follows 23:59 on the next day",
         kEveryDay,
         {{0, 0}},
         "2026-03-14T23:59:30+01:00",
         "2026-03-15T00:00:00+01:00"},
        {"the asked minute itself is never the answer",
         kMon,
         {{9, 0}},
         "2026-03-09T09:00:20+01:00",
         "2026-03-16T09:00:00+01:00"},
        {"a time one second ahead",
         kMon,
         {{9, 0}},
         "2026-03-09T08:59:59+01:00",
         "2026-03-09T09:00:00+01:00"},
        {"a stored time that is no time of day is skipped",
         kWed | kFri,
         {{24, 0}, {9, 60}, {7, 5}},
         "2026-03-11T10:00:00+01:00",
         "2026-03-13T07:05:00+01:00"},
        {"only times that are no time of day",
         kEveryDay,
         {{24, 0}, {9, 60}, {-1, 0}},
         "2026-03-11T10:00:00+01:00",
         nullptr},
        {"no day", 0, {{9, 0}}, "2026-03-11T10:00:00+01:00", nullptr},
        {"no time", kEveryDay, {}, "2026-03-11T10:00:00+01:00", nullptr},
    };
    for (const auto& c : cases)
        expectNext(*proWeekly(c.days, c.times), c.asked, c.expected, c.what);
}

// Clock time is kept, not the 24-hour distance. From 08:00+01:00 on 28 March (07:00 UTC) to
// 08:00+02:00 on 29 March (06:00 UTC) is 23 hours, and the same step in October takes 25.
TEST_F(WeeklyRules, DailyTimesKeepTheirClockTimeAcrossDaylightSavingChanges) {
    // Falls inside both the skipped and the repeated hour. In October it comes at 00:30 UTC and
    // again at 01:30 UTC, and only the first counts: asked at the second 02:10 (01:10 UTC), the
    // rule must go on to 26 October.
    const auto* halfPastTwo = proWeekly(kEveryDay, {{2, 30}});
    const auto* eight = weekly(kEveryDay, hourBits({8}));
    // In March hour 2 is moved to 03:00, where hour 3 already lies. Both must give one run, so
    // asking at that very moment leads to 02:00 on the next day.
    const auto* twoAndThree = weekly(kEveryDay, hourBits({2, 3}));
    const struct {
        const char* what;
        const model::ScheduleRule* rule;
        const char* asked;
        const char* expected;
    } cases[] = {
        // Spring: 02:30 doesn't exist on 29 March; the run comes at the first minute after the gap.
        {"02:30 on the night the clock skips it", halfPastTwo, "2026-03-28T02:30:05+01:00",
         "2026-03-29T03:00:00+02:00"},
        {"02:30 the day after the skip", halfPastTwo, "2026-03-29T03:00:10+02:00",
         "2026-03-30T02:30:00+02:00"},
        {"08:00 on the day of the change (23 hours later)", eight, "2026-03-28T08:00:05+01:00",
         "2026-03-29T08:00:00+02:00"},
        {"08:00 on the day after the change", eight, "2026-03-29T08:00:05+02:00",
         "2026-03-30T08:00:00+02:00"},
        {"hours 2 and 3 meet at the end of the gap", twoAndThree, "2026-03-29T01:30:00+01:00",
         "2026-03-29T03:00:00+02:00"},
        {"hours 2 and 3 run once there", twoAndThree, "2026-03-29T03:00:00+02:00",
         "2026-03-30T02:00:00+02:00"},
        // Autumn: 02:30 happens twice on 25 October; the rule runs at the first and only then.
        {"02:30 on the night the clock shows it twice", halfPastTwo, "2026-10-24T02:30:05+02:00",
         "2026-10-25T02:30:00+02:00"},
        {"not again at the second 02:30", halfPastTwo, "2026-10-25T02:30:05+02:00",
         "2026-10-26T02:30:00+01:00"},
        {"asked within the repeated hour", halfPastTwo, "2026-10-25T02:10:00+01:00",
         "2026-10-26T02:30:00+01:00"},
        {"08:00 on the day of the change (25 hours later)", eight, "2026-10-24T08:00:00+02:00",
         "2026-10-25T08:00:00+01:00"},
        {"08:00 on the day after the change", eight, "2026-10-25T08:00:00+01:00",
         "2026-10-26T08:00:00+01:00"},
    };
    for (const auto& c : cases)
        expectNext(*c.rule, c.asked, c.expected, c.what);
}

// Both rules have a run every day, so an empty answer can only come from the missing date.
TEST_F(WeeklyRules, NoDateAsksNoQuestion) {
    EXPECT_FALSE(weekly(kEveryDay, 0xFFFFFF)->nextRunFromDate(std::nullopt));
    EXPECT_FALSE(proWeekly(kEveryDay, {{9, 0}})->nextRunFromDate(std::nullopt));
}

// Day indexes run from 0 for Sunday to 6 for Saturday, and hour indexes from 0 to 23.
TEST_F(WeeklyRules, DayHourAndTimeQueries) {
    const auto* plain = weekly(kSun | kSat, hourBits({0, 23}));
    EXPECT_TRUE(plain->dayAtIndex(0));
    EXPECT_TRUE(plain->dayAtIndex(6));
    EXPECT_FALSE(plain->dayAtIndex(1));
    // An index outside the range answers false instead of reaching a bit that stands for no day.
    EXPECT_FALSE(plain->dayAtIndex(7));
    EXPECT_FALSE(plain->dayAtIndex(-1));
    EXPECT_TRUE(plain->hourAtIndex(0));
    EXPECT_TRUE(plain->hourAtIndex(23));
    EXPECT_FALSE(plain->hourAtIndex(12));
    EXPECT_FALSE(plain->hourAtIndex(24));

    const auto* listed = proWeekly(kWed, {{9, 5}, {17, 30}});
    EXPECT_TRUE(listed->dayAtIndex(3));
    EXPECT_FALSE(listed->dayAtIndex(4));
    EXPECT_TRUE(listed->matchesHour(17, 30));
    // Hour and minute must come from the same stored time: 17:05 and 09:30 each mix the parts of
    // two entries.
    EXPECT_FALSE(listed->matchesHour(17, 5));
    EXPECT_FALSE(listed->matchesHour(9, 30));
}

// Days are listed from Sunday on and times by the clock, whatever order they were stored in.
// Entries that are no time of day are left out, so a list with only 24:00 reads like an empty one.
TEST_F(WeeklyRules, DisplayTexts) {
    // Day names and time format follow the locale, so it is fixed before any text is made.
    test::ScopedLocale english(QLocale(QLocale::English, QLocale::UnitedKingdom));
    const struct {
        quint32 days;
        std::initializer_list<QPair<int, int>> times;
        const char* text;
    } cases[] = {
        {kMon | kWed | kFri, {{17, 30}, {9, 0}}, "Mon, Wed, Fri at 09:00, 17:30"},
        {kSun | kSat, {{0, 0}}, "Sun, Sat at 00:00"},
        {0, {{9, 0}}, "[No Days] at 09:00"},
        {kTue, {}, "Tue at [No Times]"},
        {kTue, {{24, 0}}, "Tue at [No Times]"},
        {0x80, {}, "[No Days] at [No Times]"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(proWeekly(c.days, c.times)->stringValue(), QLatin1String(c.text)) << c.text;

    // The rule with an hour mask shows the general text of the base class.
    EXPECT_EQ(weekly(kMon, hourBits({9}))->stringValue(), "Undefined Scheduling Rule");
}

TEST_F(WeeklyRules, RulesAnswerFromWhatTheStoreHolds) {
    weekly(kMon | kThu, hourBits({9}));
    proWeekly(kWed, {{17, 30}});
    save();

    // A second context reads the rules back from the file as their own classes.
    auto reopened = store::ObjectContext::create(objectStore);
    ASSERT_TRUE(reopened.ok());
    auto fetched = reopened.value()->fetch(QStringLiteral("ScheduleRule"));
    ASSERT_TRUE(fetched.ok());
    // Asking for the parent entity must return the objects of both derived entities.
    ASSERT_EQ(fetched.value().size(), 2);
    QList<QDateTime> answers;
    for (store::ManagedObject* object : fetched.value()) {
        // The cast succeeds only if the context made an object of the entity's C++ class, not a
        // plain managed object.
        auto* rule = dynamic_cast<model::ScheduleRule*>(object);
        ASSERT_NE(rule, nullptr) << object->entityName().toStdString();
        answers.append(*rule->nextRunFromDate(test::moment("2026-03-11T10:00:00+01:00")));
    }
    // The fetch asks for no order, so the answers are sorted before they are compared: Wednesday
    // 17:30 from the listed time, then Thursday 09:00 from the hour mask.
    std::sort(answers.begin(), answers.end());
    EXPECT_EQ(answers.value(0), test::moment("2026-03-11T17:30:00+01:00"));
    EXPECT_EQ(answers.value(1), test::moment("2026-03-12T09:00:00+01:00"));
}

TEST_F(WeeklyRules, TheAbstractRuleHasNoAnswer) {
    auto* rule = insert<model::ScheduleRule>("WeeklySchedule");
    const model::ScheduleRule& base = *rule;
    // The qualified name switches off virtual dispatch, so the base class body runs even if the
    // object's own class overrides it.
    EXPECT_EQ(base.model::ScheduleRule::stringValue(), "Undefined Scheduling Rule");
    EXPECT_THROW(base.model::ScheduleRule::nextRunFromDate(QDateTime::currentDateTime()),
                 InternalErrorException);
}
