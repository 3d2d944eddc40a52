#pragma once

#include "core/util/Result.h"

#include <QDateTime>
#include <QString>

#include <optional>

namespace vorn::engine {

// The name of a run's archive subfolder by the script's archive mode, from the local date and
// time `now`: 0 "yyyy-MM-dd HH.mm.ss" (a folder per run), 1 "yyyy-MM-dd" (per day), 2 the
// "yyyy-MM-dd" of the most recent Sunday, today on a Sunday (per week), 3 "yyyy-MM" (per month);
// 4 none: the archive root itself is the archive folder. Any other mode comes from a damaged
// store and fails, so the run reports it instead of ending.
Result<std::optional<QString>> archiveFolderName(int archiveMode, const QDateTime& now);

} // namespace vorn::engine
