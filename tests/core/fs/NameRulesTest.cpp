/*
 * Checks file name rules from four sides: which names a FAT volume refuses and why, which rules
 * follow from a file system's type, which names count as one where case is folded, and how a
 * folder is probed for folding. The first three are tables run row by row, with SCOPED_TRACE
 * naming the row that fails. The probes need real folders, and the folding one a mounted FAT
 * volume, so it skips without root or without that volume.
 */
#include "core/fs/NameRules.h"
#include "core/util/UniqueFd.h"

#include "support/Skip.h"
#include "support/TempDir.h"
#include "support/VolumeFixtures.h"

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

#include <fcntl.h>
#include <linux/magic.h>
#include <sys/stat.h>

using namespace vorn;
using namespace vorn::fs;
using Why = UnholdableName;

namespace {

// The result is both asked about names directly and compared whole with what nameRulesOfType
// returns, so a field changed here changes what both tests expect.
NameRules fat(bool asciiOnly = false) {
    NameRules rules;
    rules.foldsCase = true;
    rules.fatNames = true;
    rules.asciiOnly = asciiOnly;
    return rules;
}

} // namespace

TEST(NameRules, FatRefusesTheNamesItCantHoldAndSaysWhy) {
    // The malformed names each break UTF-8 differently: C3 alone lacks its second byte, C0 AF
    // spells '/' in two bytes instead of one, ED A0 80 is the surrogate U+D800, and F4 90 80 80 is
    // U+110000, one past the last code point. The ASCII column expects NotUtf8 for them as well,
    // so that reason comes before NotAscii.
    const struct {
        std::string name;
        Why onFat;
        Why onAsciiFat;
    } cases[] = {
        {"Case.txt", Why::None, Why::None},
        {"a b+c,d;e=f[g].txt", Why::None, Why::None},
        {".hidden", Why::None, Why::None},
        {" lead", Why::None, Why::None},
        {"a:b", Why::ForbiddenCharacter, Why::ForbiddenCharacter},
        {"back\\slash", Why::ForbiddenCharacter, Why::ForbiddenCharacter},
        {"star*", Why::ForbiddenCharacter, Why::ForbiddenCharacter},
        {"what?", Why::ForbiddenCharacter, Why::ForbiddenCharacter},
        {"<angle>", Why::ForbiddenCharacter, Why::ForbiddenCharacter},
        {"pipe|", Why::ForbiddenCharacter, Why::ForbiddenCharacter},
        {"say \"hi\"", Why::ForbiddenCharacter, Why::ForbiddenCharacter},
        {"bell\x07", Why::ControlCharacter, Why::ControlCharacter},
        {"tab\tname", Why::ControlCharacter, Why::ControlCharacter},
        {"trail.", Why::TrailingDotOrSpace, Why::TrailingDotOrSpace},
        {"trail ", Why::TrailingDotOrSpace, Why::TrailingDotOrSpace},
        {"caf\xC3\xA9", Why::None, Why::NotAscii},
        {"\xF0\x9F\x93\x81 folder", Why::None, Why::NotAscii},
        {"bad\xFF", Why::NotUtf8, Why::NotUtf8},
        {"cut\xC3", Why::NotUtf8, Why::NotUtf8},
        {"overlong\xC0\xAF", Why::NotUtf8, Why::NotUtf8},
        {"surrogate\xED\xA0\x80", Why::NotUtf8, Why::NotUtf8},
        {"beyond\xF4\x90\x80\x80", Why::NotUtf8, Why::NotUtf8},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(fat().whyCantHold(c.name), c.onFat);
        EXPECT_EQ(fat(true).whyCantHold(c.name), c.onAsciiFat);
        // An ordinary file system holds every one of them.
        EXPECT_EQ(NameRules().whyCantHold(c.name), Why::None);
    }
}

TEST(NameRules, TheFileSystemTypeSaysWhatItCan) {
    // For the SMB rows: case folds, but none of the FAT name limits apply, and caseKnown is false
    // because the type alone doesn't settle the question.
    NameRules folding;
    folding.foldsCase = true;
    const struct {
        const char* what;
        std::uint32_t type;
        const char* mountType;
        const char* deviceType;
        NameRules rules;
        bool caseKnown;
    } cases[] = {
        {"vfat", MSDOS_SUPER_MAGIC, "vfat", "", fat(), true},
        {"exfat", 0x2011BAB0, "exfat", "", fat(), true},
        {"fusefat", FUSE_SUPER_MAGIC, "fuse.fusefat", "", fat(true), true},
        {"exfat-fuse on a device", FUSE_SUPER_MAGIC, "fuseblk", "exfat", fat(), true},
        {"a FUSE vfat on a device", FUSE_SUPER_MAGIC, "fuseblk", "vfat", fat(), true},
        {"a FUSE exfat by its subtype", FUSE_SUPER_MAGIC, "fuse.exfat", "", fat(), true},
        {"ntfs through FUSE", FUSE_SUPER_MAGIC, "fuseblk", "ntfs", NameRules(), false},
        {"another FUSE file system", FUSE_SUPER_MAGIC, "fuse.bindfs", "", NameRules(), false},
        {"cifs", 0xFF534D42, "cifs", "", folding, false},
        {"smb3", 0xFE534D42, "smb3", "", folding, false},
        {"ext4", EXT4_SUPER_MAGIC, "ext4", "", NameRules(), true},
        {"btrfs", BTRFS_SUPER_MAGIC, "btrfs", "", NameRules(), true},
        {"tmpfs", TMPFS_MAGIC, "tmpfs", "", NameRules(), true},
    };
    // One FUSE magic stands for many file systems, so those rows turn on the two strings:
    // "fuse.exfat" carries its kind in the mount type, while "fuseblk" leaves it to the device
    // type, where exfat gives FAT rules and ntfs the plain ones.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const TypeNameRules known = nameRulesOfType(c.type, c.mountType, c.deviceType);
        EXPECT_EQ(known.rules, c.rules);
        EXPECT_EQ(known.caseKnown, c.caseKnown);
    }
}

TEST(NameRules, NamesThatFoldTogetherShareAKey) {
    const struct {
        const char* a;
        const char* b;
        bool same;
    } cases[] = {
        {"Case.txt", "case.txt", true},
        {"CASE.TXT", "case.txt", true},
        {"\xC3\x89t\xC3\xA9", "\xC3\xA9T\xC3\x89", true},              // Été, éTÉ
        {"e\xCC\x81", "\xC3\xA9", true},                               // é decomposed, composed
        {"a.txt", "b.txt", false},
        {"trail", "trail.", false},
        {"BAD\xFF", "bad\xFF", true},                                  // no UTF-8: ASCII only
        {"\xC3\x89\xFF", "\xC3\xA9\xFF", false},
    };
    // Both strings are reused for every row, so foldedNameKey must replace what they hold. If it
    // appended, the a.txt / b.txt row would leave them different and the later BAD row could not
    // match.
    std::string a;
    std::string b;
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.a) + " / " + c.b);
        foldedNameKey(c.a, a);
        foldedNameKey(c.b, b);
        EXPECT_EQ(a == b, c.same);
    }
}

TEST(NameRules, AProbeOfAFolderThatTellsCaseApartLeavesItAsItWas) {
    test::TempDir dir;
    const QString folder = dir.makeFolder(QStringLiteral("root"));
    dir.writeFile(QStringLiteral("root/kept.txt"), "kept");
    const QByteArray path = QFile::encodeName(folder);
    // Access time comes first, then modification time. They are set after kept.txt is written,
    // since adding an entry moves the folder's modification time; the 500 nanoseconds expose a
    // time kept only to the second.
    const timespec old[2] = {{1000000000, 0}, {1200000000, 500}};
    ASSERT_EQ(::utimensat(AT_FDCWD, path.constData(), old, 0), 0);
    UniqueFd fd(::open(path.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    ASSERT_TRUE(fd.isValid());

    EXPECT_EQ(probeCaseFolding(fd.get(), "4F2A9C1E-PROBE.tmpvorncopy"), std::optional<bool>(false));
    // A name without letters can't tell.
    EXPECT_EQ(probeCaseFolding(fd.get(), "1234.5678"), std::nullopt);

    EXPECT_EQ(QDir(folder).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden),
              QStringList{QStringLiteral("kept.txt")});
    // Creating or deleting an entry sets the modification time to now, so the old value shows that
    // the probe left it alone or put it back.
    struct stat after {};
    ASSERT_EQ(::stat(path.constData(), &after), 0);
    EXPECT_EQ(after.st_mtim.tv_sec, old[1].tv_sec);
    EXPECT_EQ(after.st_mtim.tv_nsec, old[1].tv_nsec);
}

TEST(NameRules, AProbeOfAFolderThatFoldsCaseSaysSo) {
    VORN_SKIP_UNLESS_ROOT();
    test::TempDir dir;
    const test::FuseFatVolume volume(dir, test::FuseFatVolume::Kind::Fat);
    if (volume.unavailable()) GTEST_SKIP() << volume.unavailable()->toStdString();
    // Declared after the volume and so destroyed before it: a descriptor still open on the mount
    // would keep it busy.
    UniqueFd fd(::open(QFile::encodeName(volume.mountPoint()).constData(),
                       O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    ASSERT_TRUE(fd.isValid());
    EXPECT_EQ(probeCaseFolding(fd.get(), "4F2A9C1E-PROBE.tmpvorncopy"), std::optional<bool>(true));
    EXPECT_TRUE(QDir(volume.mountPoint()).isEmpty());
}
