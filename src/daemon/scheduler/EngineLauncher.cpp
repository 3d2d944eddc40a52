#include "daemon/scheduler/EngineLauncher.h"

#include "core/util/RootOwnedPath.h"

#include <QFile>

#include <cerrno>
#include <csignal>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <time.h>
#include <vector>

extern char** environ;

namespace vorn::daemon {

namespace {

Error notFound(const QString& executable) {
    return Error::posix(ENOENT, QStringLiteral("5AA43FD8-F956-4B77-A16F-158CBC9DE483"),
                        QStringLiteral("There is no engine at %1").arg(executable));
}

// A child starts with the daemon's signal mask and handlers unless told otherwise.
struct SpawnAttributes {
    posix_spawnattr_t attributes;
    SpawnAttributes() {
        posix_spawnattr_init(&attributes);
        sigset_t none;
        sigemptyset(&none);
        sigset_t all;
        sigfillset(&all);
        posix_spawnattr_setsigmask(&attributes, &none);
        posix_spawnattr_setsigdefault(&attributes, &all);
        short flags = POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF;
#ifdef POSIX_SPAWN_SETSID
        flags |= POSIX_SPAWN_SETSID;
#endif
        posix_spawnattr_setflags(&attributes, flags);
    }
    ~SpawnAttributes() {
        posix_spawnattr_destroy(&attributes);
    }
};

} // namespace

EngineLaunchResult EngineLauncher::run(const QStringList& arguments,
                                       const std::atomic<bool>& stopWaiting) const {
    const QByteArray path = QFile::encodeName(executable_);
    struct stat info {};
    if (::stat(path.constData(), &info) != 0 || !S_ISREG(info.st_mode))
        return {EngineLaunch::NotFound, notFound(executable_)};
    // Only root can change a file in such a place, so the file checked is the file started.
    const FileIdentity identity{info.st_dev, info.st_ino};
    if (Status safe = requireRootOwnedInstallPath(executable_, &identity); !safe)
        return {EngineLaunch::NotFound, safe.error()};

    std::vector<QByteArray> storage{path};
    for (const QString& argument : arguments)
        storage.push_back(argument.toUtf8());
    std::vector<char*> argv;
    for (QByteArray& bytes : storage)
        argv.push_back(bytes.data());
    argv.push_back(nullptr);

    SpawnAttributes attributes;
    // Root's engine gets no descriptor of the daemon's beyond the standard three.
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addclosefrom_np(&actions, 3);
    pid_t pid = 0;
    const int failed = ::posix_spawn(&pid, path.constData(), &actions, &attributes.attributes,
                                     argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (failed != 0)
        return {EngineLaunch::NotStarted,
                Error::posix(failed, QStringLiteral("B0C8ECE0-249F-4825-8635-EE60AE2FB436"),
                             QStringLiteral("Couldn't start %1").arg(executable_))};

    for (;;) {
        int status = 0;
        const pid_t ended = ::waitpid(pid, &status, WNOHANG);
        if (ended == pid || (ended < 0 && errno != EINTR)) return {};
        if (stopWaiting.load()) return {EngineLaunch::Abandoned, {}};
        const struct timespec pause { 0, 100'000'000 };
        ::nanosleep(&pause, nullptr);
    }
}

} // namespace vorn::daemon
