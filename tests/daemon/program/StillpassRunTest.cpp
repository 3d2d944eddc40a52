#include "StillpassRunFixture.h"

#include <QDir>
#include <QProcess>

#include <memory>
#include <vector>

using namespace vorn;

namespace {

using StillpassRunTest = test::StillpassRunFixture;

} // namespace

TEST_F(StillpassRunTest, AFileMadeJustBeforeARunWhileTheDaemonWorksThroughABacklogIsCopied) {
    shell(QStringLiteral("mkdir -p '%1/a' && echo kept > '%1/a/kept'").arg(source()));
    ASSERT_TRUE(runBackup().succeeded());
    for (int round = 0; round < 3; ++round) {
        SCOPED_TRACE(round);
        // Eight processes make 48,000 files beside the roots: the daemon has a backlog.
        std::vector<std::unique_ptr<QProcess>> busy;
        for (int writer = 0; writer < 8; ++writer) {
            const QString folder =
                mountPoint + QStringLiteral("/busy/%1/%2").arg(round).arg(writer);
            busy.push_back(std::make_unique<QProcess>());
            busy.back()->start(QStringLiteral("/bin/sh"),
                               {QStringLiteral("-c"),
                                QStringLiteral("mkdir -p '%1' && cd '%1' && seq 6000 | xargs touch")
                                    .arg(folder)});
        }
        for (const auto& writer : busy)
            ASSERT_TRUE(writer->waitForStarted());
        const QString name = QStringLiteral("a/made-before-run-%1").arg(round);
        shell(QStringLiteral("echo new > '%1'").arg(source(name)));
        runTrustedBackup();
        EXPECT_EQ(contentsOf(destination(name)), "new\n");
        for (const auto& writer : busy)
            ASSERT_TRUE(writer->waitForFinished(120'000));
    }
}
