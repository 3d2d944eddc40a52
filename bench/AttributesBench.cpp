#include "core/fs/ItemAttributes.h"

#include <benchmark/benchmark.h>

#include <acl/libacl.h>
#include <cstdio>
#include <cstdlib>
#include <dirent.h>
#include <fcntl.h>
#include <string>
#include <sys/acl.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>
#include <vector>

using namespace vorn::fs;

namespace {
// A scan captures every object of a tree; its cost should stay close to that of stat alone.
// The tree: 100 folders of 1000 files, one file in 100 with a user attribute and one in 1000
// with an access control list, on the disk-backed /var/tmp.
constexpr int kFolders = 100;
constexpr int kFilesPerFolder = 1000;

class Tree {
public:
    Tree() {
        char pattern[] = "/var/tmp/vorn-bench-XXXXXX";
        if (!mkdtemp(pattern)) std::abort();
        root_ = pattern;
        acl_t acl = acl_from_text("u::rw-,u:0:r--,g::r--,m::r--,o::---");
        paths_.reserve(kFolders * kFilesPerFolder);
        for (int f = 0; f < kFolders; ++f) {
            const std::string folder = root_ + "/folder" + std::to_string(f);
            mkdir(folder.c_str(), 0755);
            for (int i = 0; i < kFilesPerFolder; ++i) {
                std::string path = folder + "/file" + std::to_string(i) + ".txt";
                const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
                if (fd < 0) std::abort();
                close(fd);
                const int n = f * kFilesPerFolder + i;
                if (n % 100 == 0) setxattr(path.c_str(), "user.tag", "benchmark", 9, 0);
                if (n % 1000 == 0 && acl) acl_set_file(path.c_str(), ACL_TYPE_ACCESS, acl);
                paths_.push_back(std::move(path));
            }
        }
        if (acl) acl_free(acl);
    }
    ~Tree() { std::system(("rm -rf '" + root_ + "'").c_str()); }

    const std::vector<std::string>& paths() const { return paths_; }
    const std::string& root() const { return root_; }

    static Tree& shared() {
        static Tree tree;
        return tree;
    }

private:
    std::string root_;
    std::vector<std::string> paths_;
};

void finish(benchmark::State& state) {
    state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(Tree::shared().paths().size()));
}
} // namespace

static void BM_LstatTree(benchmark::State& state) {
    const auto& paths = Tree::shared().paths();
    struct stat st;
    for (auto _ : state)
        for (const std::string& p : paths)
            benchmark::DoNotOptimize(lstat(p.c_str(), &st));
    finish(state);
}
BENCHMARK(BM_LstatTree)->Unit(benchmark::kMillisecond);

static void BM_StatxTree(benchmark::State& state) {
    const auto& paths = Tree::shared().paths();
    struct statx st;
    for (auto _ : state)
        for (const std::string& p : paths)
            benchmark::DoNotOptimize(statx(AT_FDCWD, p.c_str(), AT_SYMLINK_NOFOLLOW,
                                           STATX_BASIC_STATS | STATX_BTIME, &st));
    finish(state);
}
BENCHMARK(BM_StatxTree)->Unit(benchmark::kMillisecond);

// What a capture costs beyond statx: the attribute list of each object.
static void BM_StatxAndListTree(benchmark::State& state) {
    const auto& paths = Tree::shared().paths();
    struct statx st;
    char names[1024];
    for (auto _ : state)
        for (const std::string& p : paths) {
            benchmark::DoNotOptimize(statx(AT_FDCWD, p.c_str(), AT_SYMLINK_NOFOLLOW,
                                           STATX_BASIC_STATS | STATX_BTIME, &st));
            benchmark::DoNotOptimize(llistxattr(p.c_str(), names, sizeof names));
        }
    finish(state);
}
BENCHMARK(BM_StatxAndListTree)->Unit(benchmark::kMillisecond);

// The scanner's way: one snapshot reused, the switches read once.
static void BM_CaptureTree(benchmark::State& state) {
    const auto& paths = Tree::shared().paths();
    const AttributeSwitches switches = AttributeSwitches::current();
    ItemAttributes attributes;
    for (auto _ : state)
        for (const std::string& p : paths) {
            if (!attributes.capture(p.c_str(), switches).ok())
                state.SkipWithError("capture failed");
            benchmark::DoNotOptimize(attributes);
        }
    finish(state);
}
BENCHMARK(BM_CaptureTree)->Unit(benchmark::kMillisecond);

// A walk's way: each folder read once and every object captured by the folder's descriptor
// and its name, beside `find -printf` over the same tree (its output thrown away), which
// also reads each folder and asks the kernel once per object.
static void BM_CaptureWalkByFolder(benchmark::State& state) {
    const std::string& root = Tree::shared().root();
    const AttributeSwitches switches = AttributeSwitches::current();
    ItemAttributes attributes;
    std::string path;
    for (auto _ : state)
        for (int f = 0; f < kFolders; ++f) {
            const std::string folder = root + "/folder" + std::to_string(f);
            DIR* listing = opendir(folder.c_str());
            if (!listing) std::abort();
            const int folderFd = dirfd(listing);
            while (const dirent* entry = readdir(listing)) {
                if (entry->d_name[0] == '.') continue;
                path.assign(folder).append("/").append(entry->d_name);
                if (!attributes.captureAt(folderFd, entry->d_name, path.c_str(), switches).ok())
                    state.SkipWithError("capture failed");
                benchmark::DoNotOptimize(attributes);
            }
            closedir(listing);
        }
    finish(state);
}
BENCHMARK(BM_CaptureWalkByFolder)->Unit(benchmark::kMillisecond);

static void BM_FindPrintfTree(benchmark::State& state) {
    const std::string command =
        "find '" + Tree::shared().root() + "' -printf '%p %s %m %U %G %T@ %A@ %C@\\n' >/dev/null";
    for (auto _ : state)
        if (std::system(command.c_str()) != 0) state.SkipWithError("find failed");
    finish(state);
}
BENCHMARK(BM_FindPrintfTree)->Unit(benchmark::kMillisecond);

// A new snapshot per object, as callers that keep them do.
static void BM_CaptureTreeNewSnapshots(benchmark::State& state) {
    const auto& paths = Tree::shared().paths();
    const AttributeSwitches switches = AttributeSwitches::current();
    for (auto _ : state)
        for (const std::string& p : paths) {
            auto attributes = ItemAttributes::fromNativePath(p.c_str(), switches);
            benchmark::DoNotOptimize(attributes);
        }
    finish(state);
}
BENCHMARK(BM_CaptureTreeNewSnapshots)->Unit(benchmark::kMillisecond);

// A copier giving a new file its source's attributes through the descriptor it wrote with,
// beside making and removing the file alone.
static void BM_CreateFile(benchmark::State& state) {
    const std::string path = Tree::shared().root() + "/new.tmpvorncopy";
    for (auto _ : state) {
        const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
        close(fd);
        unlink(path.c_str());
    }
}
BENCHMARK(BM_CreateFile);

static void BM_CreateFileAndApply(benchmark::State& state) {
    const auto& paths = Tree::shared().paths();
    const AttributeSwitches switches = AttributeSwitches::current();
    const auto source = ItemAttributes::fromNativePath(paths[1].c_str(), switches);
    const std::string path = Tree::shared().root() + "/new.tmpvorncopy";
    for (auto _ : state) {
        const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
        if (!source->applyToDescriptor(fd, path.c_str(), switches).ok())
            state.SkipWithError("apply failed");
        close(fd);
        unlink(path.c_str());
    }
}
BENCHMARK(BM_CreateFileAndApply);
