/*
 * Repeats a save on the calling thread until it succeeds or the tries run out, logging each
 * failure with the error's user info.
 */
#include "app/startup/SaveRetries.h"

#include "core/util/Log.h"

#include <QStringList>
#include <QThread>

namespace vorn::app {

QString errorUserInfoText(const Error& error) {
    QStringList entries;
    for (auto it = error.userInfo().cbegin(); it != error.userInfo().cend(); ++it)
        entries << QStringLiteral("%1 = %2").arg(it.key(), it.value().toString());
    return QStringLiteral("{%1}").arg(entries.join(QStringLiteral("; ")));
}

Status saveRetrying(int retries, std::chrono::milliseconds pause,
                    const std::function<Status()>& save) {
    // With retries = 2 the save runs with 2, 1 and 0 remaining, three times in all; zero or less
    // still gives one try.
    for (int remaining = retries;; --remaining) {
        Status saved = save();
        if (saved.ok()) return saved;
        logMessage(QStringLiteral("Error while saving (%1 retries remain): %2, %3")
                       .arg(remaining)
                       .arg(saved.error().toString(), errorUserInfoText(saved.error())));
        QThread::msleep(static_cast<unsigned long>(pause.count()));
        if (remaining <= 0) return saved;
    }
}

} // namespace vorn::app
