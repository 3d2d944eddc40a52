#include "PreviewModeFixture.h"

#include "logs/inspector/InspectorController.h"
#include "logs/inspector/InspectorTablesDataSource.h"
#include "support/EventLoopGaps.h"
#include "support/Skip.h"
#include "support/VolumeFixtures.h"

#include <QStandardItemModel>

#include <gtest/gtest.h>

using namespace vorn;
using namespace vorn::test;

namespace {

// The preview of "Photos" whose root "A" is a FUSE view of itself, made while the view answers;
// the test then stops its server, so that every look at "A" hangs.
class InspectorHungMount : public PreviewModeFixture {
protected:
    void addFiles() override {
        if (::geteuid() != 0) return;
        const QString a = dir.filePath(QStringLiteral("A"));
        unmount = std::make_unique<MountPointGuard>(a);
        whyNoMount = mountFuseView(a, a);
        if (!whyNoMount) server.pid = fuseServerOf(a);
    }
    void TearDown() override {
        // The engine and the mount go only once the view answers again.
        signalProcess(server.pid, SIGCONT);
        inspector.reset();
        PreviewModeFixture::TearDown();
        unmount.reset();
    }

    std::unique_ptr<MountPointGuard> unmount;
    std::optional<QString> whyNoMount = QStringLiteral("needs root (CI runs as root)");
    ContinueOnExit server;
    std::unique_ptr<logs::InspectorController> inspector;
};

} // namespace

TEST_F(InspectorHungMount, ThePreviewsVolumesAndAFoldersSizeNeverHoldTheWindow) {
    if (whyNoMount) GTEST_SKIP() << whyNoMount->toStdString();
    ASSERT_GT(server.pid, 0);
    inspector = std::make_unique<logs::InspectorController>([](const QString&) { return 0; });
    inspector->setPreviewMode(mode.get());
    const QModelIndex top = showPreview();
    expand(top);
    logs::LogTreeItem& preview = *model->rowAt(top);
    logs::LogTreeItem& album = *model->rowAt(rowNamed(top, QStringLiteral("Album")));

    // Inspected once while "A" answers, so that the engine knows the items' attributes.
    inspector->inspectPreviewItem(preview, true);
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return inspector->tables().volumesTable().rowCount() > 0; }, kWaitMs));
    const std::uint64_t answers = inspector->answersTaken();
    inspector->inspectPreviewItem(album, false);
    ASSERT_TRUE(QTest::qWaitFor([&] { return inspector->answersTaken() == answers + 2; }, kWaitMs));
    inspector->reset();

    ASSERT_TRUE(stopFuseServer(server.pid)); // every look at "A" now hangs
    // The preview's statistics, with the change per volume, and then the folder on "A" are
    // inspected again while a zero-delay timer keeps firing, long enough for the engine's
    // answers, which each look at "A" then follows.
    QEventLoop loop;
    EventLoopGaps gaps([&] { view.viewport()->grab(); });
    inspector->inspectPreviewItem(preview, true);
    QTimer::singleShot(1000, &loop, [&] { inspector->inspectPreviewItem(album, false); });
    QTimer::singleShot(2500, &loop, &QEventLoop::quit);
    loop.exec();
    gaps.stop();
    EXPECT_LT(gaps.longestMs(), 500);

    // Once "A" answers, the statistics show its volume. The engine, which hung on "A" too, is
    // asked again until it answers.
    signalProcess(server.pid, SIGCONT);
    QElapsedTimer sinceAsked;
    EXPECT_TRUE(QTest::qWaitFor(
        [&] {
            if (inspector->tables().volumesTable().rowCount() > 0) return true;
            if (!sinceAsked.isValid() || sinceAsked.elapsed() > 1000) {
                sinceAsked.start();
                inspector->reset();
                inspector->inspectPreviewItem(preview, true);
            }
            return false;
        },
        kWaitMs));
}
