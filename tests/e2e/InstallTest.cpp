/*
 * Installs the build tree into a temporary prefix with CMake's install command, then looks at what
 * landed there. installInto goes through runTool, which runs a program and hands back its exit
 * code and merged output. One test checks the programs, the shared files, the paths written into
 * the policy and the desktop entry; the other, for root only, checks file modes. Both need
 * VORN_BUILD_DIR to name the build tree.
 */
#include "support/Skip.h"
#include "support/TempDir.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>

#include <gtest/gtest.h>

#include <sys/stat.h>

using namespace vorn;

namespace {

struct Output {
    int exitCode = -1;
    QByteArray text;
};

Output runTool(const QString& program, const QStringList& arguments) {
    QProcess process;
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.start(program, arguments);
    // A bound on a hang only: an install copies a few files.
    if (!process.waitForFinished(240000)) {
        process.kill();
        process.waitForFinished();
    }
    // A program that crashed or was killed has no exit code of its own, so it gets -1, which no
    // check for 0 takes for success.
    return {process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1,
            process.readAll()};
}

Output installInto(const QString& prefix) {
    return runTool(QStringLiteral(VORN_CMAKE_COMMAND),
                   {QStringLiteral("--install"), qEnvironmentVariable("VORN_BUILD_DIR"),
                    QStringLiteral("--prefix"), prefix});
}

QByteArray contents(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

} // namespace

TEST(Install, APrefixHoldsTheProgramsTheirSharedFilesAndTheDesktopEntry) {
    test::TempDir prefix;
    const Output install = installInto(prefix.path());
    ASSERT_EQ(install.exitCode, 0) << install.text.toStdString();

    for (const char* program : {"bin/vorn-pro", "libexec/vorn/vorn-engine", "libexec/vorn/vornd"})
        EXPECT_TRUE(QFileInfo(prefix.filePath(QLatin1String(program))).isExecutable()) << program;
    for (const char* file :
         {"share/vorn/org.vorn.conf", "share/vorn/org.vorn.policy",
          "share/vorn/org.vorn.vornd.service.in", "share/vorn/help/stillpassreqs.html",
          "share/applications/org.vorn.VornPro.desktop",
          "share/icons/hicolor/scalable/apps/org.vorn.VornPro.svg",
          "share/mime/packages/org.vorn.VornPro.xml"})
        EXPECT_TRUE(QFileInfo(prefix.filePath(QLatin1String(file))).isFile()) << file;
    // The whole help book, as the build tree holds it.
    const QDir builtBook(qEnvironmentVariable("VORN_BUILD_DIR") +
                         QStringLiteral("/share/vorn/help"));
    const QStringList bookFiles = builtBook.entryList(QDir::Files);
    // Without this check a missing or empty build folder would leave the loop below with nothing
    // to compare, and it would pass.
    EXPECT_TRUE(bookFiles.contains(QStringLiteral("index.html")));
    for (const QString& name : bookFiles)
        EXPECT_EQ(contents(prefix.filePath(QStringLiteral("share/vorn/help/") + name)),
                  contents(builtBook.filePath(name)))
            << name.toStdString();

    // pkexec runs the programs of this install, wherever the prefix was chosen.
    const QByteArray policy =
        contents(prefix.filePath(QStringLiteral("share/vorn/org.vorn.policy")));
    // The `<` ties the match to the end of the element's text, so a longer path that only begins
    // the same doesn't count.
    EXPECT_TRUE(
        policy.contains((prefix.path() + QStringLiteral("/libexec/vorn/vorn-engine<")).toUtf8()))
        << policy.toStdString();
    EXPECT_TRUE(policy.contains((prefix.path() + QStringLiteral("/libexec/vorn/vornd<")).toUtf8()));
    EXPECT_FALSE(policy.contains("@VORN"));

    const Output validate =
        runTool(QStringLiteral("desktop-file-validate"),
                {prefix.filePath(QStringLiteral("share/applications/org.vorn.VornPro.desktop"))});
    EXPECT_EQ(validate.exitCode, 0) << validate.text.toStdString();
    // The validator can exit with 0 and still print warnings, so its output must be empty too.
    EXPECT_TRUE(validate.text.isEmpty()) << validate.text.toStdString();
}

TEST(Install, ByRootTheEngineAloneIsSetUidRootAndTheBuildTreeStaysPlain) {
    VORN_SKIP_UNLESS_ROOT();
    test::TempDir prefix;
    const Output install = installInto(prefix.path());
    ASSERT_EQ(install.exitCode, 0) << install.text.toStdString();

    const auto mode = [](const QString& path) {
        struct stat st {};
        // A path that can't be examined gives a zeroed stat. For the engine that still fails the
        // test: uid 0 would match root, but a mode of 0 lacks S_ISUID.
        return ::stat(QFile::encodeName(path).constData(), &st) == 0 ? st : (struct stat){};
    };
    const struct stat engine = mode(prefix.filePath(QStringLiteral("libexec/vorn/vorn-engine")));
    EXPECT_EQ(engine.st_uid, 0u);
    EXPECT_TRUE(engine.st_mode & S_ISUID);
    // The mask drops the file type and keeps the permission and special bits: 04755 is set-uid
    // (04000) plus 0755, so a set-gid bit or write permission for others fails here too.
    EXPECT_EQ(engine.st_mode & 07777, 04755u);
    for (const char* other : {"libexec/vorn/vornd", "bin/vorn-pro"})
        EXPECT_FALSE(mode(prefix.filePath(QLatin1String(other))).st_mode & S_ISUID) << other;
    const QString built =
        qEnvironmentVariable("VORN_BUILD_DIR") + QStringLiteral("/libexec/vorn/vorn-engine");
    EXPECT_FALSE(mode(built).st_mode & S_ISUID) << "never in the build tree";
}
