/*
 * Brings up two startup alerts through launches that fail and saves a picture of each under the
 * build tree. The fixture records an alert instead of showing it, so the picture is taken from a
 * message box built anew from the record.
 */
#include "AppTestSupport.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

using namespace vorn;
using namespace vorn::test;

namespace {

// The alert as the user sees it, kept under the build tree.
void writeScreenshot(const app::Alert& alert, const QString& name) {
    const std::unique_ptr<QMessageBox> box = app::makeAlertBox(alert);
    box->show();
    box->adjustSize();
    const QString folder = qEnvironmentVariable("VORN_BUILD_DIR") + QStringLiteral("/screenshots");
    ASSERT_TRUE(QDir().mkpath(folder));
    const QString path = folder + QLatin1Char('/') + name;
    EXPECT_TRUE(box->grab().save(path)) << path.toStdString();
    box->hide();
}

using AppStartupScreenshots = AppFixture;

} // namespace

TEST_F(AppStartupScreenshots, TheUpgradeAndTheDamagedStoreAlerts) {
    placeInstalledDaemon();
    makeStore(QStringLiteral("Scripts_v5"));
    alerts.answer({QStringLiteral("Quit")});
    EXPECT_FALSE(launch());
    ASSERT_EQ(alerts.shown.size(), 1u);
    writeScreenshot(alerts.shown.front(), QStringLiteral("alert-script-format-changed.png"));

    // The Quit above left the old store in place. Text written over it makes it a file that isn't
    // a database, so the second launch meets the other alert.
    QFile store(storePath());
    ASSERT_TRUE(store.open(QIODevice::WriteOnly | QIODevice::Truncate));
    store.write("not a store");
    store.close();
    alerts.shown.clear();
    EXPECT_FALSE(launch());
    ASSERT_EQ(alerts.shown.size(), 1u);
    writeScreenshot(alerts.shown.front(), QStringLiteral("alert-settings-cannot-be-opened.png"));
}
