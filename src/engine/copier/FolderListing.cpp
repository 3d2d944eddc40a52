/*
 * Walks a folder's entries for the copier, handing each to a callback and turning the listing's
 * own failures into errors about the reported path.
 */
#include "engine/copier/FolderListing.h"

#include "engine/copier/CopierErrors.h"

#include <cerrno>
#include <dirent.h>
#include <unistd.h>

namespace vorn::copier {

namespace {
const QString kListLoc = QStringLiteral("49E588A3-2A14-4355-9DA4-A1A0AC6E0C82");
} // namespace

Status forEachEntry(int folderFd, std::string_view reportPath,
                    const std::function<Status(const char* name, unsigned char type)>& visit) {
    // A listing of its own, so the caller's descriptor keeps its position and stays open.
    const int listFd = openat(folderFd, ".", kFolderOpenFlags);
    // On success the stream owns listFd, and closedir closes it; on failure it must be closed
    // here.
    DIR* listing = listFd >= 0 ? fdopendir(listFd) : nullptr;
    if (!listing) {
        // Saved first, since close may change errno.
        const int code = errno;
        if (listFd >= 0) close(listFd);
        return copierErrno(code, kListLoc, reportPath);
    }
    Status result;
    for (;;) {
        // readdir answers null both at the end and on failure; only a cleared errno tells them
        // apart.
        errno = 0;
        const dirent* entry = readdir(listing);
        if (!entry) {
            if (errno != 0) result = copierErrno(errno, kListLoc, reportPath);
            break;
        }
        const char* name = entry->d_name;
        if (name[0] == '.' && (name[1] == '\0' || (name[1] == '.' && name[2] == '\0'))) continue;
        // The name lives in the stream's buffer, so a visitor that keeps it must copy it.
        if (Status s = visit(name, entry->d_type); !s) {
            result = s;
            break;
        }
    }
    closedir(listing);
    return result;
}

} // namespace vorn::copier
