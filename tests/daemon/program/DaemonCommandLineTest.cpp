/*
 * Runs the built daemon program as a child process with --install, --remove and an unknown
 * argument, and checks its exit code, its messages, the files it leaves and its systemctl calls.
 * The fixture points the program at temporary folders for the system root, the tools and the
 * install prefix, so files land under the temporary root and systemctl is a script that records
 * its arguments. All tests need root, which SetUp() checks. The record of calls grows over a test,
 * so tests with several runs note its length first.
 */
#include "DaemonProgramFixture.h"

#include "support/Skip.h"
#include "support/SystemUsers.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <sys/stat.h>

using namespace vorn;

namespace {

// Plants a piece of monitor data before each test, so that a test can tell whether a run threw the
// folder away: a refused user must leave it, while an install or an unknown argument from root
// removes it.
struct DaemonCommandLineTest : test::DaemonProgramFixture {
    void SetUp() override {
        VORN_SKIP_UNLESS_ROOT();
        root.writeFile(QStringLiteral("var/lib/vorn/Stillpass Data/1000/store"), "changes");
    }
    bool monitorDataExists() const { return QFileInfo::exists(monitorDataFolder()); }
};

// Empty contents mean that the file's text isn't compared, only its mode and owner.
struct InstalledFile {
    QString path;
    QByteArray contents;
    mode_t mode;
};

} // namespace

TEST_F(DaemonCommandLineTest, AnyArgumentFromAnOrdinaryUserIsRefusedAndChangesNothing) {
    // The made-up argument gets the same message as the real ones, so the user is checked before
    // the argument is looked at.
    for (const char* argument : {"--install", "--remove", "--bogus"}) {
        SCOPED_TRACE(argument);
        const ToolResult result =
            runVornd({QLatin1String(argument)}, ToolUser{test::kNobody, test::kNobody, {}});
        EXPECT_EQ(result.exitCode, 1);
        EXPECT_TRUE(
            result.standardError.contains("Cannot install/remove vornd unless we are root!"))
            << result.standardError.toStdString();
        // The message alone doesn't prove a refusal; the planted data and the empty record show
        // that nothing was done before it.
        EXPECT_TRUE(monitorDataExists());
        EXPECT_TRUE(systemctlCalls().isEmpty());
    }
}

TEST_F(DaemonCommandLineTest, AnUnknownArgumentFromRootThrowsMonitorDataAwayAndFails) {
    // A user's folder in it holds folders and a link to somewhere else, which is not followed.
    test::TempDir elsewhere;
    const QString kept = elsewhere.writeFile(QStringLiteral("kept/file"), "mine");
    // Several levels deep, so that removing the folder has to go all the way down.
    root.writeFile(QStringLiteral("var/lib/vorn/Stillpass Data/1000/a/b/c/journal"), "j");
    ASSERT_TRUE(QFile::link(elsewhere.filePath(QStringLiteral("kept")),
                            monitorDataFolder() + QStringLiteral("/1000/a/link")));

    const ToolResult result = runVornd({QStringLiteral("--bogus")});
    EXPECT_EQ(result.exitCode, 1);
    EXPECT_TRUE(result.standardError.contains("Unknown argument"));
    EXPECT_FALSE(monitorDataExists());
    // The link is removed with the folder, but the file behind it has to survive.
    EXPECT_TRUE(QFileInfo::exists(kept));
    EXPECT_TRUE(systemctlCalls().isEmpty());
}

TEST_F(DaemonCommandLineTest, InstallPutsEveryFileInPlaceAndEnablesTheUnit) {
    const ToolResult result = runVornd({QStringLiteral("--install")});
    ASSERT_EQ(result.exitCode, 0) << result.standardError.toStdString();
    // An install starts without old monitor data, so the planted store is gone.
    EXPECT_FALSE(monitorDataExists());

    const InstalledFile files[] = {
        {supportFolder() + QStringLiteral("/vornd"), "daemon 1\n", 0755},
        {supportFolder() + QStringLiteral("/vorn-engine"), "engine 1\n", 0755},
        {busPolicyPath(), {}, 0644},
        {unitPath(), {}, 0644},
        {supportFolder(), {}, 0755},
    };
    for (const InstalledFile& file : files) {
        SCOPED_TRACE(file.path.toStdString());
        struct stat status {};
        // lstat, so that a link to a good file wouldn't pass: the link's own mode would be
        // compared, not that of its target.
        ASSERT_EQ(::lstat(QFile::encodeName(file.path).constData(), &status), 0);
        EXPECT_EQ(status.st_mode & 07777, file.mode);
        EXPECT_EQ(status.st_uid, 0u);
        EXPECT_EQ(status.st_gid, 0u);
        QFile contents(file.path);
        if (!file.contents.isEmpty() && contents.open(QIODevice::ReadOnly)) {
            EXPECT_EQ(contents.readAll(), file.contents);
        }
    }
    QFile unit(unitPath());
    ASSERT_TRUE(unit.open(QIODevice::ReadOnly));
    const QByteArray unitText = unit.readAll();
    // The installed unit names the daemon's place under the temporary root, so the template was
    // filled in with the folder actually used. The quotes let that path contain spaces.
    EXPECT_TRUE(
        unitText.contains("ExecStart=\"" + QFile::encodeName(supportFolder()) + "/vornd\"\n"))
        << unitText.toStdString();
    EXPECT_TRUE(unitText.contains("WantedBy=multi-user.target"));
    // Stopping the daemon leaves the engines it started to finish their runs.
    EXPECT_TRUE(unitText.contains("\nKillMode=process\n")) << unitText.toStdString();
    // Skips the first three calls, made before the new files are announced to systemd. The
    // reinstall test below spells out the whole sequence of five: stop, disable, daemon-reload,
    // then the two compared here.
    EXPECT_EQ(systemctlCalls().mid(3),
              (QList<QStringList>{{QStringLiteral("daemon-reload")},
                                  {QStringLiteral("enable"), QStringLiteral("--now"),
                                   QStringLiteral("org.vorn.vornd.service")}}));
}

TEST_F(DaemonCommandLineTest, InstallOverAnInstallReplacesEveryFileAndEnablesTheUnitAgain) {
    ASSERT_EQ(runVornd({QStringLiteral("--install")}).exitCode, 0);
    // Installed files changed since, as an older version would have left them.
    for (const QString& path : {unitPath(), busPolicyPath()}) {
        // Appended text would survive if the install kept a file that is already there, so its
        // absence later proves a replacement.
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::Append));
        file.write("# left by an older install\n");
    }
    // New contents in the install tree tell the second install's programs from the first one's,
    // "daemon 1" and "engine 1".
    prefix.writeFile(QStringLiteral("libexec/vorn/vornd"), "daemon 2\n");
    prefix.writeFile(QStringLiteral("libexec/vorn/vorn-engine"), "engine 2\n");
    // The first install's calls stay in the record, so its length marks where the second run's
    // calls begin.
    const int firstCalls = systemctlCalls().size();

    const ToolResult again = runVornd({QStringLiteral("--install")});
    ASSERT_EQ(again.exitCode, 0) << again.standardError.toStdString();
    for (const auto& [name, contents] :
         {std::pair{"vornd", "daemon 2\n"}, std::pair{"vorn-engine", "engine 2\n"}}) {
        QFile file(supportFolder() + QLatin1Char('/') + QLatin1String(name));
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        EXPECT_EQ(file.readAll(), QByteArray(contents));
    }
    for (const QString& path : {unitPath(), busPolicyPath()}) {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        EXPECT_FALSE(file.readAll().contains("older install")) << path.toStdString();
    }
    // The running daemon is stopped through systemd before its files go, never by its name.
    const QString unit = QStringLiteral("org.vorn.vornd.service");
    EXPECT_EQ(systemctlCalls().mid(firstCalls),
              (QList<QStringList>{{QStringLiteral("stop"), unit},
                                  {QStringLiteral("disable"), unit},
                                  {QStringLiteral("daemon-reload")},
                                  {QStringLiteral("daemon-reload")},
                                  {QStringLiteral("enable"), QStringLiteral("--now"), unit}}));
}

TEST_F(DaemonCommandLineTest, InstallWithASourceMissingLeavesAnEarlierInstallUntouched) {
    ASSERT_EQ(runVornd({QStringLiteral("--install")}).exitCode, 0);
    // One source is missing at a time, and each has its own message, so a failure names the file
    // that wasn't found.
    const struct {
        const char* source;
        const char* message;
    } cases[] = {
        {"vornd", "Can't find source file to install vornd from"},
        {"vorn-engine", "Can't find engine to install"},
        {"org.vorn.vornd.service.in", "Can't find systemd unit to install"},
        {"org.vorn.conf", "Can't find bus policy to install"},
    };
    const QStringList installed = {supportFolder() + QStringLiteral("/vornd"),
                                   supportFolder() + QStringLiteral("/vorn-engine"), unitPath(),
                                   busPolicyPath()};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.source);
        const QString source = sourcePath(QLatin1String(c.source));
        const QString aside = source + QStringLiteral(".aside");
        ASSERT_TRUE(QFile::rename(source, aside));
        // Together with the files below, an unchanged count shows that the sources are checked
        // before the earlier install is stopped or removed.
        const int callsBefore = systemctlCalls().size();

        const ToolResult result = runVornd({QStringLiteral("--install")});
        EXPECT_EQ(result.exitCode, 1);
        EXPECT_TRUE(result.standardError.contains(c.message)) << result.standardError.toStdString();
        for (const QString& path : installed)
            EXPECT_TRUE(QFileInfo::exists(path)) << path.toStdString();
        EXPECT_EQ(systemctlCalls().size(), callsBefore);
        // Put back so that the next case lacks only its own file.
        ASSERT_TRUE(QFile::rename(aside, source));
    }
}

TEST_F(DaemonCommandLineTest, RemoveTakesAwayWhatInstallMadeAndSucceedsWithNothingInstalled) {
    ASSERT_EQ(runVornd({QStringLiteral("--install")}).exitCode, 0);
    // The first round removes a real install; the second finds nothing and must still exit with 0,
    // so removing twice does no harm.
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round == 0 ? "installed" : "nothing installed");
        const ToolResult result = runVornd({QStringLiteral("--remove")});
        EXPECT_EQ(result.exitCode, 0) << result.standardError.toStdString();
        for (const QString& path :
             {supportFolder() + QStringLiteral("/vornd"),
              supportFolder() + QStringLiteral("/vorn-engine"), unitPath(), busPolicyPath()})
            EXPECT_FALSE(QFileInfo::exists(path)) << path.toStdString();
    }
    // The install tree is left alone.
    EXPECT_TRUE(QFileInfo::exists(sourcePath(QStringLiteral("vornd"))));
}
