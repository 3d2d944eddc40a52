#pragma once

#include <QDateTime>

#include <gtest/gtest.h>

#include <optional>

namespace vorn::test {

// A moment written with its UTC offset ("2026-03-11T10:00:00+01:00"), so that it names one
// instant whatever the zone; as a local date.
inline QDateTime moment(const char* isoWithOffset) {
    const QDateTime parsed = QDateTime::fromString(QLatin1String(isoWithOffset), Qt::ISODate);
    EXPECT_TRUE(parsed.isValid()) << isoWithOffset;
    return parsed.toLocalTime();
}

inline std::string withOffset(const QDateTime& date) {
    return date.toOffsetFromUtc(date.offsetFromUtc()).toString(Qt::ISODate).toStdString();
}

// Compares a schedule's answer with the expected moment (none for nullptr), naming the case.
// Answers are local dates.
inline void expectAnswer(const std::optional<QDateTime>& answer, const char* expected,
                         const char* what) {
    if (!expected) {
        EXPECT_FALSE(answer) << what << ": got " << withOffset(*answer);
        return;
    }
    ASSERT_TRUE(answer) << what;
    EXPECT_EQ(answer->toMSecsSinceEpoch(), moment(expected).toMSecsSinceEpoch())
        << what << ": got " << withOffset(*answer);
    EXPECT_EQ(answer->timeSpec(), Qt::LocalTime) << what;
}

} // namespace vorn::test
