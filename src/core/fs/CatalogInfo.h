#pragma once

#include "core/fs/FileTime.h"
#include "core/fs/FinderInfo.h"

#include <cstdint>

namespace vorn::fs {

// The catalog information of an object as Linux keeps it: the dates from statx (the creation
// date from the "user.org.vorn.crtime" attribute when there is one, else the birth time), the
// Finder information from its attribute, and the fork sizes (the resource fork is the
// "user.com.apple.ResourceFork" attribute).
struct CatalogInfo {
    FileTime createDate;       // zero when the file system keeps none
    FileTime contentModDate;   // mtime
    FileTime attributeModDate; // ctime: the kernel sets it, so it is captured only
    FileTime accessDate;       // atime: written, but never compared (every read moves it)
    FileTime backupDate;       // Linux keeps none: zero
    FinderInfo finderInfo;
    uint64_t dataLogicalSize = 0;
    uint64_t dataPhysicalSize = 0;
    uint64_t rsrcLogicalSize = 0;
    uint64_t rsrcPhysicalSize = 0;
};

// The file flags (FS_IOC_GETFLAGS) that travel with an item: append-only, no-dump and
// immutable (chattr's a, d and i), the ones statx reports. Immutable is the locked flag.
inline constexpr uint32_t kImmutableFlag = 0x00000010; // FS_IMMUTABLE_FL
inline constexpr uint32_t kAppendFlag = 0x00000020;    // FS_APPEND_FL
inline constexpr uint32_t kNoDumpFlag = 0x00000040;    // FS_NODUMP_FL
inline constexpr uint32_t kCarriedFileFlags = kImmutableFlag | kAppendFlag | kNoDumpFlag;
// Flags that forbid changing an object, so they are cleared first and set last.
inline constexpr uint32_t kLockingFileFlags = kImmutableFlag | kAppendFlag;

} // namespace vorn::fs
