/*
 * Runs tools through ToolRunner and checks what comes back: exit code, output, the arguments and
 * input the tool received, and errors for a tool that is missing or too slow. Small shell scripts
 * take the place of real tools, found either by a path set for one program name or through the
 * folder in VORN_TOOL_DIR. Both redirections are cleared right after the run, before an assertion
 * can end the test.
 */
#include "core/util/ToolRunner.h"

#include "support/TempDir.h"

#include <QFile>

#include <gtest/gtest.h>

using namespace vorn;

namespace {
QString writeScript(const test::TempDir& dir, const QString& name, const QByteArray& body) {
    const QString path = dir.writeFile(name, "#!/bin/sh\n" + body);
    // The script is started directly through its #! line, so the owner needs the execute bit.
    QFile::setPermissions(path, QFile::permissions(path) | QFile::ExeOwner);
    return path;
}
} // namespace

TEST(ToolRunner, RunsAToolPointedElsewhereAndRecordsItsCall) {
    test::TempDir dir;
    const QString log = dir.filePath(QStringLiteral("calls.log"));
    // The script logs its arguments, copies its input to its output and exits with 3.
    const QString fake = writeScript(dir, QStringLiteral("systemctl"),
                                     "echo \"$@\" >> '" + log.toLocal8Bit() + "'\ncat\nexit 3\n");
    ToolRunner::setProgramPath(QStringLiteral("systemctl"), fake);
    ToolOptions options;
    options.standardInput = "secret";
    auto result = ToolRunner::run(QStringLiteral("systemctl"),
                                  {QStringLiteral("start"), QStringLiteral("x.service")}, options);
    ToolRunner::clearProgramPaths();

    ASSERT_TRUE(result.ok()) << result.error().toString().toStdString();
    // A non-zero exit still counts as a finished run: ok() is true while succeeded() is false.
    EXPECT_EQ(result->exitCode, 3);
    EXPECT_FALSE(result->succeeded());
    EXPECT_EQ(result->standardOutput, QByteArray("secret"));
    QFile calls(log);
    ASSERT_TRUE(calls.open(QIODevice::ReadOnly));
    EXPECT_EQ(calls.readAll(), QByteArray("start x.service\n"));
}

TEST(ToolRunner, ToolFolderFromTheEnvironmentStandsInForSystemTools) {
    test::TempDir dir;
    writeScript(dir, QStringLiteral("rtcwake"), "echo standing-in\n");
    qputenv("VORN_TOOL_DIR", dir.path().toLocal8Bit());
    auto result = ToolRunner::run(QStringLiteral("rtcwake"), {});
    qunsetenv("VORN_TOOL_DIR");
    ASSERT_TRUE(result.ok());
    EXPECT_TRUE(result->succeeded());
    EXPECT_EQ(result->standardOutput, QByteArray("standing-in\n"));
}

TEST(ToolRunner, MissingOrHangingToolIsAnError) {
    auto missing = ToolRunner::run(QStringLiteral("no-such-tool-anywhere"), {});
    ASSERT_FALSE(missing.ok());
    EXPECT_FALSE(missing.error().errorLoc().isEmpty());

    ToolOptions quick;
    quick.timeoutMs = 200;
    auto hanging = ToolRunner::run(QStringLiteral("sleep"), {QStringLiteral("30")}, quick);
    ASSERT_FALSE(hanging.ok());
    EXPECT_TRUE(hanging.error().description().contains(QStringLiteral("did not finish")));
}
