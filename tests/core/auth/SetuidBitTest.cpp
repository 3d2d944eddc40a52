#include "core/auth/SetuidBit.h"

#include "support/Skip.h"
#include "support/TempDir.h"

#include <QFile>
#include <QProcess>

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

namespace {

// A copy of the helper program in a folder every user can enter: setSUIDBit acts on the running
// executable, so each case runs its own copy.
QString copyOfHelper(const vorn::test::TempDir& dir, uid_t owner) {
    ::chmod(dir.path().toLocal8Bit().constData(), 0755);
    const QString copy = dir.filePath(QStringLiteral("helper"));
    if (!QFile::copy(QStringLiteral(VORN_AUTH_TEST_HELPER), copy)) return {};
    const QByteArray path = copy.toLocal8Bit();
    if (::chown(path.constData(), owner, owner) != 0 || ::chmod(path.constData(), 0755) != 0)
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

TEST(SetuidBit, GivesTheRunningExecutableToRootWithTheSetuidBit) {
    VORN_SKIP_UNLESS_ROOT();
    vorn::test::TempDir dir;
    const QString helper = copyOfHelper(dir, 65534);
    ASSERT_FALSE(helper.isEmpty());

    const Outcome first = run(helper, {QStringLiteral("suid")});
    EXPECT_EQ(first.exitCode, 0) << first.standardError.toStdString();
    const struct stat st = statOf(helper);
    EXPECT_EQ(st.st_uid, 0u);
    EXPECT_EQ(st.st_mode & 07777, 04755u);

    // Now set-uid root, it finds the bit in place even when an ordinary user starts it.
    const Outcome again =
        run(QStringLiteral("setpriv"), kAsNobody + QStringList{helper, QStringLiteral("suid")});
    EXPECT_EQ(again.exitCode, 0) << again.standardError.toStdString();
    EXPECT_TRUE(again.standardError.contains(QStringLiteral("Already set to run as root")));
}

TEST(SetuidBit, FailsWithoutRootAndChangesNothing) {
    VORN_SKIP_UNLESS_ROOT();
    vorn::test::TempDir dir;
    const QString helper = copyOfHelper(dir, 0);
    ASSERT_FALSE(helper.isEmpty());

    const Outcome outcome =
        run(QStringLiteral("setpriv"), kAsNobody + QStringList{helper, QStringLiteral("suid")});
    EXPECT_NE(outcome.exitCode, 0);
    EXPECT_TRUE(
        outcome.standardError.contains(QStringLiteral("Not run as root--can't set setuid bit")))
        << outcome.standardError.toStdString();
    EXPECT_EQ(statOf(helper).st_mode & 07777, 0755u);
}
