#include "support/Sweeper.h"

#include "support/LoopDetach.h"
#include "support/TempDir.h"

#include <QByteArray>
#include <QFile>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <dirent.h>
#include <fcntl.h>
#include <fstream>
#include <linux/loop.h>
#include <poll.h>
#include <sched.h>
#include <set>
#include <spawn.h>
#include <sstream>
#include <string>
#include <sys/ioctl.h>
#include <sys/mount.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace vorn::test {

namespace {

// This process's end of the socket on which folders reach the sweeper; -1 without one.
int gNotes = -1;

std::string mountNamespaceOf(pid_t pid) {
    char link[64] = {};
    const std::string path = "/proc/" + std::to_string(pid) + "/ns/mnt";
    const ssize_t n = ::readlink(path.c_str(), link, sizeof link - 1);
    return n > 0 ? std::string(link, size_t(n)) : std::string();
}

std::string readLine(const std::string& path) {
    std::ifstream file(path);
    std::string line;
    std::getline(file, line);
    return line;
}

std::vector<std::string> entriesOf(const std::string& folder) {
    std::vector<std::string> names;
    if (DIR* dir = ::opendir(folder.c_str())) {
        while (const dirent* entry = ::readdir(dir))
            if (entry->d_name[0] != '.') names.emplace_back(entry->d_name);
        ::closedir(dir);
    }
    return names;
}

struct Mount {
    long id = 0;
    std::string point;
};

// The mount table's points are written with octal escapes for space, tab, newline and '\'.
std::string unescaped(const std::string& field) {
    std::string out;
    for (size_t i = 0; i < field.size(); ++i) {
        if (field[i] == '\\' && i + 3 < field.size()) {
            out += char(std::strtol(field.substr(i + 1, 3).c_str(), nullptr, 8));
            i += 3;
        } else {
            out += field[i];
        }
    }
    return out;
}

std::vector<Mount> mounts() {
    std::vector<Mount> all;
    std::ifstream table("/proc/self/mountinfo");
    for (std::string line; std::getline(table, line);) {
        std::istringstream fields(line);
        std::string id, parent, device, root, point;
        if (fields >> id >> parent >> device >> root >> point)
            all.push_back({std::atol(id.c_str()), unescaped(point)});
    }
    return all;
}

bool isInside(const std::string& path, const std::vector<std::string>& folders) {
    return std::any_of(folders.begin(), folders.end(), [&](const std::string& folder) {
        return path.size() > folder.size() && path.compare(0, folder.size(), folder) == 0 &&
               path[folder.size()] == '/';
    });
}

void runQuietly(std::vector<std::string> arguments) {
    std::vector<char*> argv;
    for (std::string& argument : arguments)
        argv.push_back(argument.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    pid_t pid = 0;
    if (posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ) == 0)
        while (::waitpid(pid, nullptr, 0) < 0 && errno == EINTR) {
        }
    posix_spawn_file_actions_destroy(&actions);
}

// Every process left in the namespace, however deep it was started, until none is left.
void killTheRest(const std::string& space) {
    for (int round = 0; round < 600; ++round) {
        bool found = false;
        for (const std::string& entry : entriesOf("/proc")) {
            const pid_t pid = pid_t(std::atoi(entry.c_str()));
            if (pid <= 1 || pid == ::getpid() || mountNamespaceOf(pid) != space) continue;
            ::kill(pid, SIGKILL);
            found = true;
        }
        if (!found) return;
        ::usleep(50'000);
    }
}

void unmountSince(const std::set<long>& before, bool anywhere,
                  const std::vector<std::string>& folders) {
    std::vector<Mount> added;
    for (const Mount& mount : mounts())
        if (!before.count(mount.id) && (anywhere || isInside(mount.point, folders)))
            added.push_back(mount);
    // The last mounted first: what was stacked on a mount goes before it.
    std::sort(added.begin(), added.end(),
              [](const Mount& a, const Mount& b) { return a.id > b.id; });
    for (const Mount& mount : added)
        ::umount2(mount.point.c_str(), MNT_DETACH);
}

void detachLoopsIn(const std::vector<std::string>& folders) {
    for (const std::string& device : entriesOf("/sys/class/block")) {
        if (device.rfind("loop", 0) != 0) continue;
        const std::string base = "/sys/class/block/" + device;
        const std::string image = readLine(base + "/loop/backing_file");
        if (image.empty() || !isInside(image, folders)) continue;
        // A mapping on the device or on one of its partitions holds it.
        std::vector<std::string> levels{device};
        for (const std::string& child : entriesOf(base))
            if (::access((base + "/" + child + "/partition").c_str(), F_OK) == 0)
                levels.push_back(child);
        for (const std::string& level : levels)
            for (const std::string& holder : entriesOf("/sys/class/block/" + level + "/holders"))
                if (const std::string name = readLine("/sys/class/block/" + holder + "/dm/name");
                    !name.empty())
                    runQuietly({"cryptsetup", "close", name});
        detachIfBackedBy(QString::fromStdString(device), QString::fromStdString(image));
    }
}

// A note's line is a folder's path; one that starts with this is a folder to remove as well.
constexpr char kRemoveMark = '-';

[[noreturn]] void sweep(int notes, pid_t test, bool ownNamespace, const std::set<long>& before) {
    std::vector<std::string> folders;
    std::vector<std::string> removals;
    std::string pending;
    const auto take = [&](const char* data, ssize_t n) {
        pending.append(data, size_t(n));
        for (size_t end; (end = pending.find('\n')) != std::string::npos;) {
            std::string line = pending.substr(0, end);
            pending.erase(0, end + 1);
            if (!line.empty() && line[0] == kRemoveMark) {
                line.erase(0, 1);
                removals.push_back(line);
            }
            folders.push_back(line);
        }
    };
    // The test's end shows on a descriptor of its process; without one, as the socket's end,
    // which the test's forked children hold too.
    const int ended = int(::syscall(SYS_pidfd_open, test, 0));
    if (ended >= 0 || errno != ESRCH) {
        for (;;) {
            pollfd ready[2] = {{notes, POLLIN, 0}, {ended, POLLIN, 0}};
            if (::poll(ready, ended >= 0 ? 2 : 1, -1) < 0) {
                if (errno == EINTR) continue;
                break;
            }
            if (ready[0].revents) {
                char buffer[4096];
                const ssize_t n = ::read(notes, buffer, sizeof buffer);
                if (n > 0) {
                    take(buffer, n);
                    continue;
                }
                if (n == 0 || ended < 0) break;
            }
            if (ended >= 0 && ready[1].revents) break;
        }
    }
    ::fcntl(notes, F_SETFL, O_NONBLOCK);
    char buffer[4096];
    for (ssize_t n; (n = ::read(notes, buffer, sizeof buffer)) > 0;)
        take(buffer, n);

    if (ownNamespace) killTheRest(mountNamespaceOf(::getpid()));
    unmountSince(before, ownNamespace, folders);
    detachLoopsIn(folders);
    // Only absolute paths, and never across into a mount that is somehow left.
    for (const std::string& folder : removals)
        if (folder.size() > 1 && folder[0] == '/')
            runQuietly({"rm", "-rf", "--one-file-system", "--", folder});
    ::_exit(0);
}

void noteMade(const QString& folder) {
    Sweeper::note(folder);
}

} // namespace

bool Sweeper::start() {
    if (gNotes >= 0 || ::geteuid() != 0) return false;
    // Mounts made in the namespace don't reach the others, while theirs still reach it.
    const bool ownNamespace = ::unshare(CLONE_NEWNS) == 0 &&
                              ::mount(nullptr, "/", nullptr, MS_REC | MS_SLAVE, nullptr) == 0 &&
                              mountNamespaceOf(::getpid()) != mountNamespaceOf(1);
    std::set<long> before;
    for (const Mount& mount : mounts())
        before.insert(mount.id);
    // A socket rather than a pipe: a note sent after the sweeper is gone fails instead of
    // killing the test with SIGPIPE.
    int notes[2];
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, notes) != 0) return false;
    const pid_t test = ::getpid();
    const pid_t first = ::fork();
    if (first == 0) {
        // Out of the test's session and process tree: a terminal's interrupt or a timeout that
        // kills the test with its children leaves the sweeper to do its work.
        ::setsid();
        if (::fork() == 0) {
            ::close(notes[1]);
            const int devNull = ::open("/dev/null", O_RDWR);
            ::dup2(devNull, STDIN_FILENO);
            ::dup2(devNull, STDOUT_FILENO);
            ::dup2(notes[0], 3);
            ::syscall(SYS_close_range, 4u, ~0u, 0u);
            sweep(3, test, ownNamespace, before);
        }
        ::_exit(0);
    }
    ::close(notes[0]);
    if (first < 0) {
        ::close(notes[1]);
        return false;
    }
    while (::waitpid(first, nullptr, 0) < 0 && errno == EINTR) {
    }
    gNotes = notes[1];
    TempDir::whenMade(&noteMade);
    return true;
}

void Sweeper::note(const QString& folder) {
    send(QFile::encodeName(folder));
}

void Sweeper::removeWhenEnded(const QString& folder) {
    send(kRemoveMark + QFile::encodeName(folder));
}

void Sweeper::send(const QByteArray& note) {
    if (gNotes < 0) return;
    const QByteArray line = note + '\n';
    [[maybe_unused]] const ssize_t sent =
        ::send(gNotes, line.constData(), size_t(line.size()), MSG_NOSIGNAL);
}

} // namespace vorn::test
