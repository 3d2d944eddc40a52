/*
 * Checks localWallClockTime(), which turns the date and time a local clock shows into a moment.
 * The cases cover ordinary readings, readings that a clock change skips or repeats, invalid input
 * and dates too far away for a moment to hold. Results in the zone table are compared as
 * milliseconds since the epoch, so a different way of writing the same moment makes no difference.
 */
#include "core/util/WallClock.h"

#include "support/ScopedTimeZone.h"

#include <gtest/gtest.h>

#include <limits>

using namespace vorn;

TEST(WallClock, TheMomentALocalClockShowsADateAndTime) {
    // On 2026-03-29 Berlin goes from 02:00 straight to 03:00, so 02:00, 02:59:59 and 03:00 give
    // one and the same moment. Lord Howe moves by half an hour only: 02:15 becomes 02:30.
    const struct {
        const char* zone;
        QDate date;
        QTime time;
        // The offset tells the two showings of a repeated reading apart: Berlin shows 02:30 on
        // 2026-10-25 first at +02:00 and an hour later at +01:00.
        const char* expected; // with its UTC offset
    } cases[] = {
        {"Europe/Berlin", {2026, 3, 10}, {2, 30}, "2026-03-10T02:30:00+01:00"},
        {"Europe/Berlin", {2026, 7, 10}, {23, 59, 59}, "2026-07-10T23:59:59+02:00"},
        // Skipped readings: the first moment after the gap.
        {"Europe/Berlin", {2026, 3, 29}, {2, 0}, "2026-03-29T03:00:00+02:00"},
        {"Europe/Berlin", {2026, 3, 29}, {2, 59, 59}, "2026-03-29T03:00:00+02:00"},
        {"Europe/Berlin", {2026, 3, 29}, {3, 0}, "2026-03-29T03:00:00+02:00"},
        {"America/New_York", {2026, 3, 8}, {2, 30}, "2026-03-08T03:00:00-04:00"},
        {"Australia/Lord_Howe", {2026, 10, 4}, {2, 15}, "2026-10-04T02:30:00+11:00"},
        // Readings shown twice: the earlier showing.
        {"Europe/Berlin", {2026, 10, 25}, {2, 0}, "2026-10-25T02:00:00+02:00"},
        {"Europe/Berlin", {2026, 10, 25}, {2, 30}, "2026-10-25T02:30:00+02:00"},
        {"Europe/Berlin", {2026, 10, 25}, {3, 0}, "2026-10-25T03:00:00+01:00"},
        {"America/New_York", {2026, 11, 1}, {1, 30}, "2026-11-01T01:30:00-04:00"},
        {"Australia/Lord_Howe", {2026, 4, 5}, {1, 45}, "2026-04-05T01:45:00+11:00"},
        {"UTC", {2026, 3, 29}, {2, 30}, "2026-03-29T02:30:00Z"},
    };
    for (const auto& c : cases) {
        // Lasts for one round, so the conversion and the failure message both use the case's zone.
        test::ScopedTimeZone zone(c.zone);
        const QDateTime moment = localWallClockTime(c.date, c.time);
        const QDateTime expected = QDateTime::fromString(QLatin1String(c.expected), Qt::ISODate);
        ASSERT_TRUE(expected.isValid()) << c.expected;
        EXPECT_EQ(moment.toMSecsSinceEpoch(), expected.toMSecsSinceEpoch())
            << c.zone << " " << c.expected << ": got "
            << moment.toOffsetFromUtc(moment.offsetFromUtc()).toString(Qt::ISODate).toStdString();
        EXPECT_EQ(moment.timeSpec(), Qt::LocalTime);
    }
}

TEST(WallClock, NoMomentForAnInvalidDateOrTime) {
    // February 2026 has 28 days and a QTime ends before 24:00, so each call has one invalid part.
    EXPECT_FALSE(localWallClockTime(QDate(2026, 2, 30), QTime(9, 0)).isValid());
    EXPECT_FALSE(localWallClockTime(QDate(2026, 2, 3), QTime(24, 0)).isValid());
}

TEST(WallClock, NoMomentForADateNoClockShows) {
    test::ScopedTimeZone zone("Europe/Berlin");
    const qint64 most = std::numeric_limits<qint64>::max();
    // The first two dates hold the ends of the qint64 millisecond range, about 292 million years
    // from 1970. most / 4 is a count of days, which would overflow once turned into milliseconds.
    // 200,000 years is well inside the range, so those dates must work.
    const struct {
        const char* what;
        QDate date;
        bool hasMoment;
    } cases[] = {
        {"the day of the earliest moment a file's number makes",
         QDateTime::fromMSecsSinceEpoch(std::numeric_limits<qint64>::min(), Qt::UTC).date(), false},
        {"the day of the latest", QDateTime::fromMSecsSinceEpoch(most, Qt::UTC).date(), false},
        {"a day far past what a moment counts to", QDate::fromJulianDay(most / 4), false},
        {"a day 200,000 years ahead", QDate(200000, 6, 1), true},
        {"a day 200,000 years back", QDate(-200000, 6, 1), true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const QDateTime moment = localWallClockTime(c.date, QTime(9, 0));
        EXPECT_EQ(moment.isValid(), c.hasMoment);
        if (c.hasMoment) {
            EXPECT_EQ(moment.date(), c.date);
        }
    }
}
