#pragma once

#include "core/util/Result.h"

#include <QString>

namespace vorn::daemon {

// Deletes the folder at `path` with everything in it, as root in a tree that users can write
// to: every folder is entered through a descriptor of its parent without following a link, so
// a folder swapped for a link halfway through can't lead the deletion anywhere else; links are
// deleted, never followed. A missing path is no error; a non-folder at the path is deleted.
Status removeTree(const QString& path);

} // namespace vorn::daemon
