/*
 * Asks monthly rules for their next run, for the matching days of a month and for their display
 * text. A case names only the fields that differ from a plain rule, and monthly() writes the full
 * set into a new object in the fixture's store. A rule picks its days either by number or by
 * weekday and occurrence, in months that lie a multiple of its stride after the starting month.
 * nextRunAfter is given the present as its second argument, so the table of next runs doesn't
 * depend on the real clock.
 */
#include "ScheduleRulesFixture.h"

#include "daemon/schedules/MonthlySchedule.h"

#include "support/ScopedLocale.h"

using namespace vorn;
using test::expectAnswer;
using test::moment;

namespace {

// Weekday bits of "dayOfWeek", counted from Sunday as bit 0: Tuesday is bit 2 and Friday bit 5, so
// kSun | kTue is 5.
constexpr quint32 kSun = 1, kMon = 2, kTue = 4, kFri = 32;
// Occurrence bits of "weekType".
constexpr quint32 kLast = 1, kFirst = 2, kSecond = 4, kFifth = 32;

// Day n sits on bit n, so bit 0 stands for no day and day 31 takes the top bit of the 32. Days 1
// and 15 give 2 + 32768 = 32770. The order of the list makes no difference.
quint32 dayBits(std::initializer_list<int> days) {
    quint32 bits = 0;
    // The shifted 1 is unsigned because day 31 needs the bit that is the sign bit of an int.
    for (int day : days)
        bits |= 1u << day;
    return bits;
}

// The fields of one monthly rule; what a case leaves out is a plain rule for the 1st at 09:00.
struct Monthly {
    // Chooses which fields count. When it is true, "days" is ignored: the case of a fifth Monday
    // in February keeps the default day 1 and still expects no match.
    bool byWeek = false;
    // Bit 0 is the last occurrence and bit n the nth, so kSecond | kLast is 5. Several bits may be
    // set, and a day matches if it fits one of them.
    quint32 weekType = 0;
    quint32 dayOfWeek = 0;
    quint32 days = dayBits({1});
    int hour = 9;
    int minute = 0;
    // Months from one run month to the next, counted from the starting month and not from the
    // asked one. With 7 since January 1900, March 2026 is 1514 months on; the next multiple is 217
    // x 7 = 1519, which is August 2026. A stride of 0 gives no answer.
    int stride = 1;
    int startingYear = 2026;
    int startingMonth = 1;
};

class MonthlyRules : public test::ScheduleRulesFixture {
protected:
    // Each field is written, also those a case leaves at its default, so the result doesn't rest
    // on defaults of the model. Values out of range, such as hour 24 or month 13, are stored as
    // they are, and the rule has to answer them with no run.
    schedules::MonthlySchedule* monthly(const Monthly& fields) {
        auto* rule = insert<schedules::MonthlySchedule>("MonthlySchedule");
        rule->setValue(u"byWeek", fields.byWeek);
        rule->setValue(u"weekType", fields.weekType);
        rule->setValue(u"dayOfWeek", fields.dayOfWeek);
        rule->setValue(u"days", fields.days);
        rule->setValue(u"hour", fields.hour);
        rule->setValue(u"minute", fields.minute);
        rule->setValue(u"stride", fields.stride);
        rule->setValue(u"startingYear", fields.startingYear);
        rule->setValue(u"startingMonth", fields.startingMonth);
        return rule;
    }
};

} // namespace

// Covers the search from month to month, the limits of the fields and the two clock changes. A day
// that a month lacks is passed over, not moved to the month's end: day 31 asked in April gives 31
// May. A time the clock shows twice runs once, at the first showing: asked five seconds after
// 02:30+02:00 on 25 October, the rule goes on to 25 November although 02:30+01:00 is still to
// come.
TEST_F(MonthlyRules, NextRuns) {
    // Every 2 months since November 2025: November, January, March...
    const Monthly secondAndLastTuesday{.byWeek = true,
                                       .weekType = kSecond | kLast,
                                       .dayOfWeek = kTue,
                                       .stride = 2,
                                       .startingYear = 2025,
                                       .startingMonth = 11};
    // "now" sets the horizon of two years; the rules are asked about "asked".
    const struct {
        const char* what;
        Monthly rule;
        // The answer must lie strictly after this moment: a rule for days 1 and 15 asked at 09:00
        // on 15 April gives 1 May.
        const char* asked;
        // Null where the rule has no answer.
        const char* expected;
        // The horizon is held against the 1st of a month at 01:01:01, not against the run itself.
        // With 00:30 on 1 June 2026 as now, June 2028 lies beyond it; with 02:00 that month is
        // looked at, and its run at 09:00 is answered although it comes after the horizon.
        const char* now = "2026-06-01T12:00:00+02:00";
    } cases[] = {
        {"day 31 from April, which has none: the 31st of May",
         {.days = dayBits({31})},
         "2026-04-10T12:00:00+02:00",
         "2026-05-31T09:00:00+02:00"},
        {"a later day of the asked month",
         {.days = dayBits({1, 15})},
         "2026-04-10T12:00:00+02:00",
         "2026-04-15T09:00:00+02:00"},
        {"the asked moment itself is not the answer",
         {.days = dayBits({1, 15})},
         "2026-04-15T09:00:00+02:00",
         "2026-05-01T09:00:00+02:00"},
        {"December steps to January of the next year",
         {.days = dayBits({5}), .startingYear = 2026, .startingMonth = 12},
         "2026-12-20T12:00:00+01:00",
         "2027-01-05T09:00:00+01:00"},
        {"the last Friday",
         {.byWeek = true, .weekType = kLast, .dayOfWeek = kFri},
         "2026-03-01T00:00:00+01:00",
         "2026-03-27T09:00:00+01:00"},
        {"second and last Tuesday every 2 months: the rest of November", secondAndLastTuesday,
         "2025-11-12T00:00:00+01:00", "2025-11-25T09:00:00+01:00"},
        {"second and last Tuesday every 2 months: across the year end", secondAndLastTuesday,
         "2025-11-25T10:00:00+01:00", "2026-01-13T09:00:00+01:00"},
        {"second and last Tuesday every 2 months: February is skipped", secondAndLastTuesday,
         "2026-01-27T10:00:00+01:00", "2026-03-10T09:00:00+01:00"},
        {"a fifth Tuesday only in months that have one",
         {.byWeek = true, .weekType = kFifth, .dayOfWeek = kTue},
         "2026-04-01T00:00:00+02:00",
         "2026-06-30T09:00:00+02:00"},
        {"a start long ago keeps its phase (every 7 months since January 1900)",
         {.stride = 7, .startingYear = 1900, .startingMonth = 1},
         "2026-03-15T00:00:00+01:00",
         "2026-08-01T09:00:00+02:00"},
        {"a start after the asked date",
         {.startingYear = 2026, .startingMonth = 9},
         "2026-03-15T00:00:00+01:00",
         "2026-09-01T09:00:00+02:00"},
        {"a start more than two years ahead",
         {.startingYear = 2028, .startingMonth = 7},
         "2026-03-15T00:00:00+01:00",
         nullptr},
        {"a month whose 1st at 01:01:01 lies after the horizon",
         {.startingYear = 2028, .startingMonth = 6},
         "2026-03-15T00:00:00+01:00",
         nullptr,
         "2026-06-01T00:30:00+02:00"},
        {"the same month with the horizon past its 1st at 01:01:01",
         {.startingYear = 2028, .startingMonth = 6},
         "2026-03-15T00:00:00+01:00",
         "2028-06-01T09:00:00+02:00",
         "2026-06-01T02:00:00+02:00"},
        {"no matching day in any month it looks at (day 30, every February)",
         {.days = dayBits({30}), .stride = 12, .startingYear = 2026, .startingMonth = 2},
         "2026-01-15T00:00:00+01:00",
         nullptr},
        {"no day selected", {.days = 0}, "2026-03-15T00:00:00+01:00", nullptr},
        {"only bit 0 of the days, which is no day",
         {.days = 1},
         "2026-03-15T00:00:00+01:00",
         nullptr},
        {"by weekday without an occurrence",
         {.byWeek = true, .dayOfWeek = kTue},
         "2026-03-15T00:00:00+01:00",
         nullptr},
        {"by weekday without a weekday",
         {.byWeek = true, .weekType = kFirst},
         "2026-03-15T00:00:00+01:00",
         nullptr},
        {"a stride of 0", {.stride = 0}, "2026-03-15T00:00:00+01:00", nullptr},
        {"starting month 0", {.startingMonth = 0}, "2026-03-15T00:00:00+01:00", nullptr},
        {"starting month 13", {.startingMonth = 13}, "2026-03-15T00:00:00+01:00", nullptr},
        {"hour 24", {.hour = 24}, "2026-03-15T00:00:00+01:00", nullptr},
        {"minute 60", {.minute = 60}, "2026-03-15T00:00:00+01:00", nullptr},
        {"02:30 on the night the clock skips it",
         {.days = dayBits({29}), .hour = 2, .minute = 30},
         "2026-03-15T00:00:00+01:00",
         "2026-03-29T03:00:00+02:00"},
        {"02:30 on the night the clock shows it twice: the first",
         {.days = dayBits({25}), .hour = 2, .minute = 30},
         "2026-10-15T00:00:00+02:00",
         "2026-10-25T02:30:00+02:00"},
        {"02:30 on that night: not again at the second",
         {.days = dayBits({25}), .hour = 2, .minute = 30},
         "2026-10-25T02:30:05+02:00",
         "2026-11-25T02:30:00+01:00"},
        {"08:00 on the day after the spring change",
         {.days = dayBits({30}), .hour = 8},
         "2026-03-29T08:00:00+02:00",
         "2026-03-30T08:00:00+02:00"},
        {"08:00 on the day after the autumn change",
         {.days = dayBits({26}), .hour = 8},
         "2026-10-25T08:00:00+01:00",
         "2026-10-26T08:00:00+01:00"},
    };
    for (const auto& c : cases)
        expectAnswer(monthly(c.rule)->nextRunAfter(moment(c.asked), moment(c.now)), c.expected,
                     c.what);
}

// The answer is a mask in the layout of "days", so dayBits() can state what is expected. A month
// that doesn't exist gives an empty mask instead of a failure. Fifth and last can name the same
// day: 31 March 2026 is both the fifth Tuesday and the last one.
TEST_F(MonthlyRules, MatchingDaysOfAMonth) {
    const struct {
        const char* what;
        Monthly rule;
        int month;
        int year;
        quint32 expected;
    } cases[] = {
        {"days the month doesn't have never match",
         {.days = dayBits({1, 15, 29, 30, 31})},
         2,
         2027,
         dayBits({1, 15})},
        {"the 29th of February in a leap year",
         {.days = dayBits({29, 30})},
         2,
         2028,
         dayBits({29})},
        // February 2026 starts on a Sunday: its Mondays are 2, 9, 16, 23.
        {"first and last Monday",
         {.byWeek = true, .weekType = kFirst | kLast, .dayOfWeek = kMon},
         2,
         2026,
         dayBits({2, 23})},
        {"no fifth Monday in February",
         {.byWeek = true, .weekType = kFifth, .dayOfWeek = kMon},
         2,
         2026,
         0},
        // March 2026 starts on a Sunday: Sundays 1, 8, 15, 22, 29; Tuesdays 3, 10, 17, 24, 31.
        {"several weekdays and occurrences together",
         {.byWeek = true, .weekType = kFirst | kFifth, .dayOfWeek = kSun | kTue},
         3,
         2026,
         dayBits({1, 29, 3, 31})},
        {"the last is the fifth where there is one",
         {.byWeek = true, .weekType = kLast, .dayOfWeek = kTue},
         3,
         2026,
         dayBits({31})},
        {"no month 13", {.days = dayBits({1})}, 13, 2026, 0},
    };
    for (const auto& c : cases)
        EXPECT_EQ(monthly(c.rule)->matchingDaysInMonth(c.month, c.year), c.expected) << c.what;
}

TEST_F(MonthlyRules, AnswersFromTheStoreAfterAReload) {
    monthly({.days = dayBits({31})});
    // Saving comes before the reset, so that the fetch below has a stored rule to find and the
    // answers come from the stored fields.
    save();
    context->reset();
    auto fetched = context->fetch(QStringLiteral("MonthlySchedule"));
    ASSERT_TRUE(fetched.ok());
    ASSERT_EQ(fetched.value().size(), 1);
    // The cast gives null unless the context built the fetched row as the rule class that the
    // fixture set in the model.
    auto* rule = dynamic_cast<schedules::MonthlySchedule*>(fetched.value().first());
    ASSERT_NE(rule, nullptr);
    // The one-argument question counts the horizon from the real now.
    const QDateTime asked = QDateTime::currentDateTime();
    const std::optional<QDateTime> next = rule->nextRunFromDate(asked);
    // An answer is certain whatever the day of the test: no two months in a row lack a 31st, so
    // the next one is about two months away at most, well inside the two years.
    ASSERT_TRUE(next);
    EXPECT_GT(*next, asked);
    EXPECT_EQ(next->date().day(), 31);
    // 09:00 is never skipped or repeated by this zone's clock changes, so the exact time can be
    // expected on any date.
    EXPECT_EQ(next->time(), QTime(9, 0));
    EXPECT_FALSE(rule->nextRunFromDate(std::nullopt));
}

TEST_F(MonthlyRules, DisplayTexts) {
    test::ScopedLocale english(QLocale(QLocale::English, QLocale::UnitedKingdom));
    // Two days are joined with "and", three or more with commas and a comma before the "and", in
    // ascending order however the case lists them. The hour has no leading zero but the minute
    // has, as in 9:05. Among several weekdays the one nearest the start of the week is shown, so
    // Tuesday wins over Friday. With neither occurrence nor weekday both words are empty, which
    // leaves three spaces.
    const struct {
        Monthly rule;
        const char* text;
    } cases[] = {
        {{.days = dayBits({1, 15}), .hour = 9, .minute = 5, .stride = 3},
         "Every 3 months on days 1 and 15 at 9:05"},
        {{.days = dayBits({28, 1, 15}), .hour = 9, .minute = 5},
         "Every month on days 1, 15, and 28 at 9:05"},
        {{.days = dayBits({2, 4, 6, 8}), .hour = 17, .minute = 30},
         "Every month on days 2, 4, 6, and 8 at 17:30"},
        {{.days = dayBits({31}), .hour = 23, .minute = 0}, "Every month on day 31 at 23:00"},
        {{.days = 0, .hour = 0, .minute = 0}, "Every month on [No Days] at 0:00"},
        {{.byWeek = true, .weekType = kFirst, .dayOfWeek = kMon, .hour = 9, .minute = 5},
         "Every month on the first Monday at 9:05"},
        // One occurrence word and one weekday are shown: the first in the order last, first, ...
        {{.byWeek = true, .weekType = kSecond | kLast, .dayOfWeek = kFri | kTue, .stride = 2},
         "Every 2 months on the last Tuesday at 9:00"},
        {{.byWeek = true, .weekType = kFifth, .dayOfWeek = kSun},
         "Every month on the fifth Sunday at 9:00"},
        {{.byWeek = true}, "Every month on the   at 9:00"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(monthly(c.rule)->stringValue(), QLatin1String(c.text)) << c.text;
}
