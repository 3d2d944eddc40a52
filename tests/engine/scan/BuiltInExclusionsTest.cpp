/*
 * Checks two functions on plain strings, with no real folders behind the paths. One cuts a
 * folder's path down to its place on its volume; the other takes out of a listing the names that
 * are excluded there. The second gets one folder for each root, and a single folder in an excluded
 * place is enough to empty the whole listing.
 */
#include "engine/scan/BuiltInExclusions.h"

#include <gtest/gtest.h>

using namespace vorn::engine;

namespace {

// The names a folder keeps of a listing, with each root's folder at `path` on the volume
// mounted at `mount`.
std::vector<std::string> kept(std::vector<std::string> names,
                              std::vector<ExclusionFolder> folders) {
    removeBuiltInExclusions(names, folders);
    return names;
}

// At a volume's top the first four go and the last two stay; one folder deeper all six stay.
const std::vector<std::string> kVolumeTop = {"lost+found", ".journal", ".TemporaryItems",
                                             "net",        "proc",     "home"};

} // namespace

// With the mount "/media/disk", the path "/media/disk/var/run" gives "var/run", without a leading
// slash. With an empty mount, "/Volumes" is cut off but the volume's name stays, so
// "/Volumes/Backup/tmp" gives "Backup/tmp", while another path loses only its slash.
TEST(BuiltInExclusions, VolumeRelativePathsStartBelowTheVolumesTopFolder) {
    struct Case {
        const char* path;
        const char* mount;
        const char* relative;
    } cases[] = {
        {"/", "/", ""},
        {"/proc", "/", "proc"},
        {"/media/disk", "/media/disk", ""},
        {"/media/disk/var/run", "/media/disk", "var/run"},
        // A folder beside the mount that shares its prefix lies on the outer volume.
        {"/media/disk2/tmp", "/media/disk", "media/disk2/tmp"},
        {"/Volumes/Backup/tmp", "", "Backup/tmp"},
        {"/home/me", "", "home/me"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(volumeRelativePath({c.path, c.mount}), c.relative) << c.path;
}

TEST(BuiltInExclusions, WhatEachPlaceLeavesOfAListing) {
    using Names = std::vector<std::string>;
    struct Case {
        const char* what;
        Names names;
        // The relative path alone can't decide: "/proc" mounted at "/proc" and "/media/disk"
        // mounted at "/media/disk" are both their volume's top folder, yet the first lists nothing
        // and the second keeps "proc" and "home".
        std::vector<ExclusionFolder> folders;
        // Compared as a vector, so the names that stay must also keep the order they had in the
        // listing.
        Names expected;
    } cases[] = {
        {"system bookkeeping everywhere, companions by prefix",
         {".Trashes", ".Trash", "._photo.jpg", ".HFS+ Private Directory Data\r", "photo.jpg", "_x",
          ".fseventsd", ".vornejectme"},
         {{"/home/me/Pictures", "/"}},
         {"photo.jpg", "_x"}},
        {"a volume's top folder drops its own bookkeeping",
         kVolumeTop,
         {{"/media/disk", "/media/disk"}},
         {"proc", "home"}},
        {"a deeper folder keeps the same names",
         kVolumeTop,
         {{"/media/disk/stuff", "/media/disk"}},
         kVolumeTop},
        {"the system volume's own volatile places list nothing",
         {"1", "self"},
         {{"/proc", "/proc"}},
         {}},
        {"so does its run folder", {"user"}, {{"/run", "/run"}}, {}},
        {"a data volume's run folder is the user's",
         {"notes.txt"},
         {{"/media/disk/run", "/media/disk"}},
         {"notes.txt"}},
        {"temporary folders on any volume list nothing",
         {"a"},
         {{"/media/disk/tmp", "/media/disk"}},
         {}},
        {"the daemon's own data lists nothing",
         {"store"},
         {{"/var/lib/vorn/Stillpass Data", "/"}},
         {}},
        {"a later root's place empties the listing too",
         {"a", "b"},
         {{"/home/me/a", "/"}, {"/media/disk/var/vm", "/media/disk"}},
         {}},
        {"caches go with their whole folder", {"db"}, {{"/home/me/Library/Caches", "/"}}, {}},
        {"whole components only", {"db"}, {{"/home/me/MyLibrary/Caches", "/"}}, {"db"}},
        {"a user's application support loses its sync services",
         {"SyncServices", "Notes"},
         {{"/home/me/Library/Application Support", "/"}},
         {"Notes"}},
        {"the system's own keeps them",
         {"SyncServices"},
         {{"/Library/Application Support", "/"}},
         {"SyncServices"}},
        {"dyld caches by prefix",
         {"dyld_shared_cache_x86_64", "other"},
         {{"/private/var/db/dyld", "/"}},
         {"other"}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(kept(c.names, c.folders), c.expected) << c.what;
}
