#include "LogWindowEngineFixture.h"
#include "PreviewRows.h"

#include "logs/preview/PreviewActionColumn.h"

#include "support/EventLoopGaps.h"
#include "support/ProcessSignal.h"
#include "support/StoppedProcess.h"

#include <QDir>
#include <QMenu>
#include <QPainter>
#include <QTest>

#include <gtest/gtest.h>

#include <csignal>

using namespace vorn;
using namespace vorn::test;

namespace {

// The preview of "Photos" over A (one.jpg, two.txt, Album/three.jpg) and an empty B.
class LogWindowEngine : public LogWindowEngineFixture {
protected:
    void fillFolders(TempDir& dir) override {
        dir.writeFile(QStringLiteral("A/one.jpg"), "1");
        dir.writeFile(QStringLiteral("A/two.txt"), "2");
        dir.makeFolder(QStringLiteral("A/Album"));
        dir.writeFile(QStringLiteral("A/Album/three.jpg"), "3");
    }
};

} // namespace

TEST_F(LogWindowEngine, TheEngineGetsTheFilterWithItsOwnSeverityBitsSet) {
    // Every action shown: nothing is hidden, as the engine's own bits came with the mask.
    EXPECT_TRUE(hiddenBecomes(0));
    log().actionChanged(3); // No Actions
    EXPECT_TRUE(hiddenBecomes(uint(items)));
    log().actionChanged(1); // All Actions
    EXPECT_TRUE(hiddenBecomes(0));
    // The same mask without those bits would hide everything.
    ASSERT_TRUE(engine.client->setFilterWithString(QString(), 0x1F8).ok());
    EXPECT_EQ(engine.hidden(), uint(items));
    log().propagateFiltering();
    EXPECT_TRUE(hiddenBecomes(0));

    log().searchStringChanged(QStringLiteral("ONE.JPG"));
    // Only one.jpg stays, and the top that holds it.
    EXPECT_TRUE(QTest::qWaitFor([&] { return engine.hidden() > 0; }, PreviewingEngine::kWaitMs));
    EXPECT_EQ(engine.hidden(), uint(items) - 2);
    log().searchStringChanged(QString());
    EXPECT_TRUE(hiddenBecomes(0));
}

TEST_F(LogWindowEngine, ThePreviewRowStandsAboveTheRunsThroughReloadsUntilThePreviewEnds) {
    const QString run = writeRun(*photos, day(1), model::kRunResultCompleted)->uuid();
    log().reloadData();
    const QModelIndex top = previewRow();
    EXPECT_TRUE(top.data().toString().startsWith(QStringLiteral("Preview")));
    // Below it the script's runs, the preview's own record under way among them.
    const QStringList runs = shownRuns();
    EXPECT_TRUE(runs.contains(run));
    EXPECT_TRUE(log().inPreviewMode());

    // The background check leaves the list alone while a preview shows; filtering brings the
    // preview row back over the engine's newly filtered tree.
    writeRun(*photos, day(2), model::kRunResultCompleted);
    log().findNewBackgroundRuns();
    EXPECT_EQ(shownRuns(), runs);
    log().searchStringChanged(QStringLiteral("one"));
    previewRow();
    EXPECT_EQ(shownRuns(), runs);
    // Nothing is deleted in preview mode.
    selectTopRows({1, 2});
    QTest::keyClick(&outline(), Qt::Key_Delete);
    EXPECT_EQ(shownRuns(), runs);

    log().disablePreviewModeForScript(*photos);
    EXPECT_EQ(rows().previewRow(), nullptr);
    EXPECT_FALSE(log().inPreviewMode());
    log().reloadData();
    EXPECT_EQ(shownRuns().size(), runs.size() + 1);
    EXPECT_EQ(rows().previewRow(), nullptr);
}

TEST_F(LogWindowEngine, RowsMenusAndFilteringNeverWaitForAStoppedEngine) {
    ASSERT_TRUE(hiddenBecomes(0));
    const QModelIndex top = previewRow();
    expand(top);
    const QModelIndex album = previewRowNamed(rows(), top, QStringLiteral("Album"));
    const QModelIndex one = previewRowNamed(rows(), top, QStringLiteral("one.jpg"));
    ASSERT_TRUE(album.isValid() && one.isValid());
    ASSERT_TRUE(stopProcess(engine.enginePid()));
    stopped = true;
    // A blocking call would hold the event loop for a second or more.
    EventLoopGaps gaps;
    outline().expand(album);
    rows().rowCount(album);
    QMenu* menu = actionColumn().popUp(one.siblingAtColumn(1), QPoint());
    ASSERT_NE(menu, nullptr);
    menu->hide();
    log().actionChanged(3);
    log().searchStringChanged(QStringLiteral("one"));
    log().showDoNothingsChanged();
    log().filteringChanged(true, false, true);
    log().propagateFiltering();
    QTest::qWait(2 * app::RemoteItemCalls::kCallTimeoutMs + 500);
    gaps.stop();
    EXPECT_LT(gaps.longestMs(), 500);

    // Once it goes on, the engine has the last filter sent.
    ASSERT_TRUE(signalProcess(engine.enginePid(), SIGCONT));
    stopped = false;
    log().searchStringChanged(QString());
    log().actionChanged(1);
    EXPECT_TRUE(hiddenBecomes(0));
}

TEST_F(LogWindowEngine, APictureShowsThePreviewAboveARunWithAnItemsMenuOpen) {
    writeRun(*photos, day(14, 9), model::kRunResultCompleted,
             {{QStringLiteral("Holiday"), 6}, {QStringLiteral("Holiday/beach.jpg"), 3}});
    delegate->reloadScripts();
    delegate->showScriptsPane();
    window().resize(900, 640);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window()));
    const QModelIndex top = previewRow();
    expand(top);
    expand(previewRowNamed(rows(), top, QStringLiteral("Album")));
    const QModelIndex two = previewRowNamed(rows(), top, QStringLiteral("two.txt"));
    ASSERT_TRUE(two.isValid());
    const QRect cell = outline().visualRect(two.siblingAtColumn(1));
    QMenu* menu = actionColumn().popUp(two.siblingAtColumn(1),
                                       outline().viewport()->mapToGlobal(cell.bottomLeft()));
    ASSERT_NE(menu, nullptr);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(menu));

    // The menu is a window of its own: drawn over the main window where it opened.
    QImage picture = window().grab().toImage();
    QPainter painter(&picture);
    painter.drawPixmap(window().mapFromGlobal(menu->pos()), menu->grab());
    painter.end();
    menu->hide();
    const QString folder = qEnvironmentVariable("VORN_BUILD_DIR") + QStringLiteral("/screenshots");
    ASSERT_TRUE(QDir().mkpath(folder));
    const QString path = folder + QStringLiteral("/log-window-preview.png");
    EXPECT_TRUE(picture.save(path)) << path.toStdString();
}
