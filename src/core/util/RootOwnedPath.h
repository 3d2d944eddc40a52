#pragma once

#include "core/util/Result.h"

#include <QString>

#include <sys/types.h>

namespace vorn {

// Whether the file at `path` sits in a root-owned install place: the file and every folder from
// "/" down to it belong to root and no one else may write them, walked without following links.
// A root-owned folder with the sticky bit (such as /tmp) counts as safe for the root-owned entry
// in it, which no other user can rename or remove. Only such a file may be made set-uid root, and
// only from such a place does root start a program. When `identity` is given, the file reached
// must also be that file (device and inode of an open descriptor), so a path swapped after it was
// read is not mistaken for it. Failures name the first part that isn't safe.
struct FileIdentity {
    dev_t device = 0;
    ino_t inode = 0;
};
Status requireRootOwnedInstallPath(const QString& path, const FileIdentity* identity = nullptr);

} // namespace vorn
