#pragma once

#include "core/util/Result.h"
#include "core/util/UniqueFd.h"

#include <string>
#include <string_view>

namespace vorn::engine {

// Opens `relative` (components joined by "/"; empty: the folder itself) under the folder open
// as `baseFd`, never leaving it and never following a symbolic link on the way or at the end:
// the engine runs as root in folders that users can write. openat2 does it in one call; where
// the kernel refuses it, a walk one component at a time does the same. ".." is refused.
Result<UniqueFd> openBeneath(int baseFd, std::string_view relative, int flags);

// A path that names exactly the object open as `fd` (through the process's descriptor table),
// for calls that only take paths; with a name, that name inside the folder open as `fd`.
std::string descriptorPath(int fd);
std::string descriptorPath(int fd, std::string_view name);

// The folder part and the last component of a relative path ("" and the path at the top).
std::string_view parentOfRelative(std::string_view relative);
std::string_view lastComponent(std::string_view relative);
// "a/b" joined with "c"; an empty base gives the name alone.
std::string joinRelative(std::string_view base, std::string_view name);
// The same, into memory the caller keeps (a scan joins one per object).
void joinRelative(std::string_view base, std::string_view name, std::string& joined);

// For tests: behave as a kernel without openat2.
void setOpenat2Refused(bool refused);

} // namespace vorn::engine
