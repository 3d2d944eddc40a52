/*
 * Looks up a program by name, runs it in a child process and collects its exit status and output.
 * run() resolves the name through programPath(), whose first source is a process-wide override
 * table that setProgramPath() and clearProgramPaths() change. Failures to find, start or finish
 * come back as errors 1, 2 and 3. The call blocks its thread until the tool ends or the time limit
 * passes.
 */
#include "core/util/ToolRunner.h"

#include "core/util/WholeUserSwitch.h"

#include <QFileInfo>
#include <QHash>
#include <QProcess>
#include <QStandardPaths>

#include <mutex>
#include <unistd.h>

namespace vorn {

namespace {
std::mutex gPathsMutex;
QHash<QString, QString> gProgramPaths;

const QStringList kSystemBinFolders = {
    QStringLiteral("/usr/local/sbin"), QStringLiteral("/usr/local/bin"),
    QStringLiteral("/usr/sbin"),       QStringLiteral("/usr/bin"),
    QStringLiteral("/sbin"),           QStringLiteral("/bin")};
} // namespace

QString ToolRunner::programPath(const QString& tool) {
    {
        // Held only for the table lookup, so the file system searches below don't keep other
        // threads waiting.
        std::lock_guard lock(gPathsMutex);
        if (auto it = gProgramPaths.constFind(tool); it != gProgramPaths.constEnd()) return *it;
    }
    // Not checked for existence here: a wrong absolute path shows up in run() as error 2, not
    // error 1.
    if (tool.startsWith(QLatin1Char('/'))) return tool;
    if (const QString dir = qEnvironmentVariable("VORN_TOOL_DIR"); !dir.isEmpty()) {
        // With VORN_TOOL_DIR=/tmp/t, "zip" becomes /tmp/t/zip if that is executable; otherwise the
        // search goes on below.
        const QFileInfo standIn(dir + QLatin1Char('/') + tool);
        if (standIn.isExecutable()) return standIn.absoluteFilePath();
    }
    // A fixed list first: a root process must not find its tools through a user's PATH.
    const QString found = QStandardPaths::findExecutable(tool, kSystemBinFolders);
    return found.isEmpty() ? QStandardPaths::findExecutable(tool) : found;
}

void ToolRunner::setProgramPath(const QString& tool, const QString& path) {
    std::lock_guard lock(gPathsMutex);
    gProgramPaths.insert(tool, path);
}

void ToolRunner::clearProgramPaths() {
    std::lock_guard lock(gPathsMutex);
    gProgramPaths.clear();
}

Result<ToolResult> ToolRunner::run(const QString& tool, const QStringList& arguments,
                                   const ToolOptions& options) {
    const QString program = programPath(tool);
    if (program.isEmpty())
        return Error::vorn(1, QStringLiteral("6D0F8C1E-3B7A-4F52-9C64-1E2A7B5D9F03"),
                           QStringLiteral("The program \"%1\" was not found").arg(tool))
            .with(QStringLiteral("tool"), tool);

    QProcess process;
    process.setProgram(program);
    process.setArguments(arguments);
    if (options.environment) process.setProcessEnvironment(*options.environment);
    if (!options.workingDirectory.isEmpty()) process.setWorkingDirectory(options.workingDirectory);
    // Runs in the forked child: only system calls, with the groups gathered beforehand. The
    // tool gets its three pipes and nothing else this process holds open: descriptors from 3 up
    // close as it starts (those of QProcess itself are close-on-exec already).
    process.setChildProcessModifier([user = options.user] {
        ::close_range(3, ~0U, CLOSE_RANGE_CLOEXEC);
        // _exit ends the child at once, without the exit handlers and buffered output copied from
        // the parent, so the tool never starts under the caller's identity.
        if (user && !becomeUserWholly(user->uid, user->gid, user->groups.data(),
                                      user->groups.size()))
            ::_exit(127);
    });
    process.start();
    if (!process.waitForStarted())
        return Error::vorn(2, QStringLiteral("0C5B2E7D-8A41-4D0F-B3E6-5F9A1C2D7E84"),
                           QStringLiteral("The program \"%1\" could not be started: %2")
                               .arg(program, process.errorString()))
            .with(QStringLiteral("tool"), tool);
    if (!options.standardInput.isEmpty()) process.write(options.standardInput);
    // Marks the end of input even when none was given: a tool that reads until end of file would
    // otherwise wait until the timeout.
    process.closeWriteChannel();

    // Output is gathered during this wait, so a tool that prints more than a pipe holds doesn't
    // stall.
    if (!process.waitForFinished(options.timeoutMs)) {
        process.kill();
        // Gives the killed child up to five seconds to be collected.
        process.waitForFinished(5000);
        return Error::vorn(3, QStringLiteral("E41A9D53-2C6F-4B87-A0D1-7F3E5B9C2A60"),
                           QStringLiteral("The program \"%1\" did not finish in time").arg(program))
            .with(QStringLiteral("tool"), tool);
    }
    ToolResult result;
    // An exit code means something only after a normal exit, so both are kept.
    result.crashed = process.exitStatus() == QProcess::CrashExit;
    result.exitCode = process.exitCode();
    result.standardOutput = process.readAllStandardOutput();
    result.standardError = process.readAllStandardError();
    return result;
}

} // namespace vorn
