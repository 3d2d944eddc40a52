#pragma once

#include <sys/types.h>

namespace vorn::copier {

// Puts a finished copy of kind `kind` (the file-type bits), `name` in the folder open as
// `folder`, on the disk before the object it replaces goes, so that a crash can't leave neither:
// a file by itself, a folder of many files with its whole file system; a link or a special file
// holds no data. False, with errno, when that can't be made sure of.
bool flushCopy(int folder, const char* name, mode_t kind);

} // namespace vorn::copier
