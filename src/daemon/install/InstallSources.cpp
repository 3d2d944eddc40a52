/*
 * Builds the four paths an install copies from and hands them out only when each one passes the
 * file check, so that a caller never starts with an incomplete set.
 */
#include "daemon/install/InstallSources.h"

#include "core/util/Log.h"
#include "core/util/Paths.h"

#include <QFileInfo>

namespace vorn::daemon {

namespace {
bool isSourceFile(const QString& path) {
    const QFileInfo info(path);
    // isFile() follows links, so a link to a regular file would pass it; the second test turns
    // that link down.
    return info.isFile() && !info.isSymLink();
}
} // namespace

std::optional<InstallSources> locateInstallSources() {
    const QString resources = paths::resourcesFolder() + QLatin1Char('/');
    const InstallSources sources{paths::daemonExecutable(), paths::engineExecutable(),
                                 resources + QLatin1String(kUnitTemplateName),
                                 resources + QLatin1String(kBusPolicyName)};
    const std::pair<const QString*, const char*> checks[] = {
        {&sources.daemon, "Can't find source file to install vornd from"},
        {&sources.engine, "Can't find engine to install"},
        {&sources.unitTemplate, "Can't find systemd unit to install"},
        {&sources.busPolicy, "Can't find bus policy to install"},
    };
    // The first failure ends the search, so one message is logged even when several sources are
    // missing.
    for (const auto& [path, message] : checks) {
        if (isSourceFile(*path)) continue;
        logMessage(QLatin1String(message));
        return std::nullopt;
    }
    return sources;
}

} // namespace vorn::daemon
