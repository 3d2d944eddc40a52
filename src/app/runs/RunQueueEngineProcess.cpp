#include "app/runs/RunQueueEngineProcess.h"

#include <QSocketNotifier>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <spawn.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace vorn::app {

namespace {

const QString kLocSpawn = QStringLiteral("6E0D41A4-5A8C-4C55-9E0B-2E7B8C1F4D21");
const QString kLocPidfd = QStringLiteral("B0B7C2E9-3F64-4F0A-8E59-93C1D7A6E2F8");
const QString kLocTerminate = QStringLiteral("D3E5A1C7-8B2F-4E6D-A09C-5F17B4E8C3A2");

// waitid's id type for a pidfd (Linux 5.4), which the C library may not name.
constexpr idtype_t kIdTypePidfd = static_cast<idtype_t>(3);

// The spawn's settings: a session of its own, the default signal mask and dispositions (the
// application's are no business of the engine), no terminal input and no other descriptors.
class SpawnSetup {
public:
    SpawnSetup() {
        posix_spawnattr_init(&attributes_);
        posix_spawn_file_actions_init(&files_);
        sigset_t none;
        sigemptyset(&none);
        posix_spawnattr_setsigmask(&attributes_, &none);
        sigset_t defaults;
        sigemptyset(&defaults);
        for (const int signal : {SIGPIPE, SIGTERM, SIGINT, SIGHUP, SIGCHLD})
            sigaddset(&defaults, signal);
        posix_spawnattr_setsigdefault(&attributes_, &defaults);
        posix_spawnattr_setflags(&attributes_, POSIX_SPAWN_SETSID | POSIX_SPAWN_SETSIGMASK |
                                                   POSIX_SPAWN_SETSIGDEF);
        posix_spawn_file_actions_addopen(&files_, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
        // Nothing of the application's (its store, its bus connections) is handed down.
        posix_spawn_file_actions_addclosefrom_np(&files_, STDERR_FILENO + 1);
    }
    ~SpawnSetup() {
        posix_spawn_file_actions_destroy(&files_);
        posix_spawnattr_destroy(&attributes_);
    }
    SpawnSetup(const SpawnSetup&) = delete;
    SpawnSetup& operator=(const SpawnSetup&) = delete;

    const posix_spawnattr_t* attributes() const { return &attributes_; }
    const posix_spawn_file_actions_t* files() const { return &files_; }

private:
    posix_spawnattr_t attributes_;
    posix_spawn_file_actions_t files_;
};

} // namespace

Result<std::unique_ptr<RunQueueEngineProcess>>
RunQueueEngineProcess::start(const QString& program, const QStringList& arguments) {
    std::vector<QByteArray> texts{program.toLocal8Bit()};
    for (const QString& argument : arguments)
        texts.push_back(argument.toLocal8Bit());
    std::vector<char*> argv;
    for (QByteArray& text : texts)
        argv.push_back(text.data());
    argv.push_back(nullptr);

    const SpawnSetup setup;
    pid_t pid = 0;
    if (const int failed = ::posix_spawn(&pid, argv.front(), setup.files(), setup.attributes(),
                                         argv.data(), environ))
        return Error::vorn(kRunQueueSpawnFailed, kLocSpawn,
                           QStringLiteral("Couldn't start \"%1\": %2")
                               .arg(program, QString::fromLocal8Bit(::strerror(failed))));

    // The child is ours and unreaped, so its pid can't have been given to another process yet.
    UniqueFd pidfd(static_cast<int>(::syscall(SYS_pidfd_open, pid, 0)));
    if (!pidfd.isValid()) {
        const int error = errno;
        ::kill(pid, SIGKILL);
        ::waitpid(pid, nullptr, 0);
        return Error::vorn(kRunQueueUnwatchable, kLocPidfd,
                           QStringLiteral("Couldn't hold the started engine: %1")
                               .arg(QString::fromLocal8Bit(::strerror(error))));
    }
    return std::unique_ptr<RunQueueEngineProcess>(new RunQueueEngineProcess(pid, std::move(pidfd)));
}

RunQueueEngineProcess::RunQueueEngineProcess(pid_t pid, UniqueFd pidfd)
    : pid_(pid), pidfd_(std::move(pidfd)),
      notifier_(new QSocketNotifier(pidfd_.get(), QSocketNotifier::Read, this)) {
    connect(notifier_, &QSocketNotifier::activated, this, &RunQueueEngineProcess::reap);
}

RunQueueEngineProcess::~RunQueueEngineProcess() = default;

Status RunQueueEngineProcess::terminate(const SignalSender& send) const {
    if (ended_) return {};
    if (send(pid_, SIGTERM) != 0)
        return Error::fromErrno(kLocTerminate,
                                QStringLiteral("Couldn't end the engine %1").arg(pid_));
    return {};
}

void RunQueueEngineProcess::reap() {
    if (ended_) return;
    siginfo_t info{};
    if (::waitid(kIdTypePidfd, static_cast<id_t>(pidfd_.get()), &info, WEXITED) != 0 &&
        errno == EINTR)
        return; // readable still: tried again at the next turn of the event loop
    ended_ = true;
    notifier_->setEnabled(false);
    emit ended(pid_);
}

} // namespace vorn::app
