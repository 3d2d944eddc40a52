#include "engine/run/DesktopNotices.h"

#include "core/util/Paths.h"
#include "core/util/ToolRunner.h"

namespace vorn::engine {

void notifyWithTitle(const QString& title, const QString& description, bool sticky) {
    QStringList arguments = {QStringLiteral("--app-name=Vorn"),
                             QStringLiteral("--icon=%1/VornPro.png").arg(paths::resourcesFolder())};
    // A sticky notice stays until the user dismisses it.
    if (sticky) arguments << QStringLiteral("--urgency=critical");
    arguments << title << description;
    ToolOptions options;
    options.timeoutMs = 10'000;
    [[maybe_unused]] auto ignored =
        ToolRunner::run(QStringLiteral("notify-send"), arguments, options);
}

} // namespace vorn::engine
