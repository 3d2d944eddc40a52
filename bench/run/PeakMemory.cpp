// Runs a program and writes its peak resident size in kilobytes to a file:
//   vorn_bench_peak_memory <file> <program> [arguments...]
// and ends with the program's exit status (1 when it couldn't be started or didn't exit).
//
// A process that starts a program hands it its own peak resident size: the kernel counts the
// peak of the memory a process replaces when it starts a program as the new program's too. A
// benchmark holding a bus, a service and a tree of its own would give its peak as the engine's;
// this small process in between has little to hand on.
#include <cstdio>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>

extern char** environ;

int main(int argc, char** argv) {
    if (argc < 3) {
        std::fprintf(stderr, "usage: %s <file> <program> [arguments...]\n", argv[0]);
        return 1;
    }
    pid_t pid = 0;
    if (posix_spawnp(&pid, argv[2], nullptr, nullptr, argv + 2, environ) != 0) return 1;
    int status = 0;
    rusage usage{};
    if (wait4(pid, &status, 0, &usage) != pid) return 1;
    if (std::FILE* file = std::fopen(argv[1], "we")) {
        std::fprintf(file, "%ld\n", usage.ru_maxrss);
        std::fclose(file);
    }
    return WIFEXITED(status) ? WEXITSTATUS(status) : 1;
}
