// A test process that ends the hard way, leaving all a test can leave: a loop image mounted, a
// tmpfs, a child still running, and a tree it asked the sweeper to remove. It prints
// "<loop device> <child pid> <folder> <root> <tree>" and kills itself; the sweeper's test looks
// at what is left after it and removes the folders (the test folder and the system root).
#include "support/Sweeper.h"
#include "support/TempDir.h"
#include "support/TestEnvironment.h"

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

int main() {
    vorn::test::TestEnvironment environment;
    environment.start();
    const vorn::test::TempDir dir;
    const std::string folder = dir.path().toStdString();
    const std::string image = folder + "/volume.img";
    const std::string made = "truncate -s 16M '" + image + "' && mkfs.ext4 -q '" + image + "'";
    if (std::system(made.c_str()) != 0) return 2;
    FILE* attach = ::popen(("losetup --find --show '" + image + "'").c_str(), "r");
    char device[64] = {};
    if (!attach || !std::fgets(device, sizeof device, attach)) return 3;
    ::pclose(attach);
    std::string loop(device);
    loop.erase(loop.find_last_not_of('\n') + 1);
    const std::string volume = folder + "/mnt";
    const std::string scratch = folder + "/tmp";
    if (::mkdir(volume.c_str(), 0755) != 0 || ::mkdir(scratch.c_str(), 0755) != 0 ||
        ::mount(loop.c_str(), volume.c_str(), "ext4", 0, nullptr) != 0 ||
        ::mount("tmpfs", scratch.c_str(), "tmpfs", 0, "size=1m") != 0)
        return 4;
    const std::string tree = folder + "/generated";
    if (::mkdir(tree.c_str(), 0755) != 0 || ::mkdir((tree + "/deeper").c_str(), 0755) != 0 ||
        std::system(("touch '" + tree + "/deeper/file'").c_str()) != 0)
        return 5;
    vorn::test::Sweeper::removeWhenEnded(QString::fromStdString(tree));
    const pid_t child = ::fork();
    if (child == 0) {
        ::execlp("sleep", "sleep", "600", static_cast<char*>(nullptr));
        ::_exit(127);
    }
    std::printf("%s %d %s %s %s\n", loop.c_str(), int(child), folder.c_str(),
                qPrintable(vorn::test::TestEnvironment::systemRoot()), tree.c_str());
    std::fflush(stdout);
    ::raise(SIGKILL);
}
