#pragma once

#include "core/util/Result.h"

#include <QString>

namespace vorn::app {

// Puts the finished store at newPath in place of the store at storePath, keeping the old file
// under keptPath (an older file of that name is replaced). The old file is first linked (or,
// where the file system has no links, copied) to keptPath, and only then does the new one
// take storePath by a rename over it, so a failure at any point leaves a whole store at
// storePath. The new file takes the old one's permissions. Failures come as the file-manager
// error (5817) with the path and errno in the user info.
Status replaceStoreKeepingOld(const QString& storePath, const QString& newPath,
                              const QString& keptPath);

} // namespace vorn::app
