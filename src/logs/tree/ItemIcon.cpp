/*
 * Gives a log item its icon in two steps: a guess from the name at once, then a better one when a
 * lookup on another thread has looked at the places where the file may be. The answer is kept in
 * the item's extras and announced through the log's signal.
 */
#include "logs/reader/LogItem.h"

#include "app/roots/FileTypeIconTheme.h"
#include "app/roots/NamedImages.h"
#include "core/model/Root.h"
#include "core/model/RunScript.h"
#include "core/util/PathComponents.h"
#include "logs/reader/RunLogReading.h"
#include "logs/tree/FileIconLookup.h"

namespace vorn::logs {

namespace {

// Where the item may still be: below each leaf root's last seen place, and below the folder
// above it.
QStringList placesOf(const LogItem& item) {
    QStringList places;
    const auto* script = dynamic_cast<const model::RunScript*>(item.runLog()->parentScript());
    if (!script) return places;
    const QString subpath = item.subpath().value_or(QString());
    for (const model::Root* top : script->rootsArray()) {
        for (const model::Root* root : top->leafRoots()) {
            const QString seen = root->lastSeenFSPath();
            if (seen.isEmpty()) continue;
            places << appendingPathComponent(seen, subpath);
            // "/home/data" gives "/home"; "/data" has nothing before its last slash, so the empty
            // result stands for the root folder.
            const QString above = seen.section(QLatin1Char('/'), 0, -2);
            places << appendingPathComponent(above.isEmpty() ? QStringLiteral("/") : above,
                                             subpath);
        }
    }
    return places;
}

} // namespace

QIcon LogItem::icon() {
    NodeExtras& mine = extras();
    if (!mine.cachedIcon.isNull()) return mine.cachedIcon;
    RunLogReading* log = runLog();
    if (!mine.iconLookedUp && log) {
        // Set before the answer comes, so that calls made while it is pending, or after an empty
        // one, do not queue the lookup again.
        mine.iconLookedUp = true;
        FileIconLookup::lookUp(placesOf(*this), log, [this, log](const QStringList& names) {
            if (names.isEmpty()) return;
            extras().cachedIcon = app::fileTypeIcon(names);
            emit log->itemIconChanged(this);
        });
    }
    const QIcon byName = app::fileTypeIcon(iconNamesForFileName(name().toString()));
    return byName.isNull() ? app::namedIcon(QStringLiteral("Unknown64")) : byName;
}

} // namespace vorn::logs
