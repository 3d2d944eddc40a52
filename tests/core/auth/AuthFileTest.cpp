/*
 * Tests the file that records which users are authorized, through its public getters and setters
 * and by looking at the file on disk. The fixture deletes the support folder around each test, so
 * each starts with no file and sets up what it needs, by a setter or by writing raw contents.
 * Tests that call the setters run only as root, and one drops its effective uid for a while to act
 * as an ordinary user. The last starts several processes to write at once.
 */
#include "core/auth/AuthFile.h"

#include "core/util/Paths.h"
#include "support/Skip.h"

#include <QDir>
#include <QFile>
#include <QProcess>

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdlib>
#include <sys/stat.h>
#include <unistd.h>

using namespace vorn;
using namespace vorn::auth;

namespace {

// A missing file and an empty one both read as empty bytes, so a test that cares about the
// difference has to check for existence itself.
QByteArray readAuthFile() {
    QFile file(authFilePath());
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

void writeAuthFile(const QByteArray& contents) {
    // The fixture removes the folder before each test, so it has to be made again before the file
    // can be opened.
    QDir().mkpath(paths::systemSupportFolder());
    QFile file(authFilePath());
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(contents);
}

// The entries go in as raw XML without escaping, so callers can also pass values that aren't
// booleans.
QByteArray plistWith(const QByteArray& entries) {
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
           "<!DOCTYPE plist PUBLIC \"-//Apple//DTD PLIST 1.0//EN\" "
           "\"http://www.apple.com/DTDs/PropertyList-1.0.dtd\">\n"
           "<plist version=\"1.0\"><dict>" +
           entries + "</dict></plist>\n";
}

// Runs a piece of the test with another effective uid, as an ordinary user's process would.
class EffectiveUid {
public:
    // Only the effective uid changes. The real and saved ones stay root's, which is what lets the
    // destructor switch back.
    explicit EffectiveUid(uid_t uid) { ok_ = ::seteuid(uid) == 0; }
    ~EffectiveUid() {
        if (::seteuid(0) != 0) std::abort(); // the rest of the process must not go on as nobody
    }
    bool ok() const { return ok_; }

private:
    bool ok_;
};

class AuthFile : public testing::Test {
protected:
    // Clearing beforehand as well covers what an aborted run left behind. The whole folder goes,
    // so nothing else worth keeping may live in it.
    void SetUp() override { QDir(paths::systemSupportFolder()).removeRecursively(); }
    void TearDown() override { QDir(paths::systemSupportFolder()).removeRecursively(); }
};

} // namespace

TEST_F(AuthFile, MissingFileAllowsNobody) {
    EXPECT_FALSE(allUsersHaveAuth());
    EXPECT_FALSE(userHasAuth(QStringLiteral("root")));
}

TEST_F(AuthFile, GrantIsStoredAsAnXmlPropertyListOwnedByRoot) {
    VORN_SKIP_UNLESS_ROOT();
    ASSERT_TRUE(setUserHasAuth(QStringLiteral("alice"), true).ok());
    EXPECT_TRUE(userHasAuth(QStringLiteral("alice")));
    EXPECT_FALSE(userHasAuth(QStringLiteral("bob")));
    EXPECT_FALSE(allUsersHaveAuth());

    const QByteArray contents = readAuthFile();
    EXPECT_TRUE(contents.startsWith("<?xml")) << contents.constData();
    EXPECT_TRUE(contents.contains("<key>alice</key>"));
    // The switch for all users is written along with the first grant, although nobody has set it.
    EXPECT_TRUE(contents.contains("<key>!allUsersHaveAuth</key>"));
    struct stat st {};
    ASSERT_EQ(::stat(authFilePath().toLocal8Bit().constData(), &st), 0);
    EXPECT_EQ(st.st_uid, 0u);
    EXPECT_EQ(st.st_gid, 0u);
    // The mask drops the file type but keeps the setuid, setgid and sticky bits, so any of those
    // being set would fail too.
    EXPECT_EQ(st.st_mode & 07777, 0644u);
    // No temporary file may remain beside the finished one after a successful write.
    EXPECT_EQ(
        QDir(paths::systemSupportFolder()).entryList({QStringLiteral("auth.tmp.*")}, QDir::Files),
        QStringList());
}

TEST_F(AuthFile, AllUsersSwitchOverridesAUsersNo) {
    VORN_SKIP_UNLESS_ROOT();
    // The refusal is stored first, so the switch has an explicit no to override; "anyone" shows
    // that it also covers names without an entry.
    ASSERT_TRUE(setUserHasAuth(QStringLiteral("alice"), false).ok());
    EXPECT_FALSE(userHasAuth(QStringLiteral("alice")));
    ASSERT_TRUE(setAllUsersHaveAuth(true).ok());
    EXPECT_TRUE(allUsersHaveAuth());
    EXPECT_TRUE(userHasAuth(QStringLiteral("alice")));
    EXPECT_TRUE(userHasAuth(QStringLiteral("anyone")));
}

TEST_F(AuthFile, NonRootWriterLeavesTheFileByteIdentical) {
    VORN_SKIP_UNLESS_ROOT();
    ASSERT_TRUE(setUserHasAuth(QStringLiteral("alice"), true).ok());
    const QByteArray before = readAuthFile();
    struct stat stBefore {};
    ASSERT_EQ(::stat(authFilePath().toLocal8Bit().constData(), &stBefore), 0);
    // Declared outside the block so the results survive it: the checks and the second reading of
    // the file then run as root again.
    Status grantSelf, openToAll;
    {
        EffectiveUid nobody(65534);
        ASSERT_TRUE(nobody.ok());
        grantSelf = setUserHasAuth(QStringLiteral("me"), true);
        openToAll = setAllUsersHaveAuth(true);
    }
    ASSERT_FALSE(grantSelf.ok());
    EXPECT_EQ(grantSelf.error().code(), EPERM);
    EXPECT_FALSE(openToAll.ok());
    EXPECT_EQ(readAuthFile(), before);
    struct stat stAfter {};
    ASSERT_EQ(::stat(authFilePath().toLocal8Bit().constData(), &stAfter), 0);
    // Equal bytes alone would miss a file that was replaced by an identical copy; the inode number
    // would change in that case.
    EXPECT_EQ(stAfter.st_ino, stBefore.st_ino);
    EXPECT_FALSE(userHasAuth(QStringLiteral("me")));
}

TEST_F(AuthFile, ReadsHandWrittenFilesStrictly) {
    struct Case {
        const char* label;
        QByteArray contents;
        QString name;
        bool allowed;
    };
    // Only a real boolean true grants anything, and the switch for all users beats a user's own
    // false. The name with a NUL would match alice if it were compared as a C string. In the
    // deeply nested case alice's own entry is good, but the excess depth elsewhere makes the whole
    // file count for nothing.
    const Case cases[] = {
        {"granted user", plistWith("<key>alice</key><true/>"), QStringLiteral("alice"), true},
        {"refused user", plistWith("<key>alice</key><false/>"), QStringLiteral("alice"), false},
        {"all users on", plistWith("<key>!allUsersHaveAuth</key><true/><key>alice</key><false/>"),
         QStringLiteral("alice"), true},
        {"a text YES is no boolean", plistWith("<key>alice</key><string>YES</string>"),
         QStringLiteral("alice"), false},
        {"no empty account name", plistWith("<key></key><true/>"), QString(), false},
        {"a NUL doesn't cut the name short", plistWith("<key>alice</key><true/>"),
         QStringLiteral("alice") + QChar(0) + QStringLiteral("x"), false},
        {"garbage", QByteArray("not a property list"), QStringLiteral("alice"), false},
        {"not a dictionary", QByteArray("<plist version=\"1.0\"><array><true/></array></plist>"),
         QStringLiteral("alice"), false},
        {"nested 200,000 deep",
         plistWith("<key>alice</key><true/><key>deep</key>" +
                   QByteArray("<array>").repeated(200'000) + QByteArray("</array>").repeated(200'000)),
         QStringLiteral("alice"), false},
    };
    for (const Case& c : cases) {
        writeAuthFile(c.contents);
        EXPECT_EQ(userHasAuth(c.name), c.allowed) << c.label;
    }
}

TEST_F(AuthFile, WriteKeepsEverythingItDoesNotChange) {
    VORN_SKIP_UNLESS_ROOT();
    // The note is neither a user's boolean nor the switch, so it survives only if the writer
    // carries over entries it has no use for.
    writeAuthFile(plistWith("<key>alice</key><true/><key>note</key><string>kept</string>"));
    ASSERT_TRUE(setUserHasAuth(QStringLiteral("bob"), true).ok());
    EXPECT_TRUE(userHasAuth(QStringLiteral("alice")));
    EXPECT_TRUE(userHasAuth(QStringLiteral("bob")));
    EXPECT_TRUE(readAuthFile().contains("<string>kept</string>"));
}

TEST_F(AuthFile, UnreadableFileIsReplacedByTheFirstWrite) {
    VORN_SKIP_UNLESS_ROOT();
    // The explicit length of 9 is needed because the first byte is zero and would otherwise end
    // the text at once.
    writeAuthFile(QByteArray("\x00\x01garbage", 9));
    ASSERT_TRUE(setUserHasAuth(QStringLiteral("alice"), true).ok());
    EXPECT_TRUE(userHasAuth(QStringLiteral("alice")));
    EXPECT_FALSE(allUsersHaveAuth());
}

TEST_F(AuthFile, NamesThatCantBeAccountNamesAreRefused) {
    VORN_SKIP_UNLESS_ROOT();
    for (const QString& name :
         {QString(), QStringLiteral("alice") + QChar(0) + QStringLiteral("root")}) {
        const Status stored = setUserHasAuth(name, true);
        ASSERT_FALSE(stored.ok());
        EXPECT_EQ(stored.error().code(), EINVAL);
    }
    // Cutting the second name at its NUL would have granted alice. The missing file also shows
    // that a refused name stops the write before anything is created.
    EXPECT_FALSE(userHasAuth(QStringLiteral("alice")));
    EXPECT_FALSE(QFile::exists(authFilePath()));
}

// Each grant reads the file, adds a name and writes it back. Without exclusion between processes,
// two writers could start from the same contents and the later one would erase the other's grant.
TEST_F(AuthFile, ConcurrentWritersLoseNoGrant) {
    VORN_SKIP_UNLESS_ROOT();
    constexpr int kWriters = 8;
    constexpr int kGrantsEach = 6;
    std::vector<std::unique_ptr<QProcess>> writers;
    for (int w = 0; w < kWriters; ++w) {
        QStringList args{QStringLiteral("grant")};
        for (int g = 0; g < kGrantsEach; ++g)
            args << QStringLiteral("user%1_%2").arg(w).arg(g);
        // All the processes are started before any is waited for, so their writes can overlap. The
        // vector keeps them alive until then.
        auto process = std::make_unique<QProcess>();
        process->setProcessChannelMode(QProcess::ForwardedErrorChannel);
        process->start(QStringLiteral(VORN_AUTH_TEST_HELPER), args);
        writers.push_back(std::move(process));
    }
    for (auto& writer : writers) {
        ASSERT_TRUE(writer->waitForFinished(60000));
        EXPECT_EQ(writer->exitCode(), 0);
    }
    // All 8 * 6 = 48 names, user0_0 to user7_5, have to be there; a missing one means some write
    // was lost.
    for (int w = 0; w < kWriters; ++w)
        for (int g = 0; g < kGrantsEach; ++g)
            EXPECT_TRUE(userHasAuth(QStringLiteral("user%1_%2").arg(w).arg(g))) << w << "/" << g;
}
