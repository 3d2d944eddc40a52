/*
 * Checks the lines of the readable live log: the timestamp, the header naming action and item, and
 * the event lines with their severity.
 */
#include "engine/runlog/LiveLogText.h"

#include "core/codes/EventCodes.h"

#include <gtest/gtest.h>

using namespace vorn;
using namespace vorn::engine;

namespace {
// The 45 milliseconds show that the fraction is padded to three digits, as .045 and not .45.
const QDateTime kWhen(QDate(2024, 1, 10), QTime(9, 5, 7, 45), Qt::LocalTime);
}

TEST(LiveLogText, TimesEndInMilliseconds) {
    EXPECT_EQ(liveLogTimestamp(kWhen), QStringLiteral("2024-01-10 09:05:07.045"));
}

TEST(LiveLogText, HeaderLinesNameTheActionAndTheItem) {
    EXPECT_EQ(logStringForSubpath(QStringLiteral("a/b"), 97, kWhen),
              QStringLiteral("[2024-01-10 09:05:07.045] Performing 'Copy' on 'a/b'\n"));
    // Without a subpath the line is a global message, and the action code leaves no trace in it.
    EXPECT_EQ(logStringForSubpath(std::nullopt, 5, kWhen),
              QStringLiteral("[2024-01-10 09:05:07.045] Global message:\n"));
}

TEST(LiveLogText, OnlyErrorsShowTheirArchivedError) {
    EXPECT_EQ(logStringForEventCode(event::kCopyAttributes, {}, kWhen),
              QStringLiteral("[2024-01-10 09:05:07.045]   Warning: Copy attributes\n"));
    // These bytes can't be unarchived, so the line falls back to the event's own text without any
    // detail.
    const QVariantMap broken{{QStringLiteral("Error"), QByteArray("not an archive")}};
    EXPECT_EQ(logStringForEventCode(event::kCopyFailed, broken, kWhen),
              QStringLiteral("[2024-01-10 09:05:07.045]   Error: Copy failed\n"));
}
