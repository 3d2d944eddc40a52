#pragma once

#include "core/model/ModelFixture.h"
#include "daemon/schedules/ScheduleClasses.h"

#include "support/ScopedTimeZone.h"

#include <QDateTime>

namespace vorn::test {

// A script store whose model carries the date, monthly and delay rule classes, in a zone with
// daylight-saving changes: in 2026 its clocks go from 02:00 to 03:00 on 29 March and from 03:00
// back to 02:00 on 25 October.
class ScheduleRulesFixture : public ModelFixture {
protected:
    void SetUp() override {
        schedules::setScheduleRuleClasses(model);
        open();
    }

    // A moment written with its UTC offset ("2026-03-11T10:00:00+01:00"), as a local date.
    static QDateTime moment(const char* isoWithOffset) {
        const QDateTime parsed = QDateTime::fromString(QLatin1String(isoWithOffset), Qt::ISODate);
        EXPECT_TRUE(parsed.isValid()) << isoWithOffset;
        return parsed.toLocalTime();
    }

    // Compares an answer with an expected moment (none for nullptr), naming the case.
    static void expectAnswer(const std::optional<QDateTime>& answer, const char* expected,
                             const char* what) {
        if (!expected) {
            EXPECT_FALSE(answer) << what << ": got "
                                 << answer->toOffsetFromUtc(answer->offsetFromUtc())
                                        .toString(Qt::ISODate)
                                        .toStdString();
            return;
        }
        ASSERT_TRUE(answer) << what;
        EXPECT_EQ(answer->toMSecsSinceEpoch(), moment(expected).toMSecsSinceEpoch())
            << what << ": got "
            << answer->toOffsetFromUtc(answer->offsetFromUtc()).toString(Qt::ISODate).toStdString();
        EXPECT_EQ(answer->timeSpec(), Qt::LocalTime) << what;
    }

    ScopedTimeZone zone{"Europe/Berlin"};
};

} // namespace vorn::test
