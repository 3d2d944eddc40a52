// The whole engine program previewing an unchanged two-root script (both roots identical, the
// catalog of an earlier run present) beside rsync -a -n --delete over the same pair of folders;
// and the same script with Stillpass on, handed trusted data that records no change.
//
// The tree is 200 folders of 500 files unless VORN_BENCH_FOLDERS and VORN_BENCH_FILES_PER_FOLDER
// say otherwise; it is made under VORN_BENCH_DIR (default /var/tmp). With VORN_BENCH_EMPTY_FILES
// set the files are empty: a tree of a million items then takes inodes but no data blocks
// (about 8 GB less on ext4), and the engine's work per item is the same. Counters: engine_s and
// rsync_s per pass, their ratio, and the engine's peak memory per item (its own, measured by
// vorn_bench_peak_memory between it and this program, whose peak it would otherwise inherit).
// The engine runs without an application, so each pass is a preview followed by a run that finds
// nothing to do. A second anchor, "find -printf" over both roots (names, sizes and dates of
// every object), is the floor of merely listing them: its time and ratio are counted too.
//
// VORN_BENCH_ENGINE_WRAPPER, words split at spaces, goes before the engine's command in the
// timed passes (e.g. "strace -f -tt -T -o /tmp/engine.trace" or "perf record -g -o /tmp/p.data"),
// to look at one pass under a profiler; its figures then are the wrapper's, not the engine's.
#include "BesideSelf.h"

#include "core/ipc/BusNames.h"
#include "core/ipc/DaemonConnection.h"
#include "core/ipc/VendedService.h"
#include "core/model/ScriptsModel.h"
#include "core/monitor/FSMonitorData.h"
#include "core/monitor/MonitorModel.h"
#include "core/monitor/RootInfo.h"
#include "core/store/ManagedObject.h"
#include "core/store/ObjectContext.h"
#include "core/store/ObjectStore.h"
#include "core/util/UniqueID.h"
#include "engine/scan/MonitorByRootPath.h"
#include "support/Sweeper.h"
#include "support/TestEnvironment.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QThread>

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>
#include <fcntl.h>
#include <memory>
#include <spawn.h>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

extern char** environ;

using namespace vorn;
using vorn::bench::besideSelf;

namespace {

int envNumber(const char* name, int fallback) {
    const char* text = std::getenv(name);
    return text && std::atoi(text) > 0 ? std::atoi(text) : fallback;
}

struct Outcome {
    double seconds = 0;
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
        // The monitor service this process serves answers through this thread's events.
        int status = 0;
        while (waitpid(pid, &status, WNOHANG) == 0) {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 1);
            ::usleep(200);
        }
        outcome.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }
    outcome.seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    posix_spawn_file_actions_destroy(&actions);
    return outcome;
}

std::string enginePath() {
    return besideSelf("../libexec/vorn/vorn-engine");
}

// Two identical roots and a store with two two-way scripts over them, one with Stillpass on,
// each run once so that its catalog (and the roots' monitor data) is in place.
class BenchTree {
public:
    BenchTree()
        : dir_(QString::fromLocal8Bit(qgetenv("VORN_BENCH_DIR").isEmpty()
                                          ? QByteArray("/var/tmp")
                                          : qgetenv("VORN_BENCH_DIR")) +
               QStringLiteral("/vorn-scan-bench-XXXXXX")) {
        // However this process ends, its tree goes with it (as root; see Sweeper).
        test::Sweeper::removeWhenEnded(dir_.path());
        folders = envNumber("VORN_BENCH_FOLDERS", 200);
        filesPerFolder = envNumber("VORN_BENCH_FILES_PER_FOLDER", 500);
        const bool empty = std::getenv("VORN_BENCH_EMPTY_FILES") != nullptr;
        const std::string a = (dir_.path() + QStringLiteral("/a")).toStdString();
        for (int f = 0; f < folders; ++f) {
            const std::string folder = a + "/folder-" + std::to_string(f);
            ::mkdir(a.c_str(), 0755);
            ::mkdir(folder.c_str(), 0755);
            for (int i = 0; i < filesPerFolder; ++i) {
                const std::string path = folder + "/file-" + std::to_string(i) + ".txt";
                const int fd = ::open(path.c_str(), O_CREAT | O_WRONLY | O_CLOEXEC, 0644);
                if (!empty) (void)!::write(fd, path.data(), path.size() % 64);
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
        for (const char* name : {kPlain, kStillpass}) {
            store::ManagedObject* script = context->insert(QStringLiteral("RunScript"));
            script->setValue(u"name", QString::fromLatin1(name));
            store::ManagedObject* settings = context->insert(QStringLiteral("Settings"));
            settings->setValue(u"useMonitorData", name == kStillpass);
            script->setToOne(u"settings", settings);
            int order = 0;
            for (const char* root : {"a", "b"}) {
                store::ManagedObject* made = context->insert(QStringLiteral("PathRoot"));
                made->setValue(u"path", rootFolder(root));
                made->setValue(u"order", order++);
                script->addToMany(u"roots", made);
            }
        }
        (void)context->save();
        // The monitor service hands each root a store that doesn't cover the past yet: the first
        // run lists everything, and its end marks the store as covering every change since.
        if (!serveMonitor()) firstRunFailure = -1;
        for (const char* root : {"a", "b"})
            monitor_.hand(rootFolder(root), newMonitorStore(rootFolder(root)));
        for (const char* name : {kPlain, kStillpass}) {
            const Outcome first = runProgram({enginePath(), storePath, name}, outputPath());
            if (first.status != 0) firstRunFailure = first.status;
        }
    }
    ~BenchTree() {
        served_.reset();
        monitorThread_.quit();
        monitorThread_.wait();
    }

    static constexpr const char* kPlain = "Bench";
    static constexpr const char* kStillpass = "Bench Stillpass";

    QString rootFolder(const char* name) const { return dir_.path() + u'/' + QLatin1String(name); }
    std::string rootPath(const char* name) const {
        return (dir_.path() + u'/' + QLatin1String(name) + u'/').toStdString();
    }
    int items() const { return folders * (filesPerFolder + 1); }
    std::string outputPath() const {
        return (dir_.path() + QStringLiteral("/engine-output.txt")).toStdString();
    }
    std::string peakPath() const {
        return (dir_.path() + QStringLiteral("/engine-peak.txt")).toStdString();
    }
    // The peak resident size in kilobytes of the last timed pass, 0 when unknown.
    long peakKilobytes() const {
        QFile file(QString::fromStdString(peakPath()));
        return file.open(QIODevice::ReadOnly) ? file.readAll().trimmed().toLong() : 0;
    }
    std::string output() const {
        QFile file(QString::fromStdString(outputPath()));
        return file.open(QIODevice::ReadOnly) ? file.readAll().right(400).toStdString() : "";
    }

    int folders = 0;
    int filesPerFolder = 0;
    std::string storePath;
    int firstRunFailure = 0;

private:
    bool serveMonitor() {
        monitorThread_.start();
        monitor_.moveToThread(&monitorThread_);
        auto vended = ipc::VendedService::vend(ipc::BusKind::System, ipc::kVorndMonitorService,
                                               ipc::kVorndMonitorPath, &monitor_,
                                               QDBusConnection::ExportAllSlots);
        if (vended) served_ = std::move(vended).value();
        return served_ != nullptr;
    }

    // A root's monitor-data store as the daemon starts it: no change recorded, not yet valid.
    static QString newMonitorStore(const QString& rootPath) {
        const QString id = newUniqueID();
        QDir().mkpath(ipc::monitorDataUserFolder(::geteuid()));
        auto store = store::ObjectStore::open(
                         ipc::monitorDataStorePathForStoreUUID(id, ::geteuid()).value(),
                         monitor::monitorModelWithClasses(), store::OpenMode::ReadWriteCreate)
                         .value();
        auto context = store::ObjectContext::create(store).value();
        auto* info = context->insertAs<monitor::RootInfo>(QStringLiteral("RootInfo"));
        info->setRootPath(rootPath);
        info->setValidData(false);
        info->setMonitorData(
            context->insertAs<monitor::FSMonitorData>(QStringLiteral("FSMonitorData")));
        (void)context->save();
        return id;
    }

    QTemporaryDir dir_;
    // The daemon's monitor service, answering the engine from a thread of its own.
    test::MonitorByRootPath monitor_;
    QThread monitorThread_;
    std::unique_ptr<ipc::VendedService> served_;
};

} // namespace

namespace {

BenchTree* benchTree(benchmark::State& state) {
    // The engine serves its progress on buses of its own, as in the tests; the monitor service
    // is served to it on the same private system bus.
    static int argc = 1;
    static char name[] = "vorn_bench_scan_preview";
    static char* argv[] = {name, nullptr};
    static QCoreApplication application(argc, argv);
    static test::TestEnvironment buses;
    static std::unique_ptr<BenchTree> tree;
    if (!tree) {
        // The buses and their system root go when this process ends, also when it fails.
        buses.start();
        test::Sweeper::removeWhenEnded(test::TestEnvironment::systemRoot());
        tree = std::make_unique<BenchTree>();
        // Gone before the bus connections it served the monitor on, which are torn down at exit
        // in turn with the statics made after the tree's pointer.
        std::atexit([] { tree.reset(); });
    }
    if (tree->firstRunFailure != 0) {
        state.SkipWithError(("the engine's first run failed (" +
                             std::to_string(tree->firstRunFailure) + "): " + tree->output())
                                .c_str());
        return nullptr;
    }
    return tree.get();
}

// The engine's command for a timed pass, behind the wrapper the environment names, if any,
// both behind the small program that measures their peak memory.
std::vector<std::string> engineCommand(const BenchTree& tree, const char* script) {
    std::vector<std::string> command{besideSelf("run/vorn_bench_peak_memory"), tree.peakPath()};
    for (const QByteArray& word : qgetenv("VORN_BENCH_ENGINE_WRAPPER").split(' '))
        if (!word.isEmpty()) command.push_back(word.toStdString());
    command.insert(command.end(), {enginePath(), tree.storePath, script});
    return command;
}

void previewBesideRsync(benchmark::State& state, const char* script) {
    BenchTree* tree = benchTree(state);
    if (!tree) return;
    double engineTotal = 0;
    double rsyncTotal = 0;
    double findTotal = 0;
    long peak = 0;
    for (auto _ : state) {
        const Outcome engine = runProgram(engineCommand(*tree, script));
        const Outcome rsync =
            runProgram({"rsync", "-a", "-n", "--delete", tree->rootPath("a"), tree->rootPath("b")});
        const Outcome find = runProgram({"find", tree->rootPath("a"), tree->rootPath("b"),
                                         "-printf", "%p %s %T@ %C@\n"});
        if (engine.status != 0 || rsync.status != 0 || find.status != 0) {
            state.SkipWithError("the engine, rsync or find failed");
            return;
        }
        state.SetIterationTime(engine.seconds);
        engineTotal += engine.seconds;
        rsyncTotal += rsync.seconds;
        findTotal += find.seconds;
        peak = std::max(peak, tree->peakKilobytes());
    }
    const double passes = double(state.iterations());
    state.counters["items"] = tree->items();
    state.counters["engine_s"] = engineTotal / passes;
    state.counters["rsync_s"] = rsyncTotal / passes;
    state.counters["find_s"] = findTotal / passes;
    state.counters["ratio"] = engineTotal / rsyncTotal;
    state.counters["ratio_find"] = engineTotal / findTotal;
    state.counters["peak_bytes_per_item"] = double(peak) * 1024.0 / tree->items();
}

} // namespace

static void BM_PreviewBesideRsync(benchmark::State& state) {
    previewBesideRsync(state, BenchTree::kPlain);
}
BENCHMARK(BM_PreviewBesideRsync)->UseManualTime()->Iterations(3)->Unit(benchmark::kMillisecond);

// Trusted Stillpass data that records no change: nothing needs listing.
static void BM_TrustedStillpassPreviewBesideRsync(benchmark::State& state) {
    previewBesideRsync(state, BenchTree::kStillpass);
}
BENCHMARK(BM_TrustedStillpassPreviewBesideRsync)
    ->UseManualTime()
    ->Iterations(3)
    ->Unit(benchmark::kMillisecond);
