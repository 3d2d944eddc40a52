// A user's program for the tests of the programs a run starts: it writes down who it runs as
// beside itself, in "<its path>.status" (its /proc status), ".fds" (each open descriptor as
// "N -> target"), ".cwd" and ".env". It takes no arguments, as a run starts it with none.
#include <dirent.h>
#include <fstream>
#include <string>
#include <unistd.h>
#include <vector>

extern char** environ;

int main(int, char** argv) {
    const std::string me = argv[0];
    // The descriptors first, before this program opens any of its own but the listing's.
    std::vector<std::string> fds;
    if (DIR* listing = ::opendir("/proc/self/fd")) {
        while (const dirent* entry = ::readdir(listing)) {
            const std::string name = entry->d_name;
            if (name == "." || name == ".." || std::stoi(name) == ::dirfd(listing)) continue;
            char target[4096];
            const ssize_t size =
                ::readlink(("/proc/self/fd/" + name).c_str(), target, sizeof target - 1);
            fds.push_back(name + " -> " + std::string(target, size > 0 ? std::size_t(size) : 0));
        }
        ::closedir(listing);
    }
    std::ofstream(me + ".fds") << [&] {
        std::string text;
        for (const std::string& line : fds)
            text += line + "\n";
        return text;
    }();
    std::ifstream status("/proc/self/status");
    std::ofstream(me + ".status") << status.rdbuf();
    char cwd[4096];
    std::ofstream(me + ".cwd") << (::getcwd(cwd, sizeof cwd) ? cwd : "?") << "\n";
    std::ofstream env(me + ".env");
    for (char** entry = environ; entry && *entry; ++entry)
        env << *entry << "\n";
    return 0;
}
