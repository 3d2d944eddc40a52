#pragma once

#include "core/util/Result.h"

#include <QDateTime>
#include <QString>

#include <mutex>
#include <optional>

namespace vorn::daemon {

// Wakes the computer from sleep one minute before the next scheduled run, through the RTC
// alarm that rtcwake sets ("-m no": set it, don't sleep) or clears ("-m disable"). The wake
// time last set is cached and kept in the file "waketime.string", so that a restarted daemon
// still cancels a wake-up it no longer wants. Both follow what rtcwake really did: a call that
// fails (no RTC, as on many virtual machines) leaves them as they were and the next update
// tries again.
class SystemWakeTime {
public:
    // Reads the cached text from the file, if any.
    explicit SystemWakeTime(QString wakeTimeFilePath);

    // Sets, moves or cancels the wake-up for a run at `activityDate` (nothing when `wake` is
    // off, there is no date, or the run is less than a minute away). rtcwake is called only
    // when the wake time's text changes. Answers the failure to keep a wake-up just set in the
    // file: it is then taken back again, since a restarted daemon could never cancel it, and
    // nothing is cached, so the next update tries again.
    Status update(const std::optional<QDateTime>& activityDate, bool wake);

    std::optional<QString> cachedWakeTime() const;
    const QString& filePath() const { return path_; }

    // The wake time's text: "%m/%d/%y %H:%M:%S" in the date's own time zone.
    static QString wakeTimeText(const QDateTime& wakeTime);

private:
    bool cancel(const QString& cached);
    Status schedule(const QDateTime& wakeTime, const QString& text);

    mutable std::mutex lock_;
    QString path_;
    std::optional<QString> cached_;
};

} // namespace vorn::daemon
