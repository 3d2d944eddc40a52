/*
 * Filters a folder's listing in place, dropping names that are not to be treated as items.
 * removeBuiltInExclusions first removes names that are unwanted wherever they stand, then lets
 * filterForFolder apply the rules that depend on each root's folder. Most of those rules compare
 * the path within the volume, from volumeRelativePath(), with fixed lists; a few use the absolute
 * path, so that they hold whatever the volume. The roots share one list, so a name removed for one
 * root's folder is gone for all of them.
 */
#include "engine/scan/BuiltInExclusions.h"

#include <algorithm>
#include <array>

namespace vorn::engine {

namespace {

using namespace std::string_view_literals;

constexpr std::array kEverywhere = {
    ".Trash"sv,
    ".Trashes"sv,
    "Network Trash Folder"sv,
    "Desktop DB"sv,
    "Desktop DF"sv,
    ".VolumeIcon.icns"sv,
    ".FBCIndex"sv,
    ".FBCLockFolder"sv,
    ".Spotlight-V100"sv,
    ".fseventsd"sv,
    ".vornunmountme"sv,
    ".vornejectme"sv,
    ".HFS+ Private Directory Data\r"sv,
    "iPod Photo Cache"sv,
};

// Compared only when the folder is a volume's top: a folder called "Trash" or "net" deeper down
// stays.
constexpr std::array kAtVolumeTop = {
    ".hotfiles.btree"sv,
    ".journal"sv,
    ".journal_info_block"sv,
    ".vol"sv,
    "Cleanup At Startup"sv,
    "File Transfer Folder"sv,
    "mach"sv,
    "mach.sym"sv,
    "net"sv,
    "TheVolumeSettingsFolder"sv,
    "Trash"sv,
    ".quota.ops.user"sv,
    ".quota.user"sv,
    ".com.apple.timemachine.supported"sv,
    ".TemporaryItems"sv,
    "lost+found"sv,
};

// Volume-relative folders whose content is never backed up, on any volume.
constexpr std::array kVolatileFolders = {
    "cores"sv,
    "dev"sv,
    "Network"sv,
    "private/Network"sv,
    "Volumes"sv,
    "var/run"sv,
    "private/var/run"sv,
    "tmp"sv,
    "private/tmp"sv,
    "var/tmp"sv,
    "private/var/tmp"sv,
    "automount"sv,
    "var/automount"sv,
    "private/var/automount"sv,
    "Library/Application Support/Vorn/Stillpass Data"sv,
    "var/vm"sv,
    "private/var/vm"sv,
    "var/folders"sv,
    "private/var/folders"sv,
    "var/spool"sv,
    "private/var/spool"sv,
    "System/Library/Extensions/Caches"sv,
};

// The system's own places, only on the volume mounted at "/": a data volume's folder named
// "run" is the user's. They are usually file systems of their own mounted there, so the folder
// is also known by its place in the system's tree.
constexpr std::array kSystemVolumeFolders = {
    "proc"sv, "sys"sv, "run"sv, "dev"sv, "var/lib/vorn/Stillpass Data"sv,
};

template <std::size_t N>
bool isOneOf(std::string_view text, const std::array<std::string_view, N>& list) {
    return std::find(list.begin(), list.end(), text) != list.end();
}

// Whether the path ends with these whole components ("MyLibrary/Caches" is no "Library/Caches").
bool endsWithComponents(std::string_view path, std::string_view tail) {
    if (!path.ends_with(tail)) return false;
    // The size test comes first because equal lengths would make the index wrap below zero. For
    // "MyLibrary/Caches" (16) and "Library/Caches" (14) the index is 1, a 'y' and no '/', so it
    // doesn't match.
    return path.size() == tail.size() || path[path.size() - tail.size() - 1] == '/';
}

void removeNamed(std::vector<std::string>& names, std::string_view name) {
    std::erase(names, name);
}

// What a folder's place adds to the exclusions. False when it empties the list.
bool filterForFolder(std::vector<std::string>& names, const ExclusionFolder& folder) {
    const std::string_view path = folder.path;
    // Tested on the absolute path, so these folders are emptied at any depth and even when the
    // volume's top folder is unknown.
    if (endsWithComponents(path, "Library/Caches") || endsWithComponents(path, "Library/Logs")) {
        names.clear();
        return false;
    }
    const std::string_view relative = volumeRelativePath(folder);
    if (relative.empty()) {
        std::erase_if(names, [](const std::string& name) { return isOneOf(name, kAtVolumeTop); });
    }
    const bool onSystemVolume = folder.mountPath == "/";
    // With a file system mounted at "/proc", the mount path is "/proc" and the relative path is
    // empty, so the relative test can't recognise it; the absolute path without its first slash,
    // "proc", does.
    const bool systemPlace =
        path.size() > 1 && path.front() == '/' && isOneOf(path.substr(1), kSystemVolumeFolders);
    // Whole paths are compared: "var/tmp" matches, "var/tmp/a" doesn't. What goes is the folder's
    // content; the name "tmp" itself stays in the listing of "var".
    if (isOneOf(relative, kVolatileFolders) ||
        ((onSystemVolume && isOneOf(relative, kSystemVolumeFolders)) || systemPlace)) {
        names.clear();
        return true;
    }
    if (relative == "private/var/db/dhcpclient") {
        removeNamed(names, "leases");
        return true;
    }
    if (relative == "private/var/db/dyld") {
        std::erase_if(
            names, [](const std::string& name) { return name.starts_with("dyld_shared_cache"); });
        return true;
    }
    // The second test spares the volume's own "Library/Application Support": "SyncServices" is
    // dropped only where that folder lies deeper, as in a user's home.
    if (endsWithComponents(relative, "Library/Application Support") &&
        !relative.starts_with("Library/Application Support"))
        removeNamed(names, "SyncServices");
    else if (endsWithComponents(relative, "Library/Safari"))
        removeNamed(names, "HistoryIndex.sk");
    else if (endsWithComponents(relative, "Album Artwork"))
        removeNamed(names, "Cache");
    else if (endsWithComponents(relative, "Library/Icons"))
        removeNamed(names, "WebpageIcons.db");
    else if (endsWithComponents(relative, "Library/iTunes"))
        removeNamed(names, "iPod Software Updates");
    else if (relative == "Users/Shared")
        removeNamed(names, "SC Info");
    else if (relative == "System/Library/CoreServices")
        removeNamed(names, ".disk_label");
    return true;
}

} // namespace

// The result is a view into `folder.path`, so it must not outlive the text behind that path.
std::string_view volumeRelativePath(const ExclusionFolder& folder) {
    std::string_view path = folder.path;
    const std::string_view mount = folder.mountPath;
    // The character after the mount path must be a slash, or "/media/disk2/a" would pass as lying
    // in "/media/disk". A mount path that ends in a slash, such as "/", already marks the boundary
    // itself.
    const bool inMount =
        !mount.empty() && path.starts_with(mount) &&
        (mount.back() == '/' || path.size() == mount.size() || path[mount.size()] == '/');
    if (inMount) {
        path.remove_prefix(mount.size());
        if (path.starts_with('/')) path.remove_prefix(1);
        return path;
    }
    if (path.starts_with("/Volumes/")) return path.substr(9);
    // substr(1) on an empty view would throw, hence the test. The first character is dropped
    // unchecked, which relies on the path being absolute.
    return path.empty() ? path : path.substr(1);
}

void removeBuiltInExclusions(std::vector<std::string>& names,
                             std::span<const ExclusionFolder> folders) {
    std::erase_if(names, [](const std::string& name) {
        return name.starts_with("._") || isOneOf(name, kEverywhere);
    });
    // With no folders given, only the names unwanted everywhere have been removed. Once the list
    // is empty, further roots have nothing to add.
    for (const ExclusionFolder& folder : folders) {
        if (names.empty()) return;
        if (!filterForFolder(names, folder)) return;
    }
}

} // namespace vorn::engine
