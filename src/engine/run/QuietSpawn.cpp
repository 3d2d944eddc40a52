/*
 * Starts a program cut off from the engine's descriptors, in one of two ways. While userActedAs
 * names a user, a forked child turns itself into that user before execve; otherwise posix_spawn
 * starts the program with this process's ids and environment. The forked child sends its errno
 * back through a close-on-exec pipe, so both ways report a failed start as -1 with errno set.
 * Nothing here waits for a pid that is returned.
 */
#include "engine/run/QuietSpawn.h"

#include "core/util/WholeUserSwitch.h"
#include "engine/run/ProgramUser.h"


#include <cerrno>
#include <vector>

#include <fcntl.h>
#include <spawn.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace vorn::engine {

namespace {

// The pointers lead into the words' own storage, so the words must outlive the list and stay
// unchanged. The null at the end is how exec finds where the list stops.
std::vector<char*> pointers(QByteArrayList& words) {
    std::vector<char*> list;
    list.reserve(std::size_t(words.size()) + 1);
    for (QByteArray& word : words)
        list.push_back(word.data());
    list.push_back(nullptr);
    return list;
}

pid_t spawnAsThisProcess(char** argv, int input) {
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    if (input >= 0)
        posix_spawn_file_actions_adddup2(&actions, input, 0);
    else
        posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    for (int fd = 1; fd <= 2; ++fd)
        posix_spawn_file_actions_addopen(&actions, fd, "/dev/null", O_WRONLY, 0);
    // File actions run in the order they were added: input is already copied to 0 when this closes
    // the original.
    posix_spawn_file_actions_addclosefrom_np(&actions, 3);
    pid_t pid = -1;
    const int failed = ::posix_spawn(&pid, argv[0], &actions, nullptr, argv, environ);
    posix_spawn_file_actions_destroy(&actions);
    // posix_spawn returns its error number instead of setting errno.
    if (failed != 0) {
        errno = failed;
        return -1;
    }
    return pid;
}

// errno is read first because write may change it. _exit skips the exit handlers and buffered
// output inherited from the engine.
[[noreturn]] void reportAndExit(int report) {
    const int error = errno;
    (void)!::write(report, &error, sizeof error);
    ::_exit(127);
}

// The child between fork and exec: system calls only, the engine being multi-threaded. The
// standard three descriptors, then nothing else of the engine's; the user whole; their home.
[[noreturn]] void becomeProgram(char** argv, char** envp, const ProgramUser& user,
                                const char* home, int input, int report) {
    const int null = ::open("/dev/null", O_RDWR | O_CLOEXEC);
    if (null < 0 || ::dup2(input >= 0 ? input : null, 0) < 0 || ::dup2(null, 1) < 0 ||
        ::dup2(null, 2) < 0)
        reportAndExit(report);
    // Spares only the report pipe: with report at 7 this closes 3 to 6, then 8 and up. At 3 the
    // lower range would be empty, which close_range refuses, so it is skipped.
    if ((report > 3 && ::syscall(SYS_close_range, 3u, unsigned(report - 1), 0u) != 0) ||
        ::syscall(SYS_close_range, unsigned(report + 1), ~0u, 0u) != 0)
        reportAndExit(report);
    if (!becomeUserWholly(user.uid, user.gid, user.groups.data(), user.groups.size()))
        reportAndExit(report);
    // Entered after the switch, so the user's own rights decide whether the home can be used.
    if (::chdir(home) != 0 && ::chdir("/") != 0) reportAndExit(report);
    ::execve(argv[0], argv, envp);
    reportAndExit(report);
}

pid_t spawnAsUser(char** argv, int input, const ProgramUser& user) {
    QByteArrayList environment;
    for (const QString& entry : environmentFor(user).toStringList())
        environment.append(entry.toLocal8Bit());
    // Built before the fork, because the child may not allocate memory.
    std::vector<char*> envp = pointers(environment);
    const QByteArray home = user.home.isEmpty() ? QByteArray("/") : user.home;

    int report[2];
    if (::pipe2(report, O_CLOEXEC) != 0) return -1;
    const pid_t pid = ::fork();
    if (pid == 0) becomeProgram(argv, envp.data(), user, home.constData(), input, report[1]);
    // Kept because close may change errno. The parent must close its write end, or the read below
    // would never see the end of the pipe.
    const int forkError = errno;
    ::close(report[1]);
    if (pid < 0) {
        ::close(report[0]);
        errno = forkError;
        return -1;
    }
    // Nothing to read once the program is started: the end closed with the exec.
    int error = 0;
    ssize_t got;
    do
        got = ::read(report[0], &error, sizeof error);
    while (got < 0 && errno == EINTR);
    ::close(report[0]);
    // No bytes means exec closed the pipe and the program started. An error number means the child
    // is exiting, so it is reaped here.
    if (got <= 0) return pid;
    while (::waitpid(pid, nullptr, 0) < 0 && errno == EINTR) {
    }
    errno = error;
    return -1;
}

} // namespace

pid_t spawnQuietly(QByteArrayList arguments, int input) {
    if (arguments.isEmpty()) {
        errno = EINVAL;
        return -1;
    }
    std::vector<char*> argv = pointers(arguments);
    // A run acting as its run-as user has root to go back to: its programs don't. A user
    // without an account has nothing to start them with.
    if (const std::optional<uid_t> acting = userActedAs()) {
        const std::optional<ProgramUser> user = programUserFor(*acting);
        if (!user) {
            errno = EPERM;
            return -1;
        }
        return spawnAsUser(argv.data(), input, *user);
    }
    return spawnAsThisProcess(argv.data(), input);
}

} // namespace vorn::engine
