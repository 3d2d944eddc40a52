/*
 * Fills the scripts list with run scripts and a batch, gives two of them a queue status, and saves
 * one picture of the list and one of the whole window. The checks cover only that the window
 * appears and the pictures get written, not what they show.
 */
#include "EditorTestSupport.h"

#include "app/base/ScriptQueue.h"

#include <QDir>
#include <QTest>

#include <gtest/gtest.h>

using namespace vorn;
using namespace vorn::test;

using ScriptsListScreenshot = ScriptsListFixture;

// The list with run scripts, a batch, one script queued and one running, for review.
TEST_F(ScriptsListScreenshot, TheListWithAQueuedAndARunningScript) {
    firstScript().setName(QStringLiteral("Photos to backup disk"));
    model::RunScript* documents = addRunScript(QStringLiteral("Documents mirror"));
    model::RunScript* music = addRunScript(QStringLiteral("Music library"));
    model::BatchScript* nightly =
        addBatchScript(QStringLiteral("Nightly backups"), {&firstScript(), documents});
    queue.statuses[documents->uuid()] = app::kRunning;
    queue.statuses[nightly->uuid()] = app::kRunQueued;
    (void)music;
    view().selectRow(source().rowForRunScript(*documents));
    app::MainWindow& main = window();
    main.resize(1040, 660);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&main));
    // The statuses were put straight into the queue's map, so the pane is redrawn by hand; the
    // wait then lets pending paint events run before the grabs.
    pane().redisplay();
    QTest::qWait(50);

    const QString folder = qEnvironmentVariable("VORN_BUILD_DIR") + QStringLiteral("/screenshots");
    ASSERT_TRUE(QDir().mkpath(folder));
    const QString path = folder + QStringLiteral("/scripts-list.png");
    EXPECT_TRUE(view().grab().save(path)) << path.toStdString();
    EXPECT_TRUE(main.grab().save(folder + QStringLiteral("/main-window-scripts-list.png")));
}
