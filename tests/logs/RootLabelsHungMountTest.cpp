#include "LogTreeFixture.h"

#include "app/roots/RootLabelLooks.h"
#include "logs/inspector/InspectorController.h"
#include "logs/inspector/InspectorSubItem.h"
#include "logs/preview/PreviewActionMenu.h"
#include "support/EventLoopGaps.h"
#include "support/ProcessSignal.h"
#include "support/Skip.h"
#include "support/VolumeFixtures.h"

#include <QSignalSpy>
#include <QTest>
#include <QTreeView>

#include <csignal>

using namespace vorn;

namespace {

using RootLabelsHungMount = test::LogTreeFixture;

constexpr quint8 kCopyFromFirstRoot = 100, kCopyFromSecondRoot = 99;

QString copyText(const QString& name, const QString& label) {
    return name + QStringLiteral(" (") + logs::copyFromTitle(label) + u')';
}

} // namespace

// Two roots of one name, one on a FUSE mount whose server is stopped: telling them apart needs
// their volumes, and every look at the mount hangs. The log's "Copy from" rows, the preview's
// action menu and the inspector's panels are drawn over and over meanwhile.
TEST_F(RootLabelsHungMount, LabelsOfRootsOnAHungMountNeverHoldTheWindowAndComeWhenItAnswers) {
    VORN_SKIP_UNLESS_ROOT();
    const QString source = dir.makeFolder("source/Photos"), mountPoint = dir.filePath("mount");
    ASSERT_TRUE(QDir().mkpath(mountPoint));
    test::MountPointGuard unmount(mountPoint);
    if (const std::optional<QString> why = test::mountFuseView(dir.filePath("source"), mountPoint))
        GTEST_SKIP() << why->toStdString();
    test::ContinueOnExit server{test::fuseServerOf(mountPoint)};
    ASSERT_GT(server.pid, 0);

    const QStringList paths = {mountPoint + "/Photos", dir.makeFolder("local/Photos")};
    for (const QString& path : paths)
        addRoot(path)->setValue(u"path", path);
    saveWriter();
    run->beginLogEntry(QStringLiteral("first.jpg"), kCopyFromFirstRoot);
    run->beginLogEntry(QStringLiteral("second.jpg"), kCopyFromSecondRoot);
    endRun();
    logs::RunLogReading* log = readRun();
    model::Script* ours = log->parentScript();
    context.scriptWithUuid = [ours](const QString&) { return ours; };

    ASSERT_TRUE(test::stopFuseServer(server.pid)); // every look at the mount now hangs
    QSignalSpy labelsSeen(&app::RootLabelLooks::shared(), &app::RootLabelLooks::labelsSeen);
    showTops({log}, false);
    QTreeView view;
    view.setModel(model.get());
    view.resize(600, 300);
    view.expandAll();
    logs::InspectorController inspector([](const QString&) { return 0; });
    ipc::PreviewChildSummary onBoth;
    onBoth.displayName = QStringLiteral("first.jpg");
    onBoth.existence = {true, true};
    const std::shared_ptr<logs::LogTreeItem> previewed =
        logs::LogTreeItem::previewRow(app::RemoteItem{}, onBoth, nullptr, model->context());
    previewed->setPreviewScriptUuid(QStringLiteral("ours"));
    inspector.inspectPreviewItem(*previewed, false);

    const QModelIndex top = model->index(0, 0);
    const auto rowTexts = [&] { return rowNames(top); };
    const auto menuTitles = [&] {
        QStringList titles;
        for (const logs::PreviewMenuEntry& entry :
             logs::previewActionMenu(onBoth, ours, false, false).entries)
            titles << entry.title;
        return titles.mid(1, 2);
    };
    const auto captions = [&] {
        QStringList texts;
        for (const QPointer<logs::InspectorSubItem>& panel : inspector.subItems())
            texts << (panel ? panel->caption() : QString());
        return texts;
    };

    // Each firing of a zero-delay timer draws the log and builds the menu.
    int shown = 0;
    QEventLoop loop;
    test::EventLoopGaps gaps([&] {
        view.viewport()->grab();
        (void)menuTitles();
        if (++shown == 300) loop.quit();
    });
    loop.exec();
    gaps.stop();
    // A look made on the window's thread would hold a firing until the mount answers.
    EXPECT_LT(gaps.longestMs(), 500);
    EXPECT_EQ(labelsSeen.count(), 0);

    // Meanwhile the roots are told apart by what their paths alone tell: their parent folders.
    const QStringList formats = app::rootLabelFormats(true);
    const QStringList byPaths =
        app::uniqueLabelsForPaths(paths, formats, app::rootVolumesFromPathsAlone(paths));
    EXPECT_EQ(byPaths, (QStringList{"Photos (within mount):", "Photos (within local):"}));
    EXPECT_TRUE(rowTexts().contains(copyText("first.jpg", byPaths[0])))
        << rowTexts().join(u'|').toStdString();
    EXPECT_EQ(menuTitles(), (QStringList{logs::copyFromTitle(byPaths[0]),
                                         logs::copyFromTitle(byPaths[1])}));
    EXPECT_EQ(captions(), app::uniqueLabelsForPaths(paths, app::rootLabelFormats(false),
                                                    app::rootVolumesFromPathsAlone(paths)));

    // Once the mount answers, every one of them reads the labels its volumes give.
    QSignalSpy redrawn(model.get(), &QAbstractItemModel::dataChanged);
    test::signalProcess(server.pid, SIGCONT);
    ASSERT_TRUE(labelsSeen.wait(60000));
    EXPECT_FALSE(redrawn.isEmpty());
    const QStringList looked = app::uniqueLabelsForPreviewItem(ours, true);
    EXPECT_TRUE(QTest::qWaitFor(
        [&] { return rowTexts().contains(copyText("second.jpg", looked[1])); }, 5000))
        << rowTexts().join(u'|').toStdString();
    EXPECT_EQ(menuTitles(),
              (QStringList{logs::copyFromTitle(looked[0]), logs::copyFromTitle(looked[1])}));
    EXPECT_EQ(captions(), app::uniqueLabelsForPreviewItem(ours, false));
}
