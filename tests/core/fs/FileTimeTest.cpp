#include "core/fs/FileTime.h"

#include <gtest/gtest.h>

using namespace vorn::fs;

TEST(FileTime, CatalogFormCountsFrom1904InUnitsOf65535) {
    // 1970-01-01 00:00:00.5 is 2082844800 s after 1904; half a second is 32767 units (truncated).
    const UTCDateTime d = FileTime{0, 500'000'000}.toUTCDateTime();
    EXPECT_EQ(d.wholeSeconds(), 2082844800u);
    EXPECT_EQ(d.fraction, 32767);
    const int64_t firstHighSecond = (int64_t(1) << 32) - kSecondsFrom1904To1970;
    EXPECT_EQ((FileTime{firstHighSecond - 1, 0}.toUTCDateTime().highSeconds), 0);
    EXPECT_EQ((FileTime{firstHighSecond, 0}.toUTCDateTime().highSeconds), 1);
    EXPECT_EQ((FileTime{firstHighSecond, 0}.toUTCDateTime().lowSeconds), 0u);
}

TEST(FileTime, ZeroAndOutOfRangeTimes) {
    EXPECT_TRUE(FileTime{}.toUTCDateTime().isZero());
    EXPECT_TRUE((FileTime{-kSecondsFrom1904To1970 - 1, 0}.toUTCDateTime().isZero()));
    EXPECT_TRUE(FileTime::fromUTCDateTime(UTCDateTime{}).isZero());
    EXPECT_FALSE(FileTime{}.toDateTime().isValid());
    EXPECT_EQ((FileTime{int64_t(1) << 50, 0}.toUTCDateTime().highSeconds), 0xFFFF);
}

// A copy's time goes through the catalog form only when it was set from a date; a time read
// back from such a copy must give the same catalog date, or copies would differ forever.
TEST(FileTime, CatalogDatesSurviveARoundTripThroughNanoseconds) {
    for (uint32_t fraction : {0u, 1u, 2u, 32767u, 32768u, 65533u, 65534u}) {
        const UTCDateTime d{0, 3'700'000'000u, uint16_t(fraction)};
        const FileTime t = FileTime::fromUTCDateTime(d);
        EXPECT_LT(t.nanoseconds, 1'000'000'000u);
        EXPECT_EQ(t.toUTCDateTime(), d) << fraction;
    }
}

TEST(FileTime, DatesConvertToTheMillisecond) {
    const QDateTime date = QDateTime::fromMSecsSinceEpoch(1'700'000'000'123, Qt::UTC);
    const FileTime t = FileTime::fromDateTime(date);
    EXPECT_EQ(t.seconds, 1'700'000'000);
    EXPECT_EQ(t.nanoseconds, 123'000'000u);
    EXPECT_EQ(t.toDateTime(), date);
    const FileTime before1970 =
        FileTime::fromDateTime(QDateTime::fromMSecsSinceEpoch(-1500, Qt::UTC));
    EXPECT_EQ(before1970.seconds, -2);
    EXPECT_EQ(before1970.nanoseconds, 500'000'000u);
}

// The date is the catalog form's: its fraction rounded to the millisecond, which can carry into
// the next second. Decisions compare the same instant without making the date.
TEST(FileTime, DatesAreTheCatalogFormsToTheNearestMillisecond) {
    const QDateTime epoch1904(QDate(1904, 1, 1), QTime(0, 0), Qt::UTC);
    const FileTime times[] = {
        {1'700'000'000, 0},
        {1'700'000'000, 499'999},
        {1'700'000'000, 500'000},
        {1'700'000'000, 999'999'999}, // fraction 65534: 999.98 ms, rounded into the next second
        {-1, 999'000'000},
        {-kSecondsFrom1904To1970, 0}, // the catalog's first second with no fraction: no date
        {-kSecondsFrom1904To1970, 20'000},
        {0, 1},
        {int64_t(1) << 50, 0}, // past the catalog's range: its largest date
        {-1, 999'999'999},     // before 1970, rounded into 1970's first second
        {-kSecondsFrom1904To1970, 999'999'999},
        {-2'000'000'000, 21'499'962},  // fraction 1409: 21.49996 ms, the nearest below half
        {1'700'000'000, 178'500'039},  // fraction 11698: 178.50004 ms, the nearest above half
        {(int64_t(1) << 48) - 1 - kSecondsFrom1904To1970, 999'999'999}, // the last catalog second
    };
    for (const FileTime& t : times) {
        const UTCDateTime d = t.toUTCDateTime();
        const QDateTime expected =
            d.isZero() ? QDateTime()
                       : epoch1904.addSecs(qint64(d.wholeSeconds()))
                             .addMSecs(qRound64(double(d.fraction) * 1000.0 / 65535.0));
        SCOPED_TRACE(std::to_string(t.seconds) + "." + std::to_string(t.nanoseconds));
        EXPECT_EQ(t.toDateTime(), expected);
        EXPECT_EQ(t.toDateTime().timeSpec(), expected.isValid() ? Qt::UTC : Qt::LocalTime);
        EXPECT_TRUE(t.toComparedDate() == vorn::ComparedDate(expected));
    }
}

TEST(FileTime, CreationDateBytesAreBigEndian) {
    const UTCDateTime d{0x0102, 0x03040506, 0x0708};
    const auto bytes = d.toBytes();
    EXPECT_EQ(QByteArray(bytes.data(), int(bytes.size())), QByteArray::fromHex("0102030405060708"));
    EXPECT_EQ(UTCDateTime::fromBytes(std::string_view(bytes.data(), bytes.size())), d);
    EXPECT_FALSE(UTCDateTime::fromBytes("short"));
}
