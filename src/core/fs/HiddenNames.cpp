/*
 * Answers whether an item is on its folder's hide list while reading as little as it can. The path
 * is split into folder and name, one lstat examines the list file, and its text is loaded again
 * only when the folder or the file's identity, size or date differs from the thread's cached copy.
 * That text is then searched line by line for the exact name. A list that is missing, too large or
 * not a regular file hides nothing.
 */
#include "core/fs/HiddenNames.h"

#include "core/util/FileDescriptorIO.h"
#include "core/util/PathComponents.h"
#include "core/util/UniqueFd.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>

namespace vorn::fs {

namespace {
// A larger ".hidden" file is no list a desktop wrote; it is not read.
constexpr off_t kMaxHiddenFileSize = 1 << 20;

struct HiddenList {
    std::string folder;
    dev_t device = 0;
    ino_t inode = 0;
    // No real file has size -1, so a fresh cache matches nothing and the first lookup reads the
    // list.
    off_t size = -1;
    timespec modified{};
    std::string contents;

    bool matches(const std::string& f, const struct stat& st) const {
        return folder == f && device == st.st_dev && inode == st.st_ino && size == st.st_size &&
               modified.tv_sec == st.st_mtim.tv_sec && modified.tv_nsec == st.st_mtim.tv_nsec;
    }
};

bool listContains(std::string_view contents, std::string_view name) {
    while (!contents.empty()) {
        const size_t end = contents.find('\n');
        std::string_view line = contents.substr(0, end);
        // Lists with CRLF line ends work too: "a\r\nb" gives "a", then "b".
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        if (line == name) return true;
        if (end == std::string_view::npos) break;
        contents.remove_prefix(end + 1);
    }
    return false;
}

std::string readSmallFile(const std::string& path, off_t size) {
    std::string contents;
    const UniqueFd fd(open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC));
    if (!fd.isValid()) return contents;
    contents.resize(size_t(size));
    // A file that can't be read to the end lists what was read of it.
    contents.resize(readAll(fd.get(), contents.data(), contents.size()).size);
    return contents;
}
} // namespace

bool isListedInHiddenFile(std::string_view path) {
    path = withoutTrailingSlashes(path);
    const size_t slash = path.rfind('/');
    const std::string_view name = slash == std::string_view::npos ? path : path.substr(slash + 1);
    // The root folder has no name to look up, and an empty name would match a blank line.
    if (name.empty()) return false;
    // "/x/a" looks in "/x", "/a" in "/", and a bare "a" in ".".
    std::string folder(slash == std::string_view::npos ? std::string_view(".")
                       : slash == 0                    ? std::string_view("/")
                                                       : path.substr(0, slash));

    thread_local HiddenList cached;
    const std::string listPath = folder + (folder.back() == '/' ? ".hidden" : "/.hidden");
    struct stat st {};
    if (lstat(listPath.c_str(), &st) != 0 || !S_ISREG(st.st_mode) ||
        st.st_size > kMaxHiddenFileSize)
        return false;
    if (!cached.matches(folder, st)) {
        cached.contents = readSmallFile(listPath, st.st_size);
        cached.folder = std::move(folder);
        cached.device = st.st_dev;
        cached.inode = st.st_ino;
        cached.size = st.st_size;
        cached.modified = st.st_mtim;
    }
    return listContains(cached.contents, name);
}

} // namespace vorn::fs
