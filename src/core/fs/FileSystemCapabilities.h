#pragma once

#include "core/fs/AttributeSwitches.h"

#include <cstdint>
#include <optional>
#include <string>
#include <sys/types.h>

namespace vorn::fs {

// What a file system can hold of an object's attributes. FAT and exFAT volumes, many FUSE file
// systems and network shares that map every owner to one keep no owners, no modes, no extended
// attributes and coarse dates: what a root's file system can't hold is neither written there
// (a copy stands without it) nor compared with it (which would find every copy changed again).
struct FileSystemCapabilities {
    bool owners = true;        // any owner and group can be given
    bool modes = true;         // any permission bits can be given, and show as given
    bool xattrs = true;        // user extended attributes
    bool acls = true;          // access control lists
    bool creationDates = true; // a creation date can be given (Linux keeps it in an attribute)
    // The step modification dates are kept in: 1 ns where they are kept as given, 2 s on FAT.
    std::int64_t dateStepNs = 1;
    // A name is taken by a rename only while it is free (RENAME_NOREPLACE); elsewhere a copy
    // takes its name the slower way that claims it first.
    bool renamesWithoutReplacing = true;

    // The capabilities of the file system holding the open folder `folderFd`: from its type
    // where that tells (ext4, xfs, btrfs, FAT, exFAT), else by trying each on a file made in the
    // folder under `probeName`, renamed to `movedName` and removed. A folder that can't take the
    // file (read only, no right to write) is taken to hold everything, as was assumed before
    // anything was learned: nothing is written there. A root learns them once, when it opens.
    static FileSystemCapabilities of(int folderFd, const std::string& probeName,
                                     const std::string& movedName);
    // The same from the type alone (statfs's f_type); none for a type that doesn't tell.
    static std::optional<FileSystemCapabilities> ofType(std::uint32_t fileSystemType);
    // Tries each on the regular file open as `fd`, which the caller has just made, and that
    // nobody else uses: its mode, owner, attributes and dates are changed. Renames are not tried.
    static FileSystemCapabilities probe(int fd);

    // What both hold: what two roots' copies of an item can be compared in.
    FileSystemCapabilities sharedWith(const FileSystemCapabilities& other) const;
    // `switches` with what this can't hold turned off, for writing onto and reading from it.
    AttributeSwitches narrowed(AttributeSwitches switches) const;
    // Whole seconds two modification dates may differ by and still be one date kept here.
    std::uint64_t dateSlopSeconds() const;
    // Whether `a` and `b` (seconds, nanoseconds) are one date kept in this step.
    bool sameDate(std::int64_t aSeconds, std::int64_t aNanoseconds, std::int64_t bSeconds,
                  std::int64_t bNanoseconds) const;

    bool operator==(const FileSystemCapabilities&) const = default;
};

} // namespace vorn::fs
