/*
 * Pins down which differences between two snapshots sameAttributesAs counts and which it passes
 * over. The cases mostly copy a captured snapshot, change a part of the copy in memory and
 * compare, often in both directions. Switches and the capabilities of a file system narrow the
 * comparison further, down to what a simple volume can hold.
 */
#include "core/fs/FileSystemCapabilities.h"
#include "core/fs/ItemAttributes.h"

#include "FsTestSupport.h"

#include <gtest/gtest.h>

using namespace vorn;
using namespace vorn::fs;

using test::capture;

namespace {
// Two snapshots of one file agree in everything; each case then changes one part of the second.
class ItemAttributesCompare : public testing::Test {
protected:
    // Runs before each test, which gets a new temporary folder of its own. The package is an empty
    // folder like the other one; only its name sets it apart.
    void SetUp() override {
        file_ = dir_.writeFile(QStringLiteral("file"), "data");
        folder_ = dir_.makeFolder(QStringLiteral("folder"));
        package_ = dir_.makeFolder(QStringLiteral("Package.app"));
    }
    test::TempDir dir_;
    QString file_, folder_, package_;
};
} // namespace

TEST_F(ItemAttributesCompare, DatesAsTheyMatter) {
    const ItemAttributes a = capture(file_);
    // Each case names a change to the copy and says whether the snapshots still count as the same
    // afterwards.
    const struct Case {
        const char* what;
        std::function<void(CatalogInfo&)> change;
        bool same;
    } cases[] = {
        {"nothing", [](CatalogInfo&) {}, true},
        {"zero creation date", [](CatalogInfo& c) { c.createDate = {}; }, true},
        {"other creation date", [](CatalogInfo& c) { c.createDate.seconds += 1; }, false},
        {"backup date on one side",
         [](CatalogInfo& c) {
             // The file has no backup date, so this sets one side only, and that must not count as
             // a difference.
             c.backupDate = {1000, 0};
         },
         true},
        {"modification date by one unit",
         [](CatalogInfo& c) {
             // A unit is 1/65536 of a second, about 15 microseconds. At zero the step goes up,
             // because going down would wrap the unsigned fraction round to its largest value.
             UTCDateTime d = c.contentModDate.toUTCDateTime();
             d.fraction = d.fraction == 0 ? 1 : d.fraction - 1;
             c.contentModDate = FileTime::fromUTCDateTime(d);
         },
         false},
        {"modification date below one unit",
         [](CatalogInfo& c) {
             // The round trip drops the nanoseconds that do not fill a whole unit, as storing the
             // date in that form does, so such a rest must not count.
             c.contentModDate = FileTime::fromUTCDateTime(c.contentModDate.toUTCDateTime());
         },
         true},
        // Every read moves the access date, and the kernel sets the change date.
        {"access date", [](CatalogInfo& c) { c.accessDate.seconds += 100; }, true},
        {"attribute change date", [](CatalogInfo& c) { c.attributeModDate.seconds += 100; }, true},
    };
    for (const Case& c : cases) {
        // A new copy for each case keeps the changes from adding up.
        ItemAttributes b = a;
        c.change(b.catalogInfo());
        EXPECT_EQ(a.sameAttributesAs(b, {}), c.same) << c.what;
        // Asked the other way round as well, since a date may be missing on either side and the
        // answer must not depend on which.
        EXPECT_EQ(b.sameAttributesAs(a, {}), c.same) << c.what;
    }
}

TEST_F(ItemAttributesCompare, FinderCodesUnlessZero) {
    ItemAttributes a = capture(file_);
    ItemAttributes b = a;
    // A zero code matches anything. In the second case each pair has a zero on one side, so the
    // snapshots agree; in the last the types are both zero, but two different creators decide.
    const struct {
        uint32_t typeA, typeB, creatorA, creatorB;
        bool same;
    } cases[] = {
        {fourCharCode("TEXT"), fourCharCode("TEXT"), 0, 0, true},
        {fourCharCode("TEXT"), 0, 0, fourCharCode("ttxt"), true},
        {fourCharCode("TEXT"), fourCharCode("PDF "), 0, 0, false},
        {0, 0, fourCharCode("ttxt"), fourCharCode("R*ch"), false},
    };
    for (const auto& c : cases) {
        a.catalogInfo().finderInfo.setFileType(c.typeA);
        a.catalogInfo().finderInfo.setFileCreator(c.creatorA);
        b.catalogInfo().finderInfo.setFileType(c.typeB);
        b.catalogInfo().finderInfo.setFileCreator(c.creatorB);
        EXPECT_EQ(a.sameAttributesAs(b, {}), c.same);
    }
    // Flags and label are not compared.
    b = a;
    // 0x000E sets all three label bits, which makes label 7.
    b.catalogInfo().finderInfo.setFinderFlags(0x000E);
    EXPECT_TRUE(a.sameAttributesAs(b, {}));
}

TEST_F(ItemAttributesCompare, PermissionsLockAndKind) {
    const ItemAttributes a = capture(file_);
    ItemAttributes b = a;
    b.setMode(0600);
    // The mode the file was created with depends on the umask. From 0644 the change to 0600 must
    // count; if the file had 0600 already, nothing changed and the snapshots agree.
    EXPECT_EQ(a.sameAttributesAs(b, {}), (a.mode() & 07777) == 0600);
    b = a;
    b.setLocked(true);
    EXPECT_FALSE(a.sameAttributesAs(b, {}));
    b = a;
    // Adding one to the real owner makes sure of a difference, whoever runs the test.
    b.setOwner(a.owner() + 1, a.group());
    EXPECT_FALSE(a.sameAttributesAs(b, {}));
    AttributeSwitches ownersIgnored;
    ownersIgnored.dontSetOwners = true;
    EXPECT_TRUE(a.sameAttributesAs(b, ownersIgnored));
    EXPECT_FALSE(a.sameAttributesAs(capture(folder_), {}));
}

// A folder's modification date follows its contents, so only a package's counts.
TEST_F(ItemAttributesCompare, FolderModificationDatesOnlyForPackages) {
    for (const QString& path : {folder_, package_}) {
        const ItemAttributes a = capture(path);
        ItemAttributes b = a;
        // The same ten seconds are added for both, so the different answers come only from one of
        // them being a package.
        b.catalogInfo().contentModDate.seconds += 10;
        EXPECT_EQ(a.sameAttributesAs(b, {}), path == folder_) << path.toStdString();
    }
}

TEST_F(ItemAttributesCompare, AttributesAndListsAreNotCompared) {
    const ItemAttributes a = capture(file_);
    ItemAttributes b = a;
    // Code that needs plain attributes or access lists to match has to compare them itself;
    // equality here says nothing about them.
    b.xattrs().set("user.other", "x");
    b.setAcl(Acl::fromText(QStringLiteral("u::rw-,u:0:r--,g::r--,m::r--,o::---")));
    EXPECT_TRUE(a.sameAttributesAs(b, {}));
}

// A copy on a volume without owners, modes or creation dates, whose dates are kept in 2 s
// steps, still matches its source in all the volume holds.
TEST_F(ItemAttributesCompare, OnlyWhatBothFileSystemsHold) {
    // All five flags are off, and the last value is the date step in nanoseconds: 2,000,000,000
    // for 2 s.
    const FileSystemCapabilities fat{false, false, false, false, false, 2'000'000'000};
    const ItemAttributes a = capture(file_);
    const struct Case {
        const char* what;
        std::function<void(ItemAttributes&)> change;
        bool sameOnFat;
    } cases[] = {
        {"another owner", [](ItemAttributes& b) { b.setOwner(b.owner() + 1, b.group() + 1); },
         true},
        {"another mode", [](ItemAttributes& b) { b.setMode((b.mode() & 07777) ^ 0077); }, true},
        {"another creation date",
         [](ItemAttributes& b) { b.catalogInfo().createDate.seconds += 100; }, true},
        {"a modification date truncated to the step",
         [](ItemAttributes& b) {
             // Rounds down to an even second and drops the fraction: 1001.5 s becomes 1000 s,
             // which is less than one step away and so still matches. A difference of exactly two
             // seconds, as in the next case, is a full step and counts.
             FileTime& date = b.catalogInfo().contentModDate;
             date = {date.seconds - (date.seconds % 2), 0};
         },
         true},
        {"a modification date two seconds later",
         [](ItemAttributes& b) { b.catalogInfo().contentModDate.seconds += 2; }, false},
        {"locked", [](ItemAttributes& b) { b.setLocked(true); }, false},
    };
    // The lock still counts although all the flags are off, so it is not among the things this
    // volume excuses.
    for (const Case& c : cases) {
        ItemAttributes b = a;
        c.change(b);
        EXPECT_EQ(a.sameAttributesAs(b, {}, fat), c.sameOnFat) << c.what;
        EXPECT_EQ(b.sameAttributesAs(a, {}, fat), c.sameOnFat) << c.what;
    }
    // A file and a folder are never the same, whatever the volume holds of their modes.
    EXPECT_FALSE(a.sameAttributesAs(capture(folder_), {}, fat));
}
