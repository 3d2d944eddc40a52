#pragma once

#include "core/fs/FinderInfo.h"

#include <string_view>

namespace vorn::fs {

// Whether a folder is a package: shown and copied as one document. Library and project folders
// of a few applications are never packages (they are synchronised item by item); otherwise a
// folder is one when its Finder information has the bundle bit or its extension is that of a
// known package kind.
bool isPackageFolder(std::string_view name, const FinderInfo& finderInfo);

// The extension of a name: what follows its last dot, unless that dot begins the name.
std::string_view nameExtension(std::string_view name);

} // namespace vorn::fs
