/*
 * Checks the answers a snapshot works out when asked: dates, package dates, recursive sizes,
 * comments, labels and types. Some come from the captured data alone, while others go back to the
 * disk at the time of the question, so the order of capturing and changing files matters in these
 * tests. The dates are set far apart and the sizes chosen so that a wrongly counted item shows in
 * the result.
 */
#include "core/fs/ItemAttributes.h"

#include "FsTestSupport.h"

#include <QFile>

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

using namespace vorn;
using namespace vorn::fs;

using test::capture;
using test::nativePath;

namespace {
void setModified(const QString& path, int64_t seconds) {
    // UTIME_OMIT leaves the access date as it is, and the flag below dates a link itself, not its
    // target.
    const timespec times[2] = {{0, UTIME_OMIT}, {seconds, 0}};
    utimensat(AT_FDCWD, nativePath(path).constData(), times, AT_SYMLINK_NOFOLLOW);
}
} // namespace

TEST(ItemAttributesQueries, DatesRoundTripThroughTheSnapshot) {
    test::TempDir dir;
    ItemAttributes a = capture(dir.writeFile(QStringLiteral("f"), ""));
    const QDateTime date = QDateTime::fromMSecsSinceEpoch(1'234'567'890'250, Qt::UTC);
    a.setModDate(date);
    a.setCreationDate(date.addDays(-1));
    EXPECT_EQ(a.modDate(), date);
    EXPECT_EQ(a.creationDate(), date.addDays(-1));
    // 1,234,567,890,250 ms split into 1,234,567,890 whole seconds and 250 ms, or 250,000,000 ns.
    EXPECT_EQ(a.catalogInfo().contentModDate, (FileTime{1'234'567'890, 250'000'000}));
}

TEST(ItemAttributesQueries, PackageDateFollowsItsNewestDocument) {
    test::TempDir dir;
    const QString package = dir.makeFolder(QStringLiteral("Doc.rtfd"));
    const QString text = dir.writeFile(QStringLiteral("Doc.rtfd/TXT.rtf"), "");
    const QString meta = dir.writeFile(QStringLiteral("Doc.rtfd/sub/._TXT.rtf"), "");
    const QString inner = dir.writeFile(QStringLiteral("Doc.rtfd/sub/image.png"), "");
    // The dates are set only after all the files exist, because creating an entry gives its folder
    // a new modification date.
    setModified(text, 2'000'000'000);
    setModified(inner, 2'000'000'100);
    // This sidecar is newer than both documents but begins with "._" and must be passed over;
    // otherwise the package would be dated 2,100,000,000.
    setModified(meta, 2'100'000'000);
    setModified(dir.filePath(QStringLiteral("Doc.rtfd/sub")), 2'200'000'000); // folders don't count
    setModified(package, 1'000'000'000);
    const ItemAttributes a = capture(package);
    EXPECT_TRUE(a.isPackage());
    EXPECT_EQ(a.modDate().toSecsSinceEpoch(), 2'000'000'100);
    // The snapshot's own date is unchanged; a plain folder's date is its own.
    EXPECT_EQ(a.catalogInfo().contentModDate.seconds, 1'000'000'000);
    const QString folder = dir.makeFolder(QStringLiteral("plain"));
    dir.writeFile(QStringLiteral("plain/new"), "");
    setModified(folder, 1'000'000'000);
    EXPECT_EQ(capture(folder).modDate().toSecsSinceEpoch(), 1'000'000'000);
}

TEST(ItemAttributesQueries, RecursiveSizeSkipsExcludedPlaces) {
    test::TempDir dir;
    const QString root = dir.makeFolder(QStringLiteral("root"));
    dir.writeFile(QStringLiteral("root/a"), QByteArray(100, 'a'));
    dir.writeFile(QStringLiteral("root/sub/b"), QByteArray(20, 'b'));
    // A .Trash folder drops out whole at either depth, its own 8 bytes included, and so does the
    // sidecar. Each would add at least 1000 to the sum if it were counted.
    dir.writeFile(QStringLiteral("root/.Trash/c"), QByteArray(1000, 'c'));
    dir.writeFile(QStringLiteral("root/sub/.Trash/c"), QByteArray(1000, 'c'));
    dir.writeFile(QStringLiteral("root/sub/._b"), QByteArray(1000, 'c'));
    // 8 for the root, 100 + 20, 8 for sub.
    EXPECT_EQ(capture(root).recursiveSize(), 136u);
    EXPECT_EQ(capture(dir.filePath(QStringLiteral("root/a"))).recursiveSize(), 100u);
    // Asked about directly, an excluded folder still gives its own 8 bytes, but not the file
    // inside.
    EXPECT_EQ(capture(dir.filePath(QStringLiteral("root/.Trash"))).recursiveSize(), 8u);
    // With the flag set from the start the walk adds nothing and the folder's own size remains. A
    // canceled sum is thus a smaller number, not an error, and the caller has to look at the flag.
    std::atomic<bool> canceled{true};
    EXPECT_EQ(capture(root).recursiveSize(&canceled), 8u);
}

TEST(ItemAttributesQueries, PlacesLeftOutOfRecursiveSizes) {
    // The path itself is judged and not the folders above it, so /Volumes is left out while
    // /Volumes/Disk counts. Names must match whole, as /net and /network show, and "._" matters
    // only at the start of a name.
    const struct {
        const char* path;
        bool included;
    } cases[] = {
        {"/Users/me/.Trash", false},
        {"/Volumes", false},
        {"/net", false},
        {"/network", true},
        {"/Users/me/Network", false},
        {"/a/Library/Caches", false},
        {"/private/var/vm", false},
        {"/a/._b", false},
        {"/a/b._c", true},
        {"/Volumes/Disk", true},
        {"/home/me/Documents", true},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ItemAttributes::pathShouldBeIncludedInRecursiveSizeCalculation(c.path),
                  c.included)
            << c.path;
}

TEST(ItemAttributesQueries, CommentsFromTheSnapshotOrTheDisk) {
    test::TempDir dir;
    VORN_SKIP_UNLESS_XATTRS(dir.path());
    const QString file = dir.writeFile(QStringLiteral("f"), "");
    test::setXattr(file, "user.xdg.comment", "captured");
    const ItemAttributes captured = capture(file);
    AttributeSwitches ignoring;
    ignoring.ignoreXattrs = true;
    const ItemAttributes withoutAttributes = *ItemAttributes::fromPath(file, ignoring);
    // Changed after both captures, so the text tells where an answer came from: the first snapshot
    // keeps what it read, the one taken without attributes has to ask the disk.
    test::setXattr(file, "user.xdg.comment", "changed since");
    EXPECT_EQ(*captured.comments(), QStringLiteral("captured"));
    EXPECT_EQ(*withoutAttributes.comments(), QStringLiteral("changed since"));

    const QString store = dir.writeFile(QStringLiteral(".DS_Store"), "");
    test::setXattr(store, "user.xdg.comment", "never");
    // The attribute is there, but a .DS_Store file answers with an empty comment and no error.
    EXPECT_EQ(*capture(store).comments(), QString());
}

TEST(ItemAttributesQueries, LabelsTypesAndAliases) {
    test::TempDir dir;
    VORN_SKIP_UNLESS_XATTRS(dir.path());
    const QString file = dir.writeFile(QStringLiteral("alias"), "");
    // The layout is 4 bytes of type, 4 of creator, then the flag word with its high byte first.
    // 0x80 and 0x04 make 0x8004: the top bit marks an alias, and (0x04 & 0x0E) >> 1 gives label 2.
    QByteArray info(32, '\0');
    memcpy(info.data(), "alis", 4);
    memcpy(info.data() + 4, "MACS", 4);
    info[8] = char(0x80); // is an alias
    info[9] = char(0x04); // label 2
    test::setXattr(file, "user.com.apple.FinderInfo", info);
    const ItemAttributes a = capture(file);
    // On disk this is a regular file; the alias flag alone makes it count as a link.
    EXPECT_EQ(a.kind(), ItemKind::Link);
    EXPECT_EQ(a.label(), 2);
    EXPECT_EQ(a.hfsType(), fourCharCode("alis"));

    // A folder keeps a window rectangle where a file keeps its codes.
    const QString folder = dir.makeFolder(QStringLiteral("folder"));
    // Read as a type code these bytes would give 0x7F7F7F7F, so a folder must answer 0 without
    // looking at them.
    test::setXattr(folder, "user.com.apple.FinderInfo",
                   QByteArray(8, '\x7f') + QByteArray(24, '\0'));
    EXPECT_EQ(capture(folder).hfsType(), 0u);
}
