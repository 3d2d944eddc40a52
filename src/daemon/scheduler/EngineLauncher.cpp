#include "daemon/scheduler/EngineLauncher.h"

#include "core/ipc/ExpectedStoreOwner.h"
#include "core/util/RootOwnedPath.h"
#include "core/util/UniqueFd.h"
#include "core/util/WholeUserSwitch.h"

#include <QFile>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace vorn::daemon {

namespace {

Error notFound(const QString& executable) {
    return Error::posix(ENOENT, QStringLiteral("5AA43FD8-F956-4B77-A16F-158CBC9DE483"),
                        QStringLiteral("There is no engine at %1").arg(executable));
}

bool namesVariable(const char* entry, const char* name) {
    const size_t length = std::strlen(name);
    return std::strncmp(entry, name, length) == 0 && entry[length] == '=';
}

// The daemon's environment with the owner to expect; an engine without root gets the user's
// own account in place of root's, and none of root's session.
std::vector<QByteArray> engineEnvironment(const EngineRights& rights) {
    static const char* const rootsOwn[] = {"HOME",
                                           "USER",
                                           "LOGNAME",
                                           "XDG_RUNTIME_DIR",
                                           "XDG_CONFIG_HOME",
                                           "XDG_DATA_HOME",
                                           "XDG_CACHE_HOME",
                                           "DBUS_SESSION_BUS_ADDRESS"};
    std::vector<QByteArray> environment;
    for (char** entry = environ; entry && *entry; ++entry) {
        bool dropped = namesVariable(*entry, ipc::kExpectedStoreOwnerVariable);
        if (!rights.asRoot)
            for (const char* name : rootsOwn)
                dropped = dropped || namesVariable(*entry, name);
        if (!dropped) environment.emplace_back(*entry);
    }
    environment.push_back(QByteArray(ipc::kExpectedStoreOwnerVariable) + '=' +
                          QByteArray::number(rights.storeOwner));
    if (!rights.asRoot) {
        environment.push_back("HOME=" + rights.home);
        environment.push_back("USER=" + rights.accountName);
        environment.push_back("LOGNAME=" + rights.accountName);
    }
    return environment;
}

std::vector<char*> pointers(std::vector<QByteArray>& strings) {
    std::vector<char*> list;
    for (QByteArray& bytes : strings)
        list.push_back(bytes.data());
    list.push_back(nullptr);
    return list;
}

[[noreturn]] void reportAndExit(int report) {
    const int error = errno;
    (void)!::write(report, &error, sizeof error);
    ::_exit(127);
}

// The child between fork and exec: system calls only, the daemon being multi-threaded. Root is
// dropped for good before the engine starts, when it must be; `report` (close-on-exec) gets the
// errno of whatever failed.
[[noreturn]] void becomeEngine(const char* path, char** argv, char** envp,
                               const EngineRights& rights, int report) {
    ::setsid();
    struct sigaction defaults {};
    defaults.sa_handler = SIG_DFL;
    for (int signal = 1; signal < NSIG; ++signal)
        ::sigaction(signal, &defaults, nullptr);
    sigset_t none;
    sigemptyset(&none);
    ::sigprocmask(SIG_SETMASK, &none, nullptr);
    // Root's engine gets no descriptor of the daemon's beyond the standard three; one that
    // can't be sure of that doesn't start.
    if ((report > 3 && ::syscall(SYS_close_range, 3u, unsigned(report - 1), 0u) != 0) ||
        ::syscall(SYS_close_range, unsigned(report + 1), ~0u, 0u) != 0)
        reportAndExit(report);
    // A user's engine gets none of root's rights back: ids, groups and every capability set.
    if (!rights.asRoot && !becomeUserWholly(rights.storeOwner, rights.group, rights.groups.data(),
                                            rights.groups.size()))
        reportAndExit(report);
    ::execve(path, argv, envp);
    reportAndExit(report);
}

} // namespace

EngineLaunchResult EngineLauncher::run(const QStringList& arguments, const EngineRights& rights,
                                       const std::atomic<bool>& stopWaiting) const {
    const QByteArray path = QFile::encodeName(executable_);
    struct stat info {};
    if (::stat(path.constData(), &info) != 0 || !S_ISREG(info.st_mode))
        return {EngineLaunch::NotFound, notFound(executable_)};
    // Only root can change a file in such a place, so the file checked is the file started.
    const FileIdentity identity{info.st_dev, info.st_ino};
    if (Status safe = requireRootOwnedInstallPath(executable_, &identity); !safe)
        return {EngineLaunch::NotFound, safe.error()};

    std::vector<QByteArray> argumentStrings{path};
    for (const QString& argument : arguments)
        argumentStrings.push_back(argument.toUtf8());
    std::vector<char*> argv = pointers(argumentStrings);
    std::vector<QByteArray> environmentStrings = engineEnvironment(rights);
    std::vector<char*> envp = pointers(environmentStrings);

    int pipeEnds[2];
    if (::pipe2(pipeEnds, O_CLOEXEC) != 0)
        return {EngineLaunch::NotStarted,
                Error::fromErrno(QStringLiteral("2B7E94C0-5F1D-4A36-8C29-D0E6B3F7A185"),
                                 QStringLiteral("Couldn't start %1").arg(executable_))};
    UniqueFd reading(pipeEnds[0]);
    UniqueFd report(pipeEnds[1]);
    const pid_t pid = ::fork();
    if (pid == 0) becomeEngine(path.constData(), argv.data(), envp.data(), rights, report.get());
    if (pid < 0)
        return {EngineLaunch::NotStarted,
                Error::fromErrno(QStringLiteral("B0C8ECE0-249F-4825-8635-EE60AE2FB436"),
                                 QStringLiteral("Couldn't start %1").arg(executable_))};
    report.reset();
    // The report's end closes at the exec; before that, the child says why it couldn't.
    int childError = 0;
    ssize_t got;
    while ((got = ::read(reading.get(), &childError, sizeof childError)) < 0 && errno == EINTR) {
    }
    if (got == sizeof childError) {
        while (::waitpid(pid, nullptr, 0) < 0 && errno == EINTR) {
        }
        return {EngineLaunch::NotStarted,
                Error::posix(childError, QStringLiteral("7C1A5E39-D08B-4F62-A4E7-93B2C6D0F518"),
                             QStringLiteral("Couldn't start %1 as uid %2")
                                 .arg(executable_)
                                 .arg(rights.asRoot ? 0 : rights.storeOwner))};
    }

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
