#pragma once

#include "core/util/Result.h"

#include <QByteArray>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>

#include <optional>
#include <vector>

#include <sys/types.h>

namespace vorn {

struct ToolResult {
    int exitCode = -1;
    bool crashed = false; // ended by a signal
    QByteArray standardOutput;
    QByteArray standardError;

    bool succeeded() const { return !crashed && exitCode == 0; }
};

// Who a tool runs as when it must not run as the caller (a root process acting for a user).
struct ToolUser {
    uid_t uid = 0;
    gid_t gid = 0;
    std::vector<gid_t> groups; // supplementary groups
};

struct ToolOptions {
    QByteArray standardInput; // written, then closed
    int timeoutMs = 120'000;  // the tool is killed past this
    std::optional<QProcessEnvironment> environment;
    QString workingDirectory;
    std::optional<ToolUser> user; // the child becomes this user before the tool starts
};

// Starts outside programs (systemctl, rtcwake, pkexec, mount tools, notify-send, zip...) and
// waits for them. Tests point a tool elsewhere with setProgramPath or with VORN_TOOL_DIR, a
// folder whose executables stand in for tools of the same name (child processes inherit it).
class ToolRunner {
public:
    static QString programPath(const QString& tool);
    static void setProgramPath(const QString& tool, const QString& path);
    static void clearProgramPaths();

    // Fails only when the tool cannot be found, started or finished in time; a non-zero exit
    // status is the caller's to judge through ToolResult.
    static Result<ToolResult> run(const QString& tool, const QStringList& arguments,
                                  const ToolOptions& options = {});
};

} // namespace vorn
