#include "MainWindowTestSupport.h"

#include "app/panes/ScriptsPane.h"

#include <QDir>
#include <QTest>

using namespace vorn;
using namespace vorn::test;

namespace {

using MainWindowScreenshot = MainWindowFixture;

} // namespace

// The window as the user first meets it with two scripts, for review: placeholders stand where
// the program has no pane yet.
TEST_F(MainWindowScreenshot, TheMainWindowWithTwoScripts) {
    launchWindow();
    firstScript().setName(QStringLiteral("Photos to backup disk"));
    delegate->newScriptAction();
    delegate->currentScript()->setName(QStringLiteral("Documents mirror"));
    delegate->reloadScriptsTable();
    app::MainWindow& main = window();
    main.scriptsPane().selectRow(main.scriptsPane().rowForRunScript(firstScript()));
    main.resize(1040, 660);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&main));
    QTest::qWait(50);

    const QString folder = qEnvironmentVariable("VORN_BUILD_DIR") + QStringLiteral("/screenshots");
    ASSERT_TRUE(QDir().mkpath(folder));
    const QString path = folder + QStringLiteral("/main-window.png");
    EXPECT_TRUE(main.grab().save(path)) << path.toStdString();
}
