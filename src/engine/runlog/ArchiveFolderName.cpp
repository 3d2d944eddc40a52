/*
 * Turns an archive mode and a moment into a folder name; an empty optional in a successful result
 * means no subfolder, which callers must tell apart from the error.
 */
#include "engine/runlog/ArchiveFolderName.h"

namespace vorn::engine {

Result<std::optional<QString>> archiveFolderName(int archiveMode, const QDateTime& now) {
    const QDateTime local = now.toLocalTime();
    switch (archiveMode) {
    case 0:
        return std::optional<QString>(local.toString(QStringLiteral("yyyy-MM-dd HH.mm.ss")));
    case 1:
        return std::optional<QString>(local.toString(QStringLiteral("yyyy-MM-dd")));
    case 2: {
        // A Wednesday is 3, so the name is the date three days earlier; addDays carries that
        // across the end of a month or year.
        const int daysSinceSunday = local.date().dayOfWeek() % 7; // Monday 1 ... Sunday 7 -> 0
        return std::optional<QString>(
            local.date().addDays(-daysSinceSunday).toString(QStringLiteral("yyyy-MM-dd")));
    }
    case 3:
        return std::optional<QString>(local.toString(QStringLiteral("yyyy-MM")));
    case 4:
        return std::optional<QString>();
    default:
        return Error::vorn(6, QStringLiteral("3D0B9336-073C-474D-899D-C1CEB91E2445"),
                           QStringLiteral("Unknown archiving mode"))
            .with(QStringLiteral("archiveMode"), archiveMode);
    }
}

} // namespace vorn::engine
