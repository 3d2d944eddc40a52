#include "core/auth/RunAsRoot.h"

#include "core/util/Paths.h"
#include "core/util/ToolRunner.h"
#include "support/TempDir.h"

#include <QFile>

#include <gtest/gtest.h>

#include <cerrno>

using namespace vorn;

namespace {
// Stands in for pkexec: records its arguments and exits with the status it is told.
class RecordingPkexec {
public:
    explicit RecordingPkexec(int exitStatus, const QByteArray& complaint = {}) {
        const QString script =
            dir_.writeFile(QStringLiteral("pkexec"),
                           "#!/bin/sh\necho \"$@\" > '" + log().toLocal8Bit() + "'\necho '" +
                               complaint + "' >&2\nexit " + QByteArray::number(exitStatus) + "\n");
        QFile::setPermissions(script, QFile::permissions(script) | QFile::ExeOwner);
        ToolRunner::setProgramPath(QStringLiteral("pkexec"), script);
    }
    ~RecordingPkexec() { ToolRunner::clearProgramPaths(); }

    QString arguments() const {
        QFile file(log());
        return file.open(QIODevice::ReadOnly) ? QString::fromLocal8Bit(file.readAll()).trimmed()
                                              : QString();
    }

private:
    QString log() const { return dir_.filePath(QStringLiteral("calls.log")); }
    test::TempDir dir_;
};
} // namespace

TEST(RunAsRoot, RunsTheEngineThroughPkexecAndAnswersItsExitStatus) {
    for (const int status : {0, 1, 255}) {
        RecordingPkexec pkexec(status);
        const Result<int> result = auth::runEngineAsRootWithArguments(
            {QStringLiteral("--setUserHasAuth"), QStringLiteral("me"), QStringLiteral("1")});
        ASSERT_TRUE(result.ok()) << result.error().toString().toStdString();
        EXPECT_EQ(result.value(), status);
        EXPECT_EQ(pkexec.arguments(),
                  paths::engineExecutable() + QStringLiteral(" --setUserHasAuth me 1"));
    }
}

TEST(RunAsRoot, DismissedOrRefusedPromptIsAnError) {
    const struct {
        int pkexecStatus;
        QByteArray complaint;
        int code;
        bool noAgent;
    } cases[] = {
        {126, {}, ECANCELED, false},
        {127, "Error executing command as another user: Not authorized", EACCES, false},
        // No prompt could be shown at all: told apart, so the user can be sent to a terminal.
        {127, "Error executing command as another user: No authentication agent found.", EACCES,
         true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.complaint.toStdString());
        RecordingPkexec pkexec(c.pkexecStatus, c.complaint);
        const Result<int> result = auth::runAsAdministrator(QStringLiteral("/usr/bin/true"), {});
        ASSERT_FALSE(result.ok());
        EXPECT_EQ(result.error().code(), c.code);
        EXPECT_FALSE(result.error().errorLoc().isEmpty());
        EXPECT_EQ(auth::isNoAuthenticationAgent(result.error()), c.noAgent);
    }
}
