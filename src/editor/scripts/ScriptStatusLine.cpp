/*
 * Maps the script's queue status to a fixed text and falls back to the last-run date when the
 * queue has nothing to report.
 */
#include "editor/scripts/ScriptStatusLine.h"

#include "app/base/ScriptQueue.h"
#include "core/model/Script.h"
#include "core/util/LocalizedString.h"

#include <QLocale>

namespace vorn::editor {

QString secondRowForScript(const model::Script& script, const app::ScriptQueue& queue) {
    const QString newline = QStringLiteral("\n");
    switch (queue.scriptStatus(script.uuid())) {
    case app::kPreviewQueued:
    case app::kRunQueued:
        return newline + localizedString("Queued");
    case app::kRunning:
        return newline + localizedString("Running");
    case app::kPreviewing:
        return newline + localizedString("Scanning");
    case app::kPreviewShown:
        return newline + localizedString("Preview ready");
    // Any other status, kNotQueued among them, goes on to the last-run text below.
    default:
        break;
    }
    const std::optional<QDateTime> lastRun = script.lastRun();
    if (!lastRun) return newline + localizedString("Last Run: Never");
    // Only the date is shown, in the default locale's short format; the time of day is left out.
    return newline +
           localizedObjectFormat("Last Run: %@",
                                 {QLocale().toString(lastRun->date(), QLocale::ShortFormat)});
}

} // namespace vorn::editor
