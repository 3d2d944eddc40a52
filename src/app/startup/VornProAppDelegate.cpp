/*
 * Places the Pro store's file in the user's application support folder, with
 * paths::userSupportFolder() as the fallback when that is empty.
 */
#include "app/startup/VornProAppDelegate.h"

#include "core/util/Paths.h"

namespace vorn::app {

QString VornProAppDelegate::storePath() const {
    const QString folder = paths::applicationSupportDir(paths::FolderDomain::User);
    return (folder.isEmpty() ? paths::userSupportFolder() : folder) + QLatin1Char('/') +
           QLatin1String(paths::kStoreFileName);
}

} // namespace vorn::app
