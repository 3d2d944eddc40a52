#pragma once

#include "core/util/Result.h"
#include "engine/items/CopyFacts.h"
#include "engine/items/FolderDescendants.h"

#include <optional>

namespace vorn {
class CatalogNode;
}

namespace vorn::engine {

// Whether a folder's copy holds something at any depth that the catalog's node of the folder
// doesn't remember (no node, or one without a date), or, with `changedBeyond` (a tolerance in
// seconds), a file or package whose date is later than remembered by more than that. A package
// is one object; a ".DS_Store" never counts. Walks the real folder unless `walk` is given; a
// walk that fails is its error, for the caller to count as holding something.
Result<bool> holdsUnknownDescendant(const CatalogNode& folderNode, const CopyFacts& folder,
                                    std::optional<quint64> changedBeyond,
                                    const DescendantWalker& walk = {});

} // namespace vorn::engine
