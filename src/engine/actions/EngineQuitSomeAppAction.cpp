/*
 * Signals one user's processes of a given name with SIGTERM, then pauses the calling thread if at
 * least one signal went out. storeOwnerSession decides whose processes count; without a session
 * nothing is signalled. A process list that can't be read is logged and counts as nobody asked.
 */
#include "engine/actions/EngineQuitSomeAppAction.h"

#include "core/util/Log.h"
#include "core/util/ProcessList.h"
#include "engine/actions/StoreOwnerSession.h"

#include <QFile>
#include <QFileInfo>

#include <chrono>
#include <csignal>
#include <thread>
#include <unistd.h>

namespace vorn::engine {

namespace {

// The kernel keeps only this many bytes of a command name.
constexpr qsizetype kCommandNameLength = 15;
constexpr auto kTimeToQuit = std::chrono::seconds(3);

// The kernel's short name says too little for long names: then the program's own name counts.
bool isNamed(const ProcessInfo& process, const QString& appName) {
    if (appName.size() <= kCommandNameLength) return process.command == appName;
    if (process.command != appName.left(kCommandNameLength)) return false;
    // A 16-letter name such as "gnome-calculator" shows up as "gnome-calculato", which other
    // programs may share, so the file name of the first argument must match whole.
    QFile commandLine(QStringLiteral("/proc/%1/cmdline").arg(process.pid));
    if (!commandLine.open(QIODevice::ReadOnly)) return false;
    const QByteArray first = commandLine.readAll().split('\0').value(0);
    return QFileInfo(QFile::decodeName(first)).fileName() == appName;
}

} // namespace

int EngineQuitSomeAppAction::askProcessesToQuit(const QString& appName, uid_t owner) {
    if (appName.isEmpty()) return 0;
    const Result<QList<ProcessInfo>> processes = processList();
    if (!processes) {
        logMessage(processes.error().toString());
        return 0;
    }
    int asked = 0;
    for (const ProcessInfo& process : processes.value()) {
        if (process.pid == ::getpid() || process.realUid != owner || !isNamed(process, appName))
            continue;
        // A process that ended since the listing, or refuses the signal, isn't counted.
        if (::kill(process.pid, SIGTERM) == 0) ++asked;
    }
    return asked;
}

void EngineQuitSomeAppAction::actWithScript(model::Script& script) {
    const std::optional<StoreOwnerSession> session = storeOwnerSession(script);
    if (!session) return;
    // The full three seconds pass even when the processes end sooner.
    if (askProcessesToQuit(appName(), session->uid) > 0) std::this_thread::sleep_for(kTimeToQuit);
}

} // namespace vorn::engine
