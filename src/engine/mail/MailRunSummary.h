#pragma once

#include <QDateTime>
#include <QLocale>
#include <QString>

#include <array>

namespace vorn::engine {

struct RunSummary {
    QDateTime startTime;
    QDateTime endTime;
    std::array<quint32, 3> counts{}; // successes, warnings, errors
    QString liveLog;
};

// The mail's text: start and end, the three counts, then the live log.
QString runSummaryText(const RunSummary& summary, const QLocale& locale = QLocale::system());

// A date with a medium date and a long time in the locale's own forms ("Dec 12, 2026 3:04:05
// PM UTC" in American English).
QString mediumDateLongTime(const QDateTime& when, const QLocale& locale);

} // namespace vorn::engine
