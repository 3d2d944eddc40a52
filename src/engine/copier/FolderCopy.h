#pragma once

#include "engine/copier/CopyContext.h"

namespace vorn::copier {

// Whether the folder open as `destinationDir` is the source folder or lies inside it: the
// folder and its ancestors are compared with the source up to the root.
Result<bool> liesInside(int destinationDir, const fs::ItemAttributes& sourceFolder);

// Copies the folder at context.sourcePath (snapshot `attributes`) as `name` in the folder open
// as `destinationDir` (context.newPath is the copy's path). Each folder's own items are made
// first, then its subfolders are filled in turn, each given its attributes once it is full;
// subfolders at options.maxLevels are made but left empty. The top folder's locking flags are
// left for later. On failure the copy is left for the caller to delete.
Status copyFolder(CopyContext& context, fs::ItemAttributes& attributes, int destinationDir,
                  const char* name);

} // namespace vorn::copier
