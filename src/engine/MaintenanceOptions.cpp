/*
 * Carries out one administrative option per process and turns its outcome into an exit status. The
 * option must be known and the real user must be root before anything is changed. The work is done
 * either by the auth functions or by the daemon's executable run as a tool, and statusOf and
 * runDaemonTool bring both kinds of result down to one number.
 */
#include "engine/MaintenanceOptions.h"

#include "core/auth/AuthFile.h"
#include "core/auth/SetuidBit.h"
#include "core/util/Log.h"
#include "core/util/Paths.h"
#include "core/util/ToolRunner.h"

#include <QString>

#include <cstring>
#include <unistd.h>

namespace vorn::engine {

namespace {

constexpr int kFailure = -1; // seen by the parent as 255

// The flag's integer value taken as a boolean by its low byte, so 256 means false.
bool flagValue(const char* text) {
    // Text that isn't a number reads as 0 and so as false; -1 gives 0xFF and so true.
    return (std::atoi(text) & 0xFF) != 0;
}

int runDaemonTool(const char* argument) {
    ToolOptions options;
    options.timeoutMs = 10 * 60 * 1000;
    auto result =
        ToolRunner::run(paths::daemonExecutable(), {QString::fromLatin1(argument)}, options);
    if (!result) {
        logMessage(QStringLiteral("Exception running vornd %1: %2")
                       .arg(QString::fromLatin1(argument), result.error().toString()));
        return kFailure;
    }
    // The tool's own exit code is passed through; kFailure covers a crash and, above, a tool that
    // couldn't be run.
    return result->crashed ? kFailure : result->exitCode;
}

int statusOf(const Status& saved) {
    return saved.ok() ? 0 : kFailure;
}

} // namespace

int runMaintenanceOption(int argc, char** argv) {
    const char* option = argv[1];
    const char* first = argc > 2 ? argv[2] : nullptr;
    const char* second = argc > 3 ? argv[3] : nullptr;
    const bool known =
        !std::strcmp(option, "--setAllUsersHaveAuth") || !std::strcmp(option, "--setUserHasAuth") ||
        !std::strcmp(option, "--repair-suid") || !std::strcmp(option, "--removeVornd") ||
        !std::strcmp(option, "--installVornd") || !std::strcmp(option, "--installVorndAndSetAuth");
    // An unknown option ends with 1, before the root check and without a log line.
    if (!known) return 1;

    // Only someone who is root already may use these: the set-uid engine must not grant an
    // ordinary user root runs or install anything on their word.
    if (getuid() != 0) {
        logMessage(QStringLiteral("%1 needs to be run by root").arg(QString::fromLatin1(option)));
        return kFailure;
    }
    // Runs ahead of each known option, but its outcome sets the exit status for --repair-suid
    // alone.
    const Status repaired = auth::setSUIDBit();

    if (!std::strcmp(option, "--setAllUsersHaveAuth")) {
        if (!first) return kFailure;
        return statusOf(auth::setAllUsersHaveAuth(flagValue(first)));
    }
    if (!std::strcmp(option, "--setUserHasAuth")) {
        if (!first || !second) return kFailure;
        return statusOf(auth::setUserHasAuth(QString::fromUtf8(first), flagValue(second)));
    }
    if (!std::strcmp(option, "--repair-suid")) return statusOf(repaired);
    if (!std::strcmp(option, "--removeVornd")) return runDaemonTool("--remove");
    if (!std::strcmp(option, "--installVornd")) return runDaemonTool("--install");

    // --installVorndAndSetAuth
    const int installed = runDaemonTool("--install");
    // The user is authorised only after an install that ended with 0; another code is handed on as
    // it is.
    if (installed != 0) return installed;
    if (!first) return kFailure;
    return statusOf(auth::setUserHasAuth(QString::fromUtf8(first), true));
}

} // namespace vorn::engine
