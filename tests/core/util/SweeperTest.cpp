#include "support/Skip.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTest>

#include <gtest/gtest.h>

namespace {

QString readAll(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()).trimmed() : QString();
}

// There, and not a zombie that its new parent hasn't reaped yet.
bool processRuns(const QString& pid) {
    const QString stat = readAll(QStringLiteral("/proc/%1/stat").arg(pid));
    const qsizetype close = stat.lastIndexOf(u')');
    return close >= 0 && close + 2 < stat.size() && stat.at(close + 2) != u'Z';
}

} // namespace

TEST(Sweeper, ATestProcessKilledWithAMountedImageATmpfsAChildAndATreeToRemoveLeavesNoneBehind) {
    VORN_SKIP_UNLESS_ROOT();
    QProcess killed;
    killed.start(QStringLiteral(VORN_TEST_LEFT_BEHIND), {});
    ASSERT_TRUE(killed.waitForFinished(120000));
    ASSERT_EQ(killed.exitStatus(), QProcess::CrashExit)
        << killed.readAllStandardError().toStdString();
    const QStringList left =
        QString::fromLocal8Bit(killed.readAllStandardOutput()).trimmed().split(u' ');
    ASSERT_EQ(left.size(), 5) << killed.readAllStandardError().toStdString();
    const QString device = left.at(0).section(u'/', -1);
    const QString& child = left.at(1);
    const QString& folder = left.at(2);
    const QString image = folder + QStringLiteral("/volume.img");
    const QString& tree = left.at(4);

    // Its mounts were its own: they never reached this process's table.
    EXPECT_FALSE(readAll(QStringLiteral("/proc/self/mountinfo")).contains(folder));
    const auto swept = [&] {
        return readAll(QStringLiteral("/sys/class/block/%1/loop/backing_file").arg(device)) !=
                   image &&
               !processRuns(child) && !QFileInfo::exists(tree);
    };
    EXPECT_TRUE(QTest::qWaitFor(swept, 60000))
        << device.toStdString() << ", the child " << child.toStdString() << " or the tree "
        << tree.toStdString() << " is still there";
    EXPECT_TRUE(QFileInfo::exists(image)) << "the folder stays for a look";
    QDir(folder).removeRecursively();
    QDir(left.at(3)).removeRecursively();
}
