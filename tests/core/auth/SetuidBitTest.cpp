#include "core/auth/SetuidBit.h"

#include "support/Skip.h"
#include "support/TempDir.h"

#include <QFile>
#include <QProcess>

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

namespace {

// A copy of the helper program at dir/<folder>/helper: setSUIDBit acts on the running
// executable, so each case runs its own copy. dir itself is root's, mode 0755, in /var/tmp.
QString copyOfHelper(const vorn::test::TempDir& dir, const QString& folder, uid_t folderOwner,
                     mode_t folderMode, uid_t owner, mode_t mode = 0755) {
    ::chmod(dir.path().toLocal8Bit().constData(), 0755);
    const QString place = dir.filePath(folder);
    const QByteArray nativePlace = place.toLocal8Bit();
    if (::mkdir(nativePlace.constData(), 0700) != 0 ||
        ::chown(nativePlace.constData(), folderOwner, folderOwner) != 0 ||
        ::chmod(nativePlace.constData(), folderMode) != 0)
        return {};
    const QString copy = place + QStringLiteral("/helper");
    if (!QFile::copy(QStringLiteral(VORN_AUTH_TEST_HELPER), copy)) return {};
    const QByteArray path = copy.toLocal8Bit();
    if (::chown(path.constData(), owner, owner) != 0 || ::chmod(path.constData(), mode) != 0)
        return {};
    return copy;
}

struct Outcome {
    int exitCode = -1;
    QString standardError;
};

Outcome run(const QString& program, const QStringList& args) {
    QProcess process;
    process.start(program, args);
    process.waitForFinished(30000);
    return {process.exitCode(), QString::fromLocal8Bit(process.readAllStandardError())};
}

struct stat statOf(const QString& path) {
    struct stat st {};
    ::stat(path.toLocal8Bit().constData(), &st);
    return st;
}

const QStringList kAsNobody = {QStringLiteral("--reuid=65534"), QStringLiteral("--regid=65534"),
                               QStringLiteral("--clear-groups")};

} // namespace

TEST(SetuidBit, SetsTheBitOnlyOnRootsExecutableInARootOwnedPlace) {
    VORN_SKIP_UNLESS_ROOT();
    constexpr uid_t kNobody = 65534;
    const struct {
        const char* what;
        uid_t folderOwner;
        mode_t folderMode;
        uid_t owner;
        mode_t mode;
        bool repaired;
    } cases[] = {
        {"root's file in root's folder", 0, 0755, 0, 0755, true},
        {"root's file in root's sticky folder open to all", 0, 01777, 0, 0755, true},
        {"a user's file", 0, 0755, kNobody, 0755, false},
        {"root's file that others may write", 0, 0755, 0, 0775, false},
        {"root's file in a user's folder", kNobody, 0755, 0, 0755, false},
        {"root's file in a folder open to all", 0, 0777, 0, 0755, false},
        {"root's file in a folder its group may write", 0, 0775, 0, 0755, false},
    };
    vorn::test::TempDir dir;
    int round = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const QString helper = copyOfHelper(dir, QString::number(++round), c.folderOwner,
                                            c.folderMode, c.owner, c.mode);
        ASSERT_FALSE(helper.isEmpty());

        const Outcome outcome = run(helper, {QStringLiteral("suid")});
        EXPECT_EQ(outcome.exitCode == 0, c.repaired) << outcome.standardError.toStdString();
        const struct stat st = statOf(helper);
        EXPECT_EQ(st.st_uid, c.owner);
        EXPECT_EQ(st.st_mode & 07777, c.repaired ? 04755u : c.mode);
        if (!c.repaired) {
            EXPECT_TRUE(
                outcome.standardError.contains(QStringLiteral("is not a root-owned install place")))
                << outcome.standardError.toStdString();
        }
    }
}

TEST(SetuidBit, AnExecutableAlreadySetuidRootIsLeftAsItIs) {
    VORN_SKIP_UNLESS_ROOT();
    vorn::test::TempDir dir;
    const QString helper = copyOfHelper(dir, QStringLiteral("bin"), 0, 0755, 0, 04755);
    ASSERT_FALSE(helper.isEmpty());

    // Set-uid root, it finds the bit in place even when an ordinary user starts it.
    const Outcome again =
        run(QStringLiteral("setpriv"), kAsNobody + QStringList{helper, QStringLiteral("suid")});
    EXPECT_EQ(again.exitCode, 0) << again.standardError.toStdString();
    EXPECT_TRUE(again.standardError.contains(QStringLiteral("Already set to run as root")));
    EXPECT_EQ(statOf(helper).st_mode & 07777, 04755u);
}

TEST(SetuidBit, FailsWithoutRootAndChangesNothing) {
    VORN_SKIP_UNLESS_ROOT();
    vorn::test::TempDir dir;
    const QString helper = copyOfHelper(dir, QStringLiteral("bin"), 0, 0755, 0);
    ASSERT_FALSE(helper.isEmpty());

    const Outcome outcome =
        run(QStringLiteral("setpriv"), kAsNobody + QStringList{helper, QStringLiteral("suid")});
    EXPECT_NE(outcome.exitCode, 0);
    EXPECT_TRUE(
        outcome.standardError.contains(QStringLiteral("Not run as root--can't set setuid bit")))
        << outcome.standardError.toStdString();
    EXPECT_EQ(statOf(helper).st_mode & 07777, 0755u);
}
