#pragma once

#include "engine/copier/CopyContext.h"

namespace vorn::copier {

// Makes the copy of the file, link or special file `sourceName` of the folder `sourceDir`
// (context.sourcePath is its path, `attributes` its snapshot) as `name` in the folder
// `destinationDir` (context.newPath is the copy's path), never replacing anything there: a
// file gets its data, passed through the cipher unless the mode is None, and its resource
// fork; then every object gets the snapshot's attributes. On failure nothing is left.
Status copyItem(CopyContext& context, int sourceDir, const char* sourceName,
                fs::ItemAttributes& attributes, int destinationDir, const char* name,
                CryptMode cryptMode, Locks locks);

} // namespace vorn::copier
