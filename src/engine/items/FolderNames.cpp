/*
 * Lists a folder by reading raw directory records into a stack buffer and copying the names out
 * before the next read overwrites them.
 */
#include "engine/items/FolderNames.h"

#include <cerrno>
#include <cstddef>
#include <dirent.h>
#include <string_view>
#include <unistd.h>

namespace vorn::engine {

int readFolderNames(int fd, std::vector<std::string>& names) {
    // A held folder's descriptor may have been listed before: the listing starts over.
    if (::lseek(fd, 0, SEEK_SET) < 0) return errno;
    alignas(dirent64) char buffer[32768];
    for (;;) {
        const ssize_t got = ::getdents64(fd, buffer, sizeof buffer);
        if (got < 0) {
            if (errno == EINTR) continue;
            // Names from earlier reads are still in the list, so the caller must check the result
            // before using it.
            return errno;
        }
        if (got == 0) return 0;
        for (std::size_t at = 0; at < std::size_t(got);) {
            const auto* entry = reinterpret_cast<const dirent64*>(buffer + at);
            // Records differ in length, so each one says how far the next is.
            at += entry->d_reclen;
            const std::string_view name(entry->d_name);
            if (name == "." || name == "..") continue;
            names.emplace_back(name);
        }
    }
}

} // namespace vorn::engine
