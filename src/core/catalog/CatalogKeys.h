#pragma once

namespace vorn::catalogKeys {

// A catalog node's class and the keys of its date and children in the keyed archive.
inline constexpr const char* kClassName = "CatalogNode";
inline constexpr const char* kModDateKey = "CN_ModDate";
inline constexpr const char* kChildrenKey = "CN_Children";

} // namespace vorn::catalogKeys
