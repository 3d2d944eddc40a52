/*
 * Pins down when a folder counts as a package: by its name's extension in either case, or by the
 * Finder bundle flag, unless the name is one of the exclusions, which match case exactly.
 */
#include "core/fs/Packages.h"

#include <gtest/gtest.h>

using namespace vorn::fs;

TEST(Packages, ByNameAndExtension) {
    const struct {
        const char* name;
        bool package;
    } cases[] = {
        {"Photos.aplibrary", false}, // synchronised item by item
        {"Photos.APLIBRARY", true},  // not the exact exclusion: a package kind like any other
        {"Film.iMovieProject", false}, {"Film.imovieproject", true}, {"My iPhoto Library", false},
        {"iPhoto Library.app", false}, {"Editor.app", true},         {"Notes.RTFD", true},
        {"Plain folder", false},       {"folder.txt", false},        {".app", false},
        {"archive.", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(isPackageFolder(c.name, FinderInfo()), c.package) << c.name;
}

TEST(Packages, TheBundleBitMakesAPackage) {
    FinderInfo info;
    info.setFinderFlags(FinderInfo::kHasBundle);
    EXPECT_TRUE(isPackageFolder("Anything", info));
    // An excluded name stays an ordinary folder even with the bundle bit set: the exclusion wins
    // over the flag.
    EXPECT_FALSE(isPackageFolder("Photos.aplibrary", info));
}

TEST(Packages, Extensions) {
    EXPECT_EQ(nameExtension("a.b.c"), "c");
    EXPECT_EQ(nameExtension(".hidden"), "");
    EXPECT_EQ(nameExtension("none"), "");
}
