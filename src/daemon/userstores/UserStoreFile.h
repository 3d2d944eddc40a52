#pragma once

#include "core/util/Result.h"
#include "core/util/UniqueFd.h"

#include <QString>

#include <sys/stat.h>
#include <sys/types.h>

namespace vorn::daemon {

// Whose file a user's store must be for the daemon, running as root, to read it.
struct UserFileRule {
    uid_t owner = 0;
    // Root's own file is taken too (one the daemon made and could not give away).
    bool rootToo = false;
    // The file has no other name: nothing another file's owner could have linked here.
    bool singleName = false;
};

// A user's store file as the daemon examined it, without reading it: reached through an
// O_PATH|O_NOFOLLOW descriptor, which neither opens a device nor waits on a FIFO, and taken
// only when it is a regular file that fits the rule. The descriptor holds this very file.
struct ExaminedUserFile {
    UniqueFd handle; // O_PATH
    struct stat status {};
};

// Examines the file at `path`. A missing file fails with ENOENT, a link with ELOOP, any other
// kind of file or a path holding a NUL with EINVAL, a file of someone else with EPERM, a file
// with a second name with EMLINK.
Result<ExaminedUserFile> examineUserStoreFile(const QString& path, const UserFileRule& rule);

// The examined file opened for reading: the file held, never what its name leads to now.
Result<UniqueFd> openExaminedFile(const ExaminedUserFile& file, const QString& path);

} // namespace vorn::daemon
