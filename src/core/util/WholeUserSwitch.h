#pragma once

#include <cstddef>
#include <sys/types.h>

namespace vorn {

// For a child between fork and exec of a process that may be root, or may get back to root
// through its saved user: becomes the user for good. Its groups, then its real, effective and
// saved group and user ids, with no capability left in any set and none to be had again; a
// user that isn't root can't become root afterwards. System calls only, each changing only the
// calling thread, the only one a forked child has. False (errno set) when any step fails: the
// child must then not start its program.
bool becomeUserWholly(uid_t uid, gid_t gid, const gid_t* groups, std::size_t groupCount);

} // namespace vorn
