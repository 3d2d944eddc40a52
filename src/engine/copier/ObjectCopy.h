#pragma once

#include "core/util/UniqueFd.h"
#include "engine/copier/CopyContext.h"
#include "engine/copier/CopyDestination.h"

#include <string_view>

namespace vorn::copier {

// Makes the copy of the file, link or special file `sourceName` of the folder `sourceDir`
// (context.sourcePath is its path, `attributes` its snapshot) as `name` in the folder
// `destinationDir` (context.newPath is the copy's path), never replacing anything there: a
// file gets its data, passed through the cipher unless the mode is None, and its resource
// fork; then every object gets the snapshot's attributes. On failure nothing is left.
Status copyItem(CopyContext& context, int sourceDir, const char* sourceName,
                fs::ItemAttributes& attributes, int destinationDir, const char* name,
                CryptMode cryptMode, Locks locks);

// Makes the copy of the regular file `sourceName` of the folder `sourceDir` in `destination`
// without a name (O_TMPFILE), whole with its data, resource fork and attributes but its locks,
// so that it appears under a name only by being linked in whole. Answers no descriptor where
// the file system doesn't make files without a name; nothing is left behind on failure.
Result<UniqueFd> copyFileUnnamed(CopyContext& context, int sourceDir, const char* sourceName,
                                 fs::ItemAttributes& attributes, CopyDestination& destination,
                                 CryptMode cryptMode);

// The same two for a regular file the caller has open as `source`, `size` bytes long now.
Status copyOpenFile(CopyContext& context, int source, uint64_t size, fs::ItemAttributes& attributes,
                    int destinationDir, const char* name, CryptMode cryptMode, Locks locks);
Result<UniqueFd> copyOpenFileUnnamed(CopyContext& context, int source, uint64_t size,
                                     fs::ItemAttributes& attributes, CopyDestination& destination,
                                     CryptMode cryptMode);
// The second in its two steps: the file without a name made (none where the file system refuses
// such files: the refusal is noted) for the copy that is to be `name` in `destination` (which
// only an error tells), then filled through `copy`.
Result<UniqueFd> makeUnnamedFile(const fs::ItemAttributes& attributes, CopyDestination& destination,
                                 std::string_view name);
Status fillUnnamedFile(CopyContext& context, int source, uint64_t size,
                       fs::ItemAttributes& attributes, CopyDestination& destination, int copy,
                       CryptMode cryptMode);

} // namespace vorn::copier
