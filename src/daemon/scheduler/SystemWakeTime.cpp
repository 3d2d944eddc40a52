/*
 * Keeps one RTC alarm in step with the next scheduled run. An update works out the wake time
 * wanted now, compares its text with the cached one, cancels the old alarm when they differ, and
 * sets a new one only when nothing is cached any more. It changes the cache and the file only
 * after rtcwake has succeeded. One mutex is held throughout, the rtcwake calls included, so
 * updates can't interleave.
 */
#include "daemon/scheduler/SystemWakeTime.h"

#include "core/util/AtomicFile.h"
#include "core/util/Log.h"
#include "core/util/ToolRunner.h"
#include "core/util/WholeFile.h"

#include <QFile>

#include <cerrno>
#include <unistd.h>

namespace vorn::daemon {

namespace {

const QString kRtcwake = QStringLiteral("rtcwake");

// A failure to start rtcwake and a non-zero exit read the same in the log.
QString failureOf(const Result<ToolResult>& ran) {
    if (!ran) return ran.error().toString();
    if (ran->crashed) return QStringLiteral("rtcwake was ended by a signal");
    return QStringLiteral("rtcwake exited with status %1: %2")
        .arg(ran->exitCode)
        .arg(QString::fromLocal8Bit(ran->standardError).trimmed());
}

} // namespace

SystemWakeTime::SystemWakeTime(QString wakeTimeFilePath) : path_(std::move(wakeTimeFilePath)) {
    // When the file can't be read nothing is cached, and the first update sets its alarm without
    // cancelling one before it.
    if (Result<QByteArray> text = readWholeFile(path_); text.ok())
        cached_ = QString::fromUtf8(*text);
}

std::optional<QString> SystemWakeTime::cachedWakeTime() const {
    std::lock_guard guard(lock_);
    return cached_;
}

QString SystemWakeTime::wakeTimeText(const QDateTime& wakeTime) {
    return wakeTime.toString(QStringLiteral("MM/dd/yy HH:mm:ss"));
}

Status SystemWakeTime::update(const std::optional<QDateTime>& activityDate, bool wake) {
    std::lock_guard guard(lock_);
    std::optional<QDateTime> wanted;
    // A run at 09:00:30 wants the computer awake at 08:59:30.
    if (wake && activityDate && activityDate->isValid()) wanted = activityDate->addSecs(-60);
    // A moment already past can't be set (the RTC refuses it) and wakes nothing.
    if (wanted && *wanted <= QDateTime::currentDateTime()) wanted.reset();
    const std::optional<QString> wantedText =
        wanted ? std::optional<QString>(wakeTimeText(*wanted)) : std::nullopt;

    // When the cancel fails, cached_ stays set and the block below is skipped, so an alarm still
    // in force is not replaced by another. A file already gone counts as deleted.
    if (cached_ && cached_ != wantedText && cancel(*cached_)) {
        cached_.reset();
        if (::unlink(QFile::encodeName(path_).constData()) != 0 && errno != ENOENT)
            logMessage(QStringLiteral("Couldn't delete %1: %2").arg(path_, qt_error_string(errno)));
    }
    if (wanted && !cached_) {
        if (::geteuid() != 0) {
            logMessage(
                QStringLiteral("Can't set to wake on schedule because not running as root!"));
            return {};
        }
        // The alarm takes seconds since the epoch, which no time zone affects; the text serves the
        // cache, the file and the log.
        return schedule(*wanted, *wantedText);
    }
    return {};
}

bool SystemWakeTime::cancel(const QString& cached) {
    const Result<ToolResult> ran =
        ToolRunner::run(kRtcwake, {QStringLiteral("-m"), QStringLiteral("disable")});
    if (ran && ran->succeeded()) return true;
    // Kept: the next pass cancels again before it sets any other time.
    logMessage(QStringLiteral("Couldn't cancel the wake-up at %1: %2").arg(cached, failureOf(ran)));
    return false;
}

Status SystemWakeTime::schedule(const QDateTime& wakeTime, const QString& text) {
    const Result<ToolResult> ran =
        ToolRunner::run(kRtcwake, {QStringLiteral("-m"), QStringLiteral("no"), QStringLiteral("-t"),
                                   QString::number(wakeTime.toSecsSinceEpoch())});
    // An alarm that rtcwake refuses is logged but answered as success: the status returned speaks
    // only of the file.
    if (!ran || !ran->succeeded()) {
        logMessage(QStringLiteral("Couldn't set the computer to wake at %1: %2")
                       .arg(text, failureOf(ran)));
        return {};
    }
    if (Status written = writeFileAtomically(path_, text.toUtf8()); !written) {
        // Only what the file holds outlives this process: a wake-up it doesn't name could
        // never be cancelled after a restart.
        (void)cancel(text);
        return written;
    }
    cached_ = text;
    logMessage(QStringLiteral("Scheduled computer to wake at: %1").arg(text));
    return {};
}

} // namespace vorn::daemon
