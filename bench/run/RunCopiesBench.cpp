// The whole engine against cp on the same trees: a first backup of many small files into an
// empty root against "cp -a" (by a script without rules and by one with a typical script's
// four rules), and one large file against "cp --reflink=auto" (a reflink where
// the file system has them, copy_file_range elsewhere). Each side's time ends with its file
// system flushed, as the engine flushes the roots it wrote before it records the run.
//
// The two take turns for a few rounds and the best round of each is compared. Each turn starts
// from the same state: a page cache still full of the last copies slows the next one down by
// half or more on some machines, and deleting them only moves the cost (a file system skips the
// inodes of files deleted moments ago when it makes new ones). So every copy is kept until the
// end, and before each turn the caches are dropped (as root) and the source is read again.
//
//   vorn_bench_run_copies <folder> [small files, default 100000] [large MiB, default 1024]
//                         [rounds, default 3]

#include "RunStore.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QProcess>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <functional>
#include <unistd.h>

using namespace vorn;

namespace {

using Clock = std::chrono::steady_clock;

void flush(const QString& folder) {
    const int fd = ::open(QFile::encodeName(folder).constData(), O_RDONLY | O_DIRECTORY);
    if (fd >= 0) {
        syncfs(fd);
        ::close(fd);
    }
}

double secondsOf(const std::function<void()>& step) {
    const auto start = Clock::now();
    step();
    return std::chrono::duration<double>(Clock::now() - start).count();
}

void runTool(const QString& program, const QStringList& arguments) {
    QProcess process;
    process.start(program, arguments);
    if (!process.waitForFinished(-1) || process.exitCode() != 0)
        throw std::runtime_error(program.toStdString() +
                                 " failed: " + process.readAllStandardError().toStdString());
}

// Backs up source into the empty folder destination with the engine: preview and run; with a
// typical script's rules when `rules`.
double engineBackup(const std::string& engine, const QString& work, const QString& name,
                    const QString& source, const QString& destination, bool rules) {
    const QString store = work + u'/' + name + QStringLiteral("-store/Vorn6Pro.vorndata");
    QDir().mkpath(QFileInfo(store).absolutePath());
    QDir().mkpath(destination);
    bench::makeRunStore(store, name, {source, destination}, true, false, rules);
    return secondsOf([&] {
        const int status = bench::waitFor(bench::startEngine(engine, store, name));
        if (status != 0)
            throw std::runtime_error("the engine ended with " + std::to_string(status));
        flush(destination);
    });
}

double cpCopy(const QStringList& options, const QString& source, const QString& destination) {
    return secondsOf([&] {
        runTool(QStringLiteral("cp"), QStringList(options) << source << destination);
        flush(destination);
    });
}

void report(const char* what, double vorn, double cp, const char* cpName) {
    std::printf("%-34s vorn %8.2f s   %-22s %8.2f s   ratio %.2f\n", what, vorn, cpName, cp,
                vorn / cp);
}

// Empties the caches (where this process may) and reads every file of `source` into them again.
void warmOnly(const QString& source) {
    if (FILE* drop = std::fopen("/proc/sys/vm/drop_caches", "we")) {
        ::sync();
        std::fputs("3\n", drop);
        std::fclose(drop);
    }
    QDirIterator files(source, QDir::Files | QDir::Hidden | QDir::System,
                       QDirIterator::Subdirectories);
    while (files.hasNext()) {
        QFile file(files.next());
        if (file.open(QIODevice::ReadOnly))
            while (!file.read(1 << 20).isEmpty()) {
            }
    }
}

// The best time of each side over `rounds` turns, cp first in even rounds and the engine first
// in odd ones; round N's copies are `copy` + N.
struct Best {
    double vorn = 1e300;
    double cp = 1e300;
};
Best alternate(int rounds, const QString& source, const std::function<double(int)>& vorn,
               const std::function<double(int)>& cp) {
    Best best;
    for (int round = 0; round < rounds; ++round) {
        for (int turn = 0; turn < 2; ++turn) {
            warmOnly(source);
            if ((turn == 0) == (round % 2 == 0))
                best.cp = std::min(best.cp, cp(round));
            else
                best.vorn = std::min(best.vorn, vorn(round));
        }
    }
    return best;
}

// The engine's first backup of `source` beside cp's copy with `cpOptions`, `kind` naming both
// copies and the engine's stores.
Best compareCopies(const std::string& engine, const QString& work, const QString& kind,
                   const QString& source, const QStringList& cpOptions, int rounds,
                   bool rules = false) {
    return alternate(
        rounds, source,
        [&](int round) {
            return engineBackup(engine, work, kind + QString::number(round), source,
                                work + QStringLiteral("/vorn-%1%2").arg(kind).arg(round), rules);
        },
        [&](int round) {
            return cpCopy(cpOptions, source,
                          work + QStringLiteral("/cp-%1%2").arg(kind).arg(round));
        });
}

} // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: %s <folder> [small files] [large MiB] [rounds]\n", argv[0]);
        return 2;
    }
    const QString base = QString::fromLocal8Bit(argv[1]);
    const int smallFiles = argc > 2 ? std::atoi(argv[2]) : 100000;
    const qint64 largeMiB = argc > 3 ? std::atoll(argv[3]) : 1024;
    const std::string engine = bench::builtEngine(argv[0]);
    const QString work = base + QStringLiteral("/vorn-bench-run-%1").arg(getpid());
    QDir().mkpath(work);

    const int rounds = argc > 4 ? std::max(1, std::atoi(argv[4])) : 3;

    const QString small = work + QStringLiteral("/small");
    if (!bench::makeSmallFiles(small, smallFiles)) return 1;
    flush(small);
    const Best smallBest =
        compareCopies(engine, work, QStringLiteral("small"), small, {QStringLiteral("-a")}, rounds);
    report(qPrintable(QStringLiteral("%1 small files, first copy").arg(smallFiles)), smallBest.vorn,
           smallBest.cp, "cp -a");
    // The same with the rules of a typical script, none of which matches these files.
    const Best ruledBest = compareCopies(engine, work, QStringLiteral("ruled"), small,
                                         {QStringLiteral("-a")}, rounds, true);
    report(qPrintable(QStringLiteral("%1 small files, four rules").arg(smallFiles)), ruledBest.vorn,
           ruledBest.cp, "cp -a");

    // One large file.
    const QString large = work + QStringLiteral("/large");
    QDir().mkpath(large);
    {
        QFile file(large + QStringLiteral("/big.bin"));
        if (!file.open(QIODevice::WriteOnly)) return 1;
        const QByteArray chunk(1 << 20, 'z');
        for (qint64 i = 0; i < largeMiB; ++i)
            file.write(chunk);
    }
    flush(large);
    const Best largeBest =
        compareCopies(engine, work, QStringLiteral("large"), large,
                      {QStringLiteral("-a"), QStringLiteral("--reflink=auto")}, rounds);
    report(qPrintable(QStringLiteral("one file of %1 MiB").arg(largeMiB)), largeBest.vorn,
           largeBest.cp, "cp -a --reflink=auto");

    QDir(work).removeRecursively();
    return 0;
}
