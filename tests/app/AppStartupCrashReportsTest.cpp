/*
 * Lets a forked child die of SIGSEGV with the crash handler installed, then reads the report it
 * left and checks that the user is offered it a single time.
 */
#include "AppTestSupport.h"

#include "app/startup/CrashReports.h"

#include <QDir>
#include <QFile>

#include <csignal>
#include <sys/wait.h>
#include <unistd.h>

using namespace vorn;
using namespace vorn::test;

TEST(AppStartupCrashReports, AFatalSignalLeavesAReportThatTheNextLaunchOffersOnce) {
    TempDir dir;
    const QString folder = dir.filePath(QStringLiteral("Crash Reports"));
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    // The handler is installed in the child alone, so the test process keeps its own handling of
    // signals. The _exit is reached only if raise comes back, and then the check for a death by
    // signal fails.
    if (child == 0) {
        app::installCrashHandler(folder);
        ::raise(SIGSEGV);
        ::_exit(0);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFSIGNALED(status)) << "the process still dies of its signal";
    EXPECT_EQ(WTERMSIG(status), SIGSEGV);

    const QStringList reports = QDir(folder).entryList({QStringLiteral("*.crash")}, QDir::Files);
    ASSERT_EQ(reports.size(), 1);
    QFile report(QDir(folder).filePath(reports.front()));
    ASSERT_TRUE(report.open(QIODevice::ReadOnly));
    const QByteArray text = report.readAll();
    EXPECT_TRUE(text.contains("Signal: " + QByteArray::number(SIGSEGV))) << text.toStdString();
    EXPECT_TRUE(text.contains("Backtrace:"));

    ScriptedAlerts alerts;
    app::offerCrashReports(alerts, folder);
    ASSERT_EQ(alerts.shown.size(), 1u);
    EXPECT_EQ(alerts.shown.front().title, QStringLiteral("Vorn quit unexpectedly"));
    EXPECT_TRUE(alerts.shown.front().text.contains(folder));
    // Stands for a further launch: the number of alerts stays at 1.
    app::offerCrashReports(alerts, folder);
    EXPECT_EQ(alerts.shown.size(), 1u) << "offered once";
}
