/*
 * Runs programs as child processes and judges them from outside, by exit status, output and the
 * files they leave. The first test starts the built application once for each row of a table, with
 * its display settings and its home replaced. The second runs the project's start script with a
 * search path that leads to recording shell scripts, then reads their shared log to check which
 * commands ran and in what order.
 */
#include "app/base/ApplicationIdentity.h"
#include "support/Programs.h"
#include "support/TempDir.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QProcessEnvironment>

#include <gtest/gtest.h>

using namespace vorn;

namespace {

// The program's surroundings: a home of its own, and the display as the case names it.
QProcessEnvironment environmentWith(const test::TempDir& home,
                                    const QList<QPair<const char*, const char*>>& display) {
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // The variables inherited from the tester's own session go first, so a case with an empty
    // display list really has no display named.
    for (const char* name : {"QT_QPA_PLATFORM", "DISPLAY", "WAYLAND_DISPLAY"})
        environment.remove(QLatin1String(name));
    for (const auto& [name, value] : display)
        environment.insert(QLatin1String(name), QLatin1String(value));
    // The XDG folders are set as well as HOME, because inherited values would take precedence over
    // it and lead the program out of the temporary folder.
    environment.insert(QStringLiteral("HOME"), home.filePath(QStringLiteral("home")));
    environment.insert(QStringLiteral("XDG_DATA_HOME"), home.filePath(QStringLiteral("data")));
    environment.insert(QStringLiteral("XDG_CONFIG_HOME"), home.filePath(QStringLiteral("config")));
    environment.insert(QStringLiteral("XDG_CACHE_HOME"), home.filePath(QStringLiteral("cache")));
    return environment;
}

QStringList madeIn(const QString& folder) {
    QStringList made;
    // Hidden entries have to be asked for, or a dot file left in the home would go unnoticed.
    // Folders are listed too, so even an empty one counts as something made.
    QDirIterator it(folder, QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden,
                    QDirIterator::Subdirectories);
    while (it.hasNext())
        made << it.next();
    return made;
}

} // namespace

TEST(CommandLine, HelpVersionAndAMissingDisplayAreAnsweredWithoutAWindowOrAStore) {
    const QString version =
        QStringLiteral("%1 %2\n").arg(app::kApplicationName, app::kApplicationVersion);
    // The expected output is a part of what is printed, and the expected error is its beginning.
    // An empty output means nothing may be printed, while an empty error leaves standard error
    // unchecked.
    const struct {
        QStringList arguments;
        QList<QPair<const char*, const char*>> display;
        int status;
        QString output;
        QString error;
    } cases[] = {
        {{QStringLiteral("--help")}, {}, 0, QStringLiteral("Usage: vorn-pro [options]"), {}},
        {{QStringLiteral("-h")}, {{"DISPLAY", ":0"}}, 0, QStringLiteral("--version"), {}},
        {{QStringLiteral("--version")}, {}, 0, version, {}},
        {{QStringLiteral("/tmp"), QStringLiteral("-v")},
         {{"QT_QPA_PLATFORM", "offscreen"}},
         0,
         version,
         {}},
        // Nothing names a display.
        {{}, {}, 1, {}, QStringLiteral("Vorn Pro needs a graphical display, and none was found")},
        // One is named, but nobody serves it.
        {{},
         {{"DISPLAY", ":97"}},
         1,
         {},
         QStringLiteral("Vorn Pro couldn't open its window on the display. It needs a graphical "
                        "display")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.arguments.join(u' ').toStdString() + " " +
                     (c.display.isEmpty() ? "" : c.display.first().second));
        // A new folder for each case keeps what one run leaves from failing the next.
        test::TempDir home;
        ToolOptions options;
        options.environment = environmentWith(home, c.display);
        options.timeoutMs = 60'000;
        const ToolResult ran =
            test::runBuiltProgram(QStringLiteral("vorn-pro"), c.arguments, options);
        EXPECT_FALSE(ran.crashed) << ran.standardError.toStdString();
        EXPECT_EQ(ran.exitCode, c.status) << ran.standardError.toStdString();
        const QString output = QString::fromUtf8(ran.standardOutput);
        const QString error = QString::fromUtf8(ran.standardError);
        // Every string contains the empty one, so the check below would pass whatever was printed;
        // silence needs this test of its own.
        if (c.output.isEmpty()) {
            EXPECT_TRUE(output.isEmpty()) << output.toStdString();
        }
        EXPECT_TRUE(output.contains(c.output)) << output.toStdString();
        if (!c.error.isEmpty()) {
            EXPECT_TRUE(error.startsWith(c.error)) << error.toStdString();
            EXPECT_TRUE(error.contains(QLatin1String("xvfb-run -a vorn-pro")));
        }
        EXPECT_EQ(madeIn(home.path()), QStringList()) << "no store, no settings";
    }
}

TEST(RunScript, BuildsOnlyTheThreeProgramsAndStartsTheApplication) {
    // cmake, the package query and the application are stand-ins that write down their calls.
    test::TempDir tools;
    const QString calls = tools.filePath(QStringLiteral("calls"));
    tools.makeFolder(QStringLiteral("bin"));
    tools.makeFolder(QStringLiteral("build/bin"));
    const QByteArray record = "echo \"$(basename \"$0\") $*\" >> '" + calls.toLocal8Bit() + "'\n";
    ASSERT_TRUE(test::writeShellScript(tools.filePath(QStringLiteral("bin/cmake")), record));
    // Reports a package as installed and logs nothing, so its calls don't add to the lines counted
    // below.
    ASSERT_TRUE(test::writeShellScript(tools.filePath(QStringLiteral("bin/dpkg-query")),
                                       "printf 'install ok installed'\n"));
    const QString build = tools.filePath(QStringLiteral("build"));
    ASSERT_TRUE(test::writeShellScript(build + QStringLiteral("/bin/vorn-pro"), record));

    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("PATH"), tools.filePath(QStringLiteral("bin")) + u':' +
                                                   environment.value(QStringLiteral("PATH")));
    environment.insert(QStringLiteral("BUILD_DIR"), build);
    environment.insert(QStringLiteral("DISPLAY"), QStringLiteral(":0"));
    ToolOptions options;
    options.environment = environment;
    const QString script = qEnvironmentVariable("VORN_SOURCE_DIR") + QStringLiteral("/scripts/run");
    auto ran = ToolRunner::run(script, {QStringLiteral("--version")}, options);
    ASSERT_TRUE(ran.ok()) << ran.error().toString().toStdString();
    EXPECT_TRUE(ran->succeeded()) << ran->standardError.toStdString();

    QFile written(calls);
    ASSERT_TRUE(written.open(QIODevice::ReadOnly));
    const QStringList lines = QString::fromUtf8(written.readAll()).split(u'\n', Qt::SkipEmptyParts);
    // Stops the test on any other count, since the checks below index all three lines: configure,
    // build, start.
    ASSERT_EQ(lines.size(), 3) << lines.join(u'\n').toStdString();
    EXPECT_TRUE(lines[0].startsWith(QStringLiteral("cmake -S . -B ") + build));
    EXPECT_TRUE(lines[1].startsWith(QStringLiteral("cmake --build ") + build));
    // Matching the end of the line pins the whole target list: a fourth target after vornd would
    // fail here.
    EXPECT_TRUE(lines[1].endsWith(QLatin1String(" --target vorn-pro vorn-engine vornd")))
        << lines[1].toStdString();
    EXPECT_EQ(lines[2], QStringLiteral("vorn-pro --version"));
}
