// Two-way runs of the real engine between an ext4 folder and a root that folds case (a FAT or
// exFAT volume, an ext4 folder with case folding on): names that differ only in case, and names
// the folding root can't hold, are reported on their items every run, and no file's bytes are
// lost or changed on either side, while the other items stay in step.
#include "core/codes/ErrorDomains.h"
#include "core/codes/ErrorTexts.h"
#include "core/codes/EventCodes.h"
#include "core/util/NameBytes.h"

#include "FreshAuthFile.h"
#include "ProgramRuns.h"
#include "ProgramStores.h"
#include "support/Programs.h"
#include "support/Skip.h"
#include "support/TempDir.h"
#include "support/VolumeFixtures.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>

#include <algorithm>
#include <dirent.h>
#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace vorn;
using test::Logged;
using test::treeOf;

namespace {

// Picks the root SetUp builds for `folding`: the first two values mount a FUSE volume, the last an
// ext4 image.
enum class Folding { Fat, Exfat, Ext4CaseFolding };

// gtest appends this to the test names, so each value needs a text of its own made of letters,
// digits or underscores.
std::string foldingName(const ::testing::TestParamInfo<Folding>& info) {
    switch (info.param) {
    case Folding::Fat:
        return "Fat";
    case Folding::Exfat:
        return "Exfat";
    case Folding::Ext4CaseFolding:
        return "Ext4CaseFolding";
    }
    return "Unknown";
}

// Creates or empties the file, writes it in one call, then sets its dates. The dates come last
// because the write itself would move the modification date to now.
void writeFile(const std::string& path, const QByteArray& contents, qint64 secondsAgo) {
    // Names that are no UTF-8 must reach the file system as their bytes.
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    // A failed ASSERT leaves only this helper; the calling test records the failure and goes on.
    ASSERT_GE(fd, 0) << path;
    EXPECT_EQ(::write(fd, contents.constData(), std::size_t(contents.size())), contents.size());
    ::close(fd);
    // A larger secondsAgo makes an older file: of two files written with 3000 and 2000, the second
    // is about 1000 seconds newer.
    const time_t when = ::time(nullptr) - secondsAgo;
    const timespec dates[2] = {{when, 0}, {when, 0}};
    ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), dates, 0), 0) << path;
}

// An ext4 image with case folding, mounted, and in it a folder that folds case.
class CaseFoldingExt4 {
public:
    // Makes an image, formats, attaches and mounts it, then turns case folding on for one folder.
    // If the kernel or the image file stands in the way, `unavailable` holds the reason, and SetUp
    // skips the test with it.
    explicit CaseFoldingExt4(const test::TempDir& dir) {
        if (!QFileInfo::exists(QStringLiteral("/sys/fs/ext4/features/casefold"))) {
            unavailable = QStringLiteral("kernel lacks ext4 case folding");
            return;
        }
        QFile image(dir.filePath(QStringLiteral("casefold.img")));
        if (!image.open(QIODevice::WriteOnly) || !image.resize(32 * 1024 * 1024)) {
            unavailable = QStringLiteral("can't make an image");
            return;
        }
        image.close();
        test::runSetupTool(QStringLiteral("mkfs.ext4"),
                           {QStringLiteral("-q"), QStringLiteral("-F"), QStringLiteral("-O"),
                            QStringLiteral("casefold"), image.fileName()});
        // attach() gives the device's name without "/dev/", which the mount call below puts in
        // front.
        guard_ = std::make_unique<test::ImageGuard>(image.fileName());
        // Set before the mount is tried, since the destructor takes a non-empty mountPoint_ as its
        // sign that there is something to unmount.
        mountPoint_ = dir.makeFolder(QStringLiteral("casefold"));
        test::runSetupTool(QStringLiteral("mount"),
                           {QStringLiteral("/dev/") + guard_->attach(), mountPoint_});
        path = mountPoint_ + QStringLiteral("/folding");
        // ext4 takes the case folding flag only on an empty folder, so it is set before anything
        // is put in here.
        QDir().mkpath(path);
        const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_DIRECTORY);
        int flags = 0;
        // The order matters: the flags are read first and the new bit is added to them, so the
        // folder keeps those it had. A failed open or read stops the chain before anything is set.
        if (fd < 0 || ::ioctl(fd, FS_IOC_GETFLAGS, &flags) != 0 ||
            (flags |= FS_CASEFOLD_FL, ::ioctl(fd, FS_IOC_SETFLAGS, &flags) != 0))
            unavailable = QStringLiteral("kernel lacks ext4 case folding");
        if (fd >= 0) ::close(fd);
    }
    // The local guard ends within this body, before the members are destroyed, so the mount is
    // dealt with while guard_ still holds the image's device.
    ~CaseFoldingExt4() {
        if (!mountPoint_.isEmpty()) {
            const test::MountPointGuard unmount(mountPoint_);
        }
    }

    // Empty when `path` can be used; otherwise the reason for skipping.
    std::optional<QString> unavailable;
    QString path;

private:
    std::unique_ptr<test::ImageGuard> guard_;
    QString mountPoint_;
};

// gtest makes a new fixture for each test and each Folding value, so no store, folder or volume
// carries over from one test to another.
class NameClashRuns : public ::testing::TestWithParam<Folding> {
protected:
    // Makes the folding root, the plain root and a store whose script has both as its roots. A
    // skip here returns at once, and gtest then doesn't run the test's body.
    void SetUp() override {
        VORN_SKIP_UNLESS_ROOT();
        if (GetParam() == Folding::Ext4CaseFolding) {
            ext4Folding_ = std::make_unique<CaseFoldingExt4>(dir_);
            if (ext4Folding_->unavailable)
                GTEST_SKIP() << ext4Folding_->unavailable->toStdString();
            folding = ext4Folding_->path.toStdString();
        } else {
            volume_ = std::make_unique<test::FuseFatVolume>(
                dir_, GetParam() == Folding::Fat ? test::FuseFatVolume::Kind::Fat
                                                 : test::FuseFatVolume::Kind::ExFat);
            if (volume_->unavailable()) GTEST_SKIP() << volume_->unavailable()->toStdString();
            folding = volume_->mountPoint().toStdString();
        }
        plain = dir_.makeFolder(QStringLiteral("plain")).toStdString();
        storePath_ = dir_.filePath(QStringLiteral("store/Vorn6Pro.vorndata"));
        dir_.makeFolder(QStringLiteral("store"));
        test::makeStoreWithRunScript(storePath_, QStringLiteral("Photos"));
        auto store = store::ObjectStore::open(storePath_, model::scriptsModelWithClasses(),
                                              store::OpenMode::ReadWrite)
                         .value();
        auto context = store::ObjectContext::create(store).value();
        store::ManagedObject* script = context->fetch(QStringLiteral("RunScript")).value().first();
        // The plain folder gets order 0 and the folding one order 1. No masterRoot is set, unlike
        // in makeStoreWithBackupScript, so neither is the source of a one-way backup.
        test::addFolderRoots(*context, script,
                             {QString::fromStdString(plain), QString::fromStdString(folding)});
        ASSERT_TRUE(context->save().ok());
    }

    // Runs the script once; the events of its run log by item.
    std::map<std::string, std::vector<Logged>> run() {
        return test::runAndReadEvents(storePath_, QStringLiteral("Photos"));
    }

    // Both paths are byte strings, so that a test can append names that are no UTF-8.
    std::string plain;
    std::string folding;

private:
    const test::FreshAuthFile freshAuth_;
    // Declared before the volume and the image, and so destroyed after them: their mounts must go
    // before the folder that holds them.
    test::TempDir dir_;
    std::unique_ptr<test::FuseFatVolume> volume_;
    std::unique_ptr<CaseFoldingExt4> ext4Folding_;
    QString storePath_;
};

const Logged kClash{event::kCouldntAccessItem, errorDomainCode::kOwn, ownError::kNameClash};

// Asks only that the event is among the item's events; others may stand beside it.
bool reported(const std::vector<Logged>& events, const Logged& expected) {
    return std::find(events.begin(), events.end(), expected) != events.end();
}

// An item the log doesn't mention gives an empty list, so callers needn't tell the two cases
// apart.
std::vector<Logged> eventsOf(const std::map<std::string, std::vector<Logged>>& events,
                             const std::string& item) {
    const auto found = events.find(item);
    return found == events.end() ? std::vector<Logged>() : found->second;
}

// Whether every file and folder of the tree is one of `expected`, with its bytes.
bool holdsOnlyFrom(const std::map<std::string, QByteArray>& tree,
                   const std::map<std::string, QByteArray>& expected) {
    // The check goes one way: an entry missing from the tree is no failure, and an empty tree
    // passes. A tree with just "other.txt" passes against `others` below; one that also has
    // "Case.txt" fails.
    return std::all_of(tree.begin(), tree.end(), [&](const auto& entry) {
        const auto found = expected.find(entry.first);
        return found != expected.end() && found->second == entry.second;
    });
}

// An error of the names' own kinds: the name clashes or can't be held.
bool isNameError(const Logged& e) {
    // Relies on the name errors being numbered in one row from kNameClash to kNameNotAscii; a new
    // one must fall inside that range to be counted.
    return e.domain == errorDomainCode::kOwn && e.error >= ownError::kNameClash &&
           e.error <= ownError::kNameNotAscii;
}

} // namespace

TEST_P(NameClashRuns, NamesThatDifferOnlyInCaseKeepTheirBytesOnBothSidesOverThreeRuns) {
    // Different contents and dates; a folder pair too; and items with no clash.
    writeFile(plain + "/Case.txt", "upper", 3000);
    writeFile(plain + "/case.txt", "lower", 2000);
    ASSERT_EQ(::mkdir((plain + "/Photos").c_str(), 0755), 0);
    ASSERT_EQ(::mkdir((plain + "/photos").c_str(), 0755), 0);
    writeFile(plain + "/Photos/a.jpg", "a", 3000);
    writeFile(plain + "/photos/b.jpg", "b", 3000);
    writeFile(plain + "/other.txt", "other", 3000);
    ASSERT_EQ(::mkdir((plain + "/sub").c_str(), 0755), 0);
    writeFile(plain + "/sub/inner.txt", "inner", 3000);
    // Keys are written as treeOf gives them: a folder ends in "/" and has empty contents.
    const std::map<std::string, QByteArray> clashing = {
        {"Case.txt", "upper"}, {"case.txt", "lower"}, {"Photos/", {}},
        {"Photos/a.jpg", "a"}, {"photos/", {}},       {"photos/b.jpg", "b"},
    };

    const std::map<std::string, QByteArray> others = {
        {"other.txt", "other"}, {"sub/", {}}, {"sub/inner.txt", "inner"}};
    // The plain side must hold all nine entries, the six clashing and the three others, after each
    // run.
    std::map<std::string, QByteArray> expectedPlain = clashing;
    expectedPlain.insert(others.begin(), others.end());
    // Later runs start from the store the earlier ones left. A clashing name that is absent from
    // the folding root mustn't be taken there for a deletion and removed from the plain side.
    for (int round = 1; round <= 3; ++round) {
        SCOPED_TRACE("run " + std::to_string(round));
        const auto events = run();
        // The log names a folder without the "/" that treeOf adds.
        for (const char* item : {"Case.txt", "case.txt", "Photos", "photos"})
            EXPECT_TRUE(reported(eventsOf(events, item), kClash)) << item;
        // A clash of two folders is reported on the folders themselves, not again on the files in
        // them.
        EXPECT_TRUE(eventsOf(events, "Photos/a.jpg").empty());
        EXPECT_TRUE(eventsOf(events, "photos/b.jpg").empty());

        EXPECT_EQ(treeOf(plain), expectedPlain);
        // Nothing of the clashing names reached the folding root; what did is the others'.
        EXPECT_TRUE(holdsOnlyFrom(treeOf(folding), others));
    }
}

// CASE.TXT is dated between the other two spellings, 2000 seconds ago against 3000 and 1000, so it
// is newer than one and older than the other. Neither a newer nor an older date may let a variant
// win.
TEST_P(NameClashRuns, AVariantTheFoldingRootHoldsAlreadyIsNeitherReplacedNorDeleted) {
    writeFile(plain + "/Case.txt", "upper", 3000);
    writeFile(plain + "/case.txt", "lower", 1000);
    writeFile(folding + "/CASE.TXT", "on the folding root", 2000);
    writeFile(plain + "/Notes.txt", "notes", 3000);
    // A variant alone on each side is a clash too: neither replaces the other.
    writeFile(folding + "/notes.txt", "other notes", 2000);
    // Taken before the first run, so every round is compared with the starting state and not with
    // the round before.
    const auto plainBefore = treeOf(plain);
    const auto foldingBefore = treeOf(folding);
    for (int round = 1; round <= 3; ++round) {
        SCOPED_TRACE("run " + std::to_string(round));
        const auto events = run();
        // Each spelling is reported under its own name, whichever side it is on.
        for (const char* item : {"Case.txt", "case.txt", "CASE.TXT", "Notes.txt", "notes.txt"})
            EXPECT_TRUE(reported(eventsOf(events, item), kClash)) << item;
        // No item here is free of a clash, so nothing may be copied and both trees must stay
        // exactly equal.
        EXPECT_EQ(treeOf(plain), plainBefore);
        EXPECT_EQ(treeOf(folding), foldingBefore);
    }
}

TEST_P(NameClashRuns, NamesTheFoldingRootCantHoldFailAloneOverThreeRuns) {
    if (GetParam() == Folding::Ext4CaseFolding) GTEST_SKIP() << "ext4 holds these names";
    // The row with \xC3\xA9 is valid UTF-8 but not ASCII: it expects an error on Fat and 0 on
    // Exfat.
    const struct {
        std::string name;
        std::int32_t error; // 0: held and copied
    } cases[] = {
        {"a:b.txt", ownError::kNameForbiddenCharacter},
        {"star*.txt", ownError::kNameForbiddenCharacter},
        {"why?", ownError::kNameForbiddenCharacter},
        {"back\\slash", ownError::kNameForbiddenCharacter},
        {"bell\x07", ownError::kNameControlCharacter},
        {"bad\xFF.txt", ownError::kNameNotUtf8},
        {"trail.", ownError::kNameTrailingDotOrSpace},
        {"caf\xC3\xA9.txt", GetParam() == Folding::Fat ? ownError::kNameNotAscii : 0},
        {"ok.txt", 0},
    };
    std::map<std::string, QByteArray> expectedPlain;
    std::map<std::string, QByteArray> expectedFolding;
    for (const auto& c : cases) {
        // The contents include the file's own name, so bytes that ended up under another name
        // would show.
        writeFile(plain + '/' + c.name, QByteArray("bytes of ") + c.name.c_str(), 3000);
        expectedPlain[c.name] = QByteArray("bytes of ") + c.name.c_str();
        // On Fat only "ok.txt" passes here; on Exfat the \xC3\xA9 name does too.
        if (!c.error) expectedFolding[c.name] = expectedPlain[c.name];
    }
    // What a FAT volume would make of "trail." elsewhere: another item, copied as itself.
    writeFile(folding + "/trail", "the folding root's trail", 3000);
    // The plain side starts without "trail" and must have it after the first run, next to its own
    // "trail." with other bytes.
    expectedPlain["trail"] = expectedFolding["trail"] = "the folding root's trail";

    for (int round = 1; round <= 3; ++round) {
        SCOPED_TRACE("run " + std::to_string(round));
        const auto events = run();
        for (const auto& c : cases) {
            // The log names items by their text, in which bytes that are no UTF-8 are escaped.
            const std::vector<Logged> logged = eventsOf(
                events, nameBytesToText(QByteArrayView(c.name.data(), qsizetype(c.name.size())))
                            .toStdString());
            // A refused name must have this one event and no other; a name the root holds may have
            // other events, but no name error.
            if (c.error)
                EXPECT_EQ(logged, (std::vector<Logged>{
                                      {event::kCopyFailed, errorDomainCode::kOwn, c.error}}))
                    << c.name;
            else
                EXPECT_TRUE(std::none_of(logged.begin(), logged.end(), isNameError)) << c.name;
        }
        EXPECT_EQ(treeOf(plain), expectedPlain);
        EXPECT_TRUE(holdsOnlyFrom(treeOf(folding), expectedFolding));
        // Checked by name because holdsOnlyFrom would also pass if "trail" had gone.
        EXPECT_EQ(treeOf(folding).at("trail"), expectedFolding.at("trail"));
    }
}

// Three tests with three values make nine, named like "FoldingRoots/NameClashRuns.<test>/Fat".
INSTANTIATE_TEST_SUITE_P(FoldingRoots, NameClashRuns,
                         ::testing::Values(Folding::Fat, Folding::Exfat, Folding::Ext4CaseFolding),
                         foldingName);
