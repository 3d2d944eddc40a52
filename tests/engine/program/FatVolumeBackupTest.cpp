// A backup from a local folder onto a FAT or exFAT volume, which holds no owners, modes,
// extended attributes or access control lists, and keeps dates in coarse steps.
#include "ProgramStores.h"
#include "support/Programs.h"
#include "support/Skip.h"
#include "support/SystemUsers.h"
#include "support/TempDir.h"
#include "support/VolumeFixtures.h"

#include <QFile>

#include <algorithm>
#include <iterator>

#include <gtest/gtest.h>

#include <acl/libacl.h>
#include <fcntl.h>
#include <sys/acl.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

using namespace vorn;
using vorn::test::kNobody;
using vorn::test::nativePath;

namespace {

struct SourceFile {
    const char* name;
    mode_t mode;
    bool nobodys;    // owned by nobody
    bool attribute;  // carries an extended attribute
    bool accessList; // carries an access control list
};

const SourceFile kFiles[] = {
    {"plain.txt", 0644, false, false, false}, {"secret.txt", 0600, true, false, false},
    {"run.sh", 0755, false, false, false},    {"tagged.txt", 0640, false, true, false},
    {"shared.txt", 0640, true, false, true},  {"inner/nested.txt", 0444, true, true, false},
};

void makeSource(test::TempDir& dir) {
    ASSERT_EQ(::chmod(nativePath(dir.makeFolder(QStringLiteral("source/inner"))).constData(), 0700),
              0);
    for (const SourceFile& file : kFiles) {
        const QString name = QString::fromLatin1(file.name);
        const QByteArray path = nativePath(
            dir.writeFile(QStringLiteral("source/") + name, "bytes of " + name.toUtf8() + "\n"));
        if (file.attribute) {
            ASSERT_EQ(::setxattr(path.constData(), "user.tag", "red", 3, 0), 0);
        }
        if (file.accessList) {
            acl_t acl = acl_from_text("u::rw-,u:nobody:r--,g::r--,m::r--,o::---");
            ASSERT_NE(acl, nullptr);
            ASSERT_EQ(acl_set_file(path.constData(), ACL_TYPE_ACCESS, acl), 0);
            acl_free(acl);
        }
        if (file.nobodys) {
            ASSERT_EQ(::chown(path.constData(), kNobody, kNobody), 0);
        }
        ASSERT_EQ(::chmod(path.constData(), file.mode), 0);
        // An odd second and nanoseconds: what FAT keeps of it is up to two seconds earlier.
        const timespec times[2] = {{0, UTIME_OMIT}, {1'600'000'001, 987'654'321}};
        ASSERT_EQ(::utimensat(AT_FDCWD, path.constData(), times, 0), 0);
    }
}

// The store's one script backs the source up onto the volume; dates count as equal only when
// they are, so that nothing but what the volume can keep of them decides.
void makeBackupStore(const QString& storePath, const QString& source, const QString& volume) {
    std::unique_ptr<store::ObjectContext> context;
    test::makeStoreWithBackupScript(storePath, QStringLiteral("Stick"), {source, volume}, context);
    context->insert(QStringLiteral("UserPreferences"))->setValue(u"slopSeconds", 0);
    ASSERT_TRUE(context->save().ok());
}

struct RunCounts {
    int result = -1;
    int successes = -1;
    int warnings = -1;
    int errors = -1;
};

RunCounts runBackup(const QString& storePath) {
    const ToolResult run =
        test::runBuiltProgram(QStringLiteral("vorn-engine"), {storePath, QStringLiteral("Stick")});
    EXPECT_EQ(run.exitCode, 0) << run.standardError.toStdString();
    const auto reader = test::readStore(storePath);
    QList<store::ManagedObject*> records = reader->fetch(QStringLiteral("RunLog")).value();
    std::sort(records.begin(), records.end(), [](auto* a, auto* b) {
        return a->value(u"startTime").toDateTime() < b->value(u"startTime").toDateTime();
    });
    if (records.isEmpty()) return {};
    const store::ManagedObject* last = records.last();
    return {last->value(u"result").toInt(), last->value(u"numSuccesses").toInt(),
            last->value(u"numWarnings").toInt(), last->value(u"numErrors").toInt()};
}

struct timespec modificationOf(const QString& path) {
    struct stat st {};
    EXPECT_EQ(::stat(nativePath(path).constData(), &st), 0) << path.toStdString();
    return st.st_mtim;
}

} // namespace

TEST(FatVolumeBackup, EveryFileArrivesWithAtMostAWarningPerAttributeAndASecondRunCopiesNothing) {
    VORN_SKIP_UNLESS_ROOT();
    const struct {
        const char* what;
        test::FuseFatVolume::Kind kind;
    } cases[] = {
        {"FAT", test::FuseFatVolume::Kind::Fat},
        {"exFAT", test::FuseFatVolume::Kind::ExFat},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        test::TempDir dir;
        const test::FuseFatVolume volume(dir, c.kind);
        if (volume.unavailable()) GTEST_SKIP() << volume.unavailable()->toStdString();
        const QString source = dir.filePath(QStringLiteral("source"));
        makeSource(dir);
        if (testing::Test::HasFatalFailure()) return;
        const QString storePath = dir.filePath(QStringLiteral("Vorn6Pro.vorndata"));
        makeBackupStore(storePath, source, volume.mountPoint());

        const RunCounts first = runBackup(storePath);
        EXPECT_EQ(first.result, 0);
        EXPECT_EQ(first.errors, 0);
        // The files and the folder; what the volume can't keep is told once for each kind:
        // owners, permissions, extended attributes, access control lists, creation dates.
        EXPECT_EQ(first.successes + first.warnings, int(std::size(kFiles)) + 1);
        EXPECT_GE(first.warnings, 1);
        EXPECT_LE(first.warnings, 5);
        for (const SourceFile& file : kFiles) {
            const QString name = QString::fromLatin1(file.name);
            QFile copy(volume.mountPoint() + u'/' + name);
            ASSERT_TRUE(copy.open(QIODevice::ReadOnly)) << file.name;
            EXPECT_EQ(copy.readAll(), "bytes of " + name.toUtf8() + "\n");
        }
        const timespec copied = modificationOf(volume.mountPoint() + QStringLiteral("/plain.txt"));

        const RunCounts second = runBackup(storePath);
        EXPECT_EQ(second.result, 0);
        EXPECT_EQ(second.successes, 0);
        EXPECT_EQ(second.warnings, 0);
        EXPECT_EQ(second.errors, 0);
        const timespec after = modificationOf(volume.mountPoint() + QStringLiteral("/plain.txt"));
        EXPECT_EQ(after.tv_sec, copied.tv_sec);
        EXPECT_EQ(after.tv_nsec, copied.tv_nsec);
    }
}
