#include "core/auth/RunAsRoot.h"

#include "core/util/Paths.h"
#include "core/util/ToolRunner.h"

#include <cerrno>

namespace vorn::auth {

namespace {
// pkexec's own answers, outside the range the programs we start ever exit with.
constexpr int kPkexecDismissed = 126;
constexpr int kPkexecNotAuthorized = 127;
const QString kNoAgentLoc = QStringLiteral("0B9C3E52-7D14-4F0A-9A61-3C5E8D2B7F40");
} // namespace

bool isNoAuthenticationAgent(const Error& error) {
    return error.errorLoc() == kNoAgentLoc;
}

Result<int> runAsAdministrator(const QString& executable, const QStringList& arguments) {
    ToolOptions options;
    options.timeoutMs = -1; // the administrator may take their time over the prompt
    auto result =
        ToolRunner::run(QStringLiteral("pkexec"), QStringList{executable} + arguments, options);
    if (!result) return result.error();
    return administratorRunOutcome(executable, *result);
}

Result<int> administratorRunOutcome(const QString& executable, const ToolResult& result) {
    if (result.crashed)
        return Error::vorn(
            1, QStringLiteral("7A521959-F79A-486E-A30D-6B88F788C63C"),
            QStringLiteral("\"%1\" ended abnormally when run as root").arg(executable));
    if (result.exitCode == kPkexecDismissed)
        return Error::posix(ECANCELED, QStringLiteral("65AD5C41-DFDB-4AD1-B95A-88D5747E7A3B"),
                            QStringLiteral("The administrator prompt was dismissed"));
    // pkexec says so on its standard error, with the same status as a refusal.
    if (result.exitCode == kPkexecNotAuthorized &&
        result.standardError.contains("No authentication agent found"))
        return Error::posix(EACCES, kNoAgentLoc,
                            QStringLiteral("No authentication agent is running to ask for the "
                                           "administrator's password"));
    if (result.exitCode == kPkexecNotAuthorized)
        return Error::posix(EACCES, QStringLiteral("179735C7-0625-45E6-BF61-19C05F9A29B7"),
                            QStringLiteral("Not authorized to run \"%1\" as root").arg(executable))
            .with(QStringLiteral("standardError"), QString::fromLocal8Bit(result.standardError));
    return result.exitCode;
}

Result<int> runEngineAsRootWithArguments(const QStringList& arguments) {
    return runAsAdministrator(paths::engineExecutable(), arguments);
}

} // namespace vorn::auth
