/*
 * Repeats a store save on the calling thread, which can therefore block for 40 x 250 ms, about 10
 * seconds, on top of the saves themselves.
 */
#include "engine/run/SaveWithRetry.h"

#include "core/store/ObjectContext.h"
#include "core/util/Log.h"

#include <QThread>

namespace vorn::engine {

namespace {
constexpr int kSaveAttempts = 41;
constexpr int kRetryDelayMs = 250;
} // namespace

bool saveWithRetry(store::ObjectContext& context, const QString& locationId) {
    for (int attempt = 1; attempt <= kSaveAttempts; ++attempt) {
        const Status saved = context.save();
        if (saved.ok()) return true;
        // No try follows the last failure, so it skips the log and the sleep.
        if (attempt == kSaveAttempts) break;
        logMessage(
            QStringLiteral("error saving (loc: %1) %2").arg(locationId, saved.error().toString()));
        QThread::msleep(kRetryDelayMs);
    }
    return false;
}

} // namespace vorn::engine
