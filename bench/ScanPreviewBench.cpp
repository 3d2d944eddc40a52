// The whole engine program previewing an unchanged two-root script (both roots identical, the
// catalog of an earlier run present) beside rsync -a -n --delete over the same pair of folders.
//
// The tree is 200 folders of 500 files unless VORN_BENCH_FOLDERS and VORN_BENCH_FILES_PER_FOLDER
// say otherwise; it is made under VORN_BENCH_DIR (default /var/tmp). Counters: engine_s and
// rsync_s per pass, their ratio, and the engine's peak memory per item. The engine runs without
// an application, so each pass is a preview followed by a run that finds nothing to do.
#include "core/model/ScriptsModel.h"
#include "core/store/ManagedObject.h"
#include "core/store/ObjectContext.h"
#include "core/store/ObjectStore.h"
#include "support/TestEnvironment.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>
#include <fcntl.h>
#include <memory>
#include <spawn.h>
#include <string>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

extern char** environ;

using namespace vorn;

namespace {

int envNumber(const char* name, int fallback) {
    const char* text = std::getenv(name);
    return text && std::atoi(text) > 0 ? std::atoi(text) : fallback;
}

struct Outcome {
    double seconds = 0;
    long peakKilobytes = 0;
    int status = -1;
};

// Runs a program to its end with its output thrown away (or written to outputFile).
Outcome runProgram(const std::vector<std::string>& arguments, const std::string& outputFile = {}) {
    std::vector<char*> argv;
    for (const std::string& argument : arguments)
        argv.push_back(const_cast<char*>(argument.c_str()));
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    const char* output = outputFile.empty() ? "/dev/null" : outputFile.c_str();
    posix_spawn_file_actions_addopen(&actions, 1, output, O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_adddup2(&actions, 1, 2);
    const auto start = std::chrono::steady_clock::now();
    pid_t pid = 0;
    Outcome outcome;
    if (posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ) == 0) {
        int status = 0;
        rusage usage{};
        wait4(pid, &status, 0, &usage);
        outcome.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        outcome.peakKilobytes = usage.ru_maxrss;
    }
    outcome.seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    posix_spawn_file_actions_destroy(&actions);
    return outcome;
}

std::string enginePath() {
    char self[4096];
    const ssize_t length = readlink("/proc/self/exe", self, sizeof self - 1);
    if (length <= 0) return "vorn-engine";
    self[length] = '\0';
    return QFileInfo(QString::fromLocal8Bit(self)).absolutePath().toStdString() +
           "/../libexec/vorn/vorn-engine";
}

// Two identical roots and a store with a two-way script over them, run once so that its
// catalog is in place.
class BenchTree {
public:
    BenchTree()
        : dir_(QString::fromLocal8Bit(qgetenv("VORN_BENCH_DIR").isEmpty()
                                          ? QByteArray("/var/tmp")
                                          : qgetenv("VORN_BENCH_DIR")) +
               QStringLiteral("/vorn-scan-bench-XXXXXX")) {
        folders = envNumber("VORN_BENCH_FOLDERS", 200);
        filesPerFolder = envNumber("VORN_BENCH_FILES_PER_FOLDER", 500);
        const std::string a = (dir_.path() + QStringLiteral("/a")).toStdString();
        for (int f = 0; f < folders; ++f) {
            const std::string folder = a + "/folder-" + std::to_string(f);
            ::mkdir(a.c_str(), 0755);
            ::mkdir(folder.c_str(), 0755);
            for (int i = 0; i < filesPerFolder; ++i) {
                const std::string path = folder + "/file-" + std::to_string(i) + ".txt";
                const int fd = ::open(path.c_str(), O_CREAT | O_WRONLY | O_CLOEXEC, 0644);
                (void)!::write(fd, path.data(), path.size() % 64);
                ::close(fd);
            }
        }
        // The same tree with the same dates.
        runProgram({"cp", "-a", a, (dir_.path() + QStringLiteral("/b")).toStdString()});

        storePath = (dir_.path() + QStringLiteral("/Vorn6Pro.vorndata")).toStdString();
        auto store = store::ObjectStore::open(QString::fromStdString(storePath),
                                              model::scriptsModelWithClasses(),
                                              store::OpenMode::ReadWriteCreate)
                         .value();
        auto context = store::ObjectContext::create(store).value();
        store::ManagedObject* script = context->insert(QStringLiteral("RunScript"));
        script->setValue(u"name", QStringLiteral("Bench"));
        script->setToOne(u"settings", context->insert(QStringLiteral("Settings")));
        int order = 0;
        for (const char* root : {"a", "b"}) {
            store::ManagedObject* made = context->insert(QStringLiteral("PathRoot"));
            made->setValue(u"path", dir_.path() + u'/' + QLatin1String(root));
            made->setValue(u"order", order++);
            script->addToMany(u"roots", made);
        }
        (void)context->save();
        firstRun = runProgram({enginePath(), storePath, "Bench"}, outputPath());
    }

    std::string rootPath(const char* name) const {
        return (dir_.path() + u'/' + QLatin1String(name) + u'/').toStdString();
    }
    int items() const { return folders * (filesPerFolder + 1); }
    std::string outputPath() const {
        return (dir_.path() + QStringLiteral("/engine-output.txt")).toStdString();
    }
    std::string output() const {
        QFile file(QString::fromStdString(outputPath()));
        return file.open(QIODevice::ReadOnly) ? file.readAll().right(400).toStdString() : "";
    }

    int folders = 0;
    int filesPerFolder = 0;
    std::string storePath;
    Outcome firstRun;

private:
    QTemporaryDir dir_;
};

} // namespace

static void BM_PreviewBesideRsync(benchmark::State& state) {
    // The engine serves its progress on buses of its own, as in the tests.
    static test::TestEnvironment buses;
    buses.start();
    static BenchTree tree;
    if (tree.firstRun.status != 0) {
        state.SkipWithError(("the engine's first run failed (" +
                             std::to_string(tree.firstRun.status) + "): " + tree.output())
                                .c_str());
        return;
    }
    double engineTotal = 0;
    double rsyncTotal = 0;
    long peak = 0;
    for (auto _ : state) {
        const Outcome engine = runProgram({enginePath(), tree.storePath, "Bench"});
        const Outcome rsync =
            runProgram({"rsync", "-a", "-n", "--delete", tree.rootPath("a"), tree.rootPath("b")});
        if (engine.status != 0 || rsync.status != 0) {
            state.SkipWithError("the engine or rsync failed");
            return;
        }
        state.SetIterationTime(engine.seconds);
        engineTotal += engine.seconds;
        rsyncTotal += rsync.seconds;
        peak = std::max(peak, engine.peakKilobytes);
    }
    const double passes = double(state.iterations());
    state.counters["items"] = tree.items();
    state.counters["engine_s"] = engineTotal / passes;
    state.counters["rsync_s"] = rsyncTotal / passes;
    state.counters["ratio"] = engineTotal / rsyncTotal;
    state.counters["peak_bytes_per_item"] = double(peak) * 1024.0 / tree.items();
}
BENCHMARK(BM_PreviewBesideRsync)->UseManualTime()->Iterations(3)->Unit(benchmark::kMillisecond);
