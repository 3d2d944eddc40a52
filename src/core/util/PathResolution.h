#pragma once

#include <QString>

namespace vorn {

// Follows symbolic links at the end of a path (up to 128 in a chain) to the final path.
// wasResolved tells whether any link was followed; a link that cannot be followed is logged,
// marks the path resolved and answers it unchanged.
QString resolvePathAliasesAndLinks(const QString& path, bool* wasResolved = nullptr);

} // namespace vorn
