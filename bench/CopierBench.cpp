/*
 * Times file copies made through qxfsCopyObject beside the same copies made by cp, for many small
 * files and for one large one. The source files are built on the first call of Data::shared() and
 * reused by every benchmark until the program exits. Each iteration takes a new destination folder
 * with the timer paused, copies with it running, and deletes the copy with it paused again. The
 * copier's small-file benchmarks share copySmallFiles and differ only in the callable they hand
 * it.
 */
#include "engine/copier/ForkCopier.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <memory>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

using namespace vorn;
using namespace vorn::copier;

namespace {
// 100,000 small files (1 to 16 KB; $VORN_BENCH_SMALL_FILES sets another count) and one 1 GB
// file, copied by the copier one call per object as the engine does, and by `cp -a` of the
// same data in the same run. The data lives in $VORN_BENCH_DIR (default /var/tmp), so the same
// program measures any file system, one with reflinks included (scripts/bench-copy runs it on
// ext4 and on a btrfs loop image).
int smallFileCount() {
    // Unset and empty both mean the default count.
    const char* count = std::getenv("VORN_BENCH_SMALL_FILES");
    return count && *count ? std::atoi(count) : 100'000;
}
const int kSmallFiles = smallFileCount();
constexpr size_t kLargeSize = size_t(1) << 30;

// Writes exactly size bytes or aborts, a short write included, so no benchmark runs on incomplete
// source data. The seed changes the generator's starting state, so files with different seeds get
// different contents.
void fill(const std::string& path, size_t size, unsigned seed) {
    const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0) std::abort();
    // One block of at most 1 MiB is generated and written repeatedly: a 5 KB file needs a single 5
    // KB write, the 1 GB file 1024 writes of the same block with its first byte changed.
    std::vector<char> block(std::min(size, size_t(1) << 20));
    uint32_t state = 0x9E3779B9u ^ seed;
    for (char& c : block)
        c = char((state = state * 1664525u + 1013904223u) >> 24);
    for (size_t done = 0; done < size;) {
        const size_t n = std::min(block.size(), size - done);
        block[0] = char(done >> 20); // no two blocks alike
        if (write(fd, block.data(), n) != ssize_t(n)) std::abort();
        done += n;
    }
    close(fd);
}

class Data {
public:
    Data() {
        const char* base = std::getenv("VORN_BENCH_DIR");
        std::string pattern =
            std::string(base && *base ? base : "/var/tmp") + "/vorn-copier-bench-XXXXXX";
        // mkdtemp replaces the X's in place, so pattern holds the real folder name afterwards.
        if (!mkdtemp(pattern.data())) std::abort();
        root_ = pattern;
        small_ = root_ + "/small";
        mkdir(small_.c_str(), 0755);
        for (int i = 0; i < kSmallFiles; ++i) {
            std::string path = small_ + "/file" + std::to_string(i);
            // Sizes cycle through 1 to 16 KB: file0 has 1 KB, file15 has 16 KB, file16 has 1 KB
            // again. 100,000 files make 850,000 KB.
            fill(path, 1024 * size_t(1 + i % 16), unsigned(i));
            smallPaths_.push_back(std::move(path));
        }
        large_ = root_ + "/large";
        fill(large_, kLargeSize, 1);
        // Writes the source data back now, so that the first measurement doesn't share the disk
        // with it.
        sync();
    }
    // Runs at program exit and takes any destination folder still left under the root with it.
    ~Data() { (void)qxfsDeleteObjects(root_); }

    // Benchmarks call this before their timed loop, which keeps the building of the files out of
    // the first measurement.
    static Data& shared() {
        static Data data;
        return data;
    }

    const std::vector<std::string>& smallPaths() const { return smallPaths_; }
    const std::string& smallFolder() const { return small_; }
    const std::string& large() const { return large_; }

    // A new empty destination folder, with nothing of the previous copy left to write back, so
    // that no measurement pays for the one before it.
    std::string freshDestination() {
        // The counter only grows, giving to1, to2 and so on, so a name is not reused even after
        // its folder was deleted.
        const std::string path = root_ + "/to" + std::to_string(++destinations_);
        mkdir(path.c_str(), 0755);
        sync();
        return path;
    }

private:
    std::string root_, small_, large_;
    std::vector<std::string> smallPaths_;
    int destinations_ = 0;
};

// Call it inside the timed loop with the timer running: it pauses and resumes as a pair.
void removeUntimed(benchmark::State& state, const std::string& path) {
    state.PauseTiming();
    if (!qxfsDeleteObjects(path).ok()) state.SkipWithError("cleanup failed");
    state.ResumeTiming();
}

// The time includes starting a shell and cp, once per call and not once per file. The quotes keep
// paths with spaces whole.
void runCp(benchmark::State& state, const std::string& from, const std::string& to) {
    const std::string command = "cp -a '" + from + "' '" + to + "'";
    if (std::system(command.c_str()) != 0) state.SkipWithError("cp failed");
}

CopyOptions options(CryptMode mode = CryptMode::None) {
    CopyOptions o;
    o.switches = fs::AttributeSwitches{};
    o.cryptMode = mode;
    o.password = "benchmark password";
    return o;
}
} // namespace

// Copies every small file into a fresh destination folder each iteration, one call per file.
template <typename CopyInto> void copySmallFiles(benchmark::State& state, CopyInto&& copyInto) {
    // copyInto gets the destination folder and the source paths, and returns false at its first
    // failure. SkipWithError doesn't leave the loop body, so the destination is still deleted
    // after a failed copy.
    Data& data = Data::shared();
    for (auto _ : state) {
        state.PauseTiming();
        const std::string destination = data.freshDestination();
        state.ResumeTiming();
        if (!copyInto(destination, data.smallPaths())) state.SkipWithError("copy failed");
        removeUntimed(state, destination);
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * kSmallFiles);
}

static void BM_CopierSmallFiles(benchmark::State& state) {
    const CopyOptions plain = options();
    copySmallFiles(state, [&](const std::string& folder, const std::vector<std::string>& files) {
        for (const std::string& file : files)
            if (!qxfsCopyObject(file, folder, plain).ok()) return false;
        return true;
    });
}
// Real time is needed for a fair comparison: cp works in a child process, whose CPU time is not
// counted as this program's.
BENCHMARK(BM_CopierSmallFiles)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);

// One call per file into a destination folder kept open, as a run filling a folder does.
static void BM_CopierSmallFilesKeptFolder(benchmark::State& state) {
    const CopyOptions plain = options();
    copySmallFiles(state, [&](const std::string& folder, const std::vector<std::string>& files) {
        // Opened once per iteration with the timer already running, so the cost of opening is part
        // of the result, spread over all the files.
        Result<CopyDestination> destination = CopyDestination::open(folder);
        if (!destination) return false;
        for (const std::string& file : files)
            if (!qxfsCopyObject(file, *destination, plain).ok()) return false;
        return true;
    });
}
BENCHMARK(BM_CopierSmallFilesKeptFolder)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(5);

static void BM_CpSmallFiles(benchmark::State& state) {
    Data& data = Data::shared();
    for (auto _ : state) {
        state.PauseTiming();
        const std::string destination = data.freshDestination();
        state.ResumeTiming();
        // The trailing "/." makes cp place the folder's contents directly in the destination, as
        // the copier does, instead of under a "small" subfolder.
        runCp(state, data.smallFolder() + "/.", destination);
        removeUntimed(state, destination);
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * kSmallFiles);
}
BENCHMARK(BM_CpSmallFiles)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);

static void copyLarge(benchmark::State& state, CryptMode mode) {
    Data& data = Data::shared();
    const CopyOptions o = options(mode);
    for (auto _ : state) {
        state.PauseTiming();
        const std::string destination = data.freshDestination();
        state.ResumeTiming();
        if (!qxfsCopyObject(data.large(), destination, o).ok()) state.SkipWithError("copy failed");
        removeUntimed(state, destination);
    }
    // Counts the source's size in both modes, so plain and encrypted rates compare directly. Three
    // iterations make 3,221,225,472 bytes, more than 32 signed bits hold.
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(kLargeSize));
}

static void BM_CopierLargeFile(benchmark::State& state) {
    copyLarge(state, CryptMode::None);
}
BENCHMARK(BM_CopierLargeFile)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

static void BM_CopierLargeFileEncrypted(benchmark::State& state) {
    copyLarge(state, CryptMode::Encrypt);
}
BENCHMARK(BM_CopierLargeFileEncrypted)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

static void BM_CpLargeFile(benchmark::State& state) {
    Data& data = Data::shared();
    for (auto _ : state) {
        state.PauseTiming();
        const std::string destination = data.freshDestination();
        state.ResumeTiming();
        runCp(state, data.large(), destination);
        removeUntimed(state, destination);
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(kLargeSize));
}
BENCHMARK(BM_CpLargeFile)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
