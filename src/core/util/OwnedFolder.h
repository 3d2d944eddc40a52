#pragma once

#include "core/util/Result.h"
#include "core/util/UniqueFd.h"

#include <QString>

#include <optional>
#include <sys/types.h>

namespace vorn {

// Opens a folder to create or open files in it relative to the descriptor, so the folder can't
// be swapped for another between the check and the use. The last part of the path is never
// followed as a link, and when `owner` is given the folder must belong to that user: a process
// running as root for a user then works only in a folder of that user, never in one a link or a
// swap leads it to. Failures carry errorLoc (ELOOP or ENOTDIR for a link or a file, EPERM for
// another owner).
Result<UniqueFd> openOwnedFolder(const QString& path, std::optional<uid_t> owner,
                                 const QString& errorLoc);

} // namespace vorn
