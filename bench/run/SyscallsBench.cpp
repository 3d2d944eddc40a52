// The system calls of a whole first backup of many small files, counted by "strace -c -f" over
// the engine's run (its start, scan, copies and ending included) beside those of "cp -a" over
// the same tree: calls per copied file for each, by a script without rules and by one with a
// typical script's four rules.
//
//   vorn_bench_syscalls <folder> [small files, default 10000]
//
// With VORN_BENCH_KEEP set the work folder stays, and its path is printed.

#include "RunStore.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <unistd.h>

using namespace vorn;

namespace {

struct Counted {
    long total = 0;
    // The most frequent calls, by name, most first.
    QList<std::pair<QByteArray, long>> most;
};

// Runs the command under "strace -c -f" and answers the calls of its summary.
Counted countedCalls(const QString& summary, const QStringList& command) {
    QProcess process;
    process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    process.start(QStringLiteral("strace"),
                  QStringList{QStringLiteral("-c"), QStringLiteral("-f"), QStringLiteral("-o"),
                              summary} +
                      command);
    if (!process.waitForFinished(-1) || process.exitCode() != 0)
        throw std::runtime_error(command.join(u' ').toStdString() + " failed under strace");
    QFile file(summary);
    if (!file.open(QIODevice::ReadOnly)) throw std::runtime_error("no strace summary");
    // "  5.00    0.123456           1    123456      1234 openat": the calls are the fourth
    // field, the name the last; the table is sorted by time, the last line is the total.
    Counted counted;
    for (const QByteArray& line : file.readAll().split('\n')) {
        const QList<QByteArray> fields = line.simplified().split(' ');
        bool number = false;
        if (fields.size() < 5 || (fields.at(0).toDouble(&number), !number)) continue;
        const long calls = fields.at(3).toLong();
        if (fields.last() == "total")
            counted.total = calls;
        else
            counted.most.append({fields.last(), calls});
    }
    if (counted.total == 0) throw std::runtime_error("no total in the strace summary");
    std::sort(counted.most.begin(), counted.most.end(),
              [](const auto& a, const auto& b) { return a.second > b.second; });
    return counted;
}

} // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: %s <folder> [small files]\n", argv[0]);
        return 2;
    }
    const QString base = QString::fromLocal8Bit(argv[1]);
    const int files = argc > 2 ? std::max(1, std::atoi(argv[2])) : 10000;
    const QString engine = QString::fromStdString(bench::builtEngine(argv[0]));
    const QString work = base + QStringLiteral("/vorn-bench-syscalls-%1").arg(getpid());
    QDir().mkpath(work);

    const QString small = work + QStringLiteral("/small");
    if (!bench::makeSmallFiles(small, files)) return 1;

    const double cp = double(countedCalls(work + QStringLiteral("/cp.strace"),
                                          {QStringLiteral("cp"), QStringLiteral("-a"), small,
                                           work + QStringLiteral("/cp-copy")})
                                 .total) /
                      files;
    for (const bool rules : {false, true}) {
        const QString name = rules ? QStringLiteral("Ruled") : QStringLiteral("Plain");
        const QString store = work + u'/' + name + QStringLiteral("-store/Vorn6Pro.vorndata");
        const QString destination = work + QStringLiteral("/vorn-") + name;
        QDir().mkpath(QFileInfo(store).absolutePath());
        QDir().mkpath(destination);
        bench::makeRunStore(store, name, {small, destination}, true, false, rules);
        const Counted counted =
            countedCalls(work + u'/' + name + QStringLiteral(".strace"), {engine, store, name});
        const double vorn = double(counted.total) / files;
        std::printf("%d small files, %-10s vorn %6.1f calls a file   cp -a %6.1f   ratio %.2f\n",
                    files, rules ? "four rules" : "no rules", vorn, cp, vorn / cp);
        // Where the engine's calls go, a file's share of each of the most frequent.
        std::printf("    ");
        for (const auto& [call, calls] : counted.most)
            if (calls * 50 >= files) // 0.02 a file and more
                std::printf(" %s %.2f", call.constData(), double(calls) / files);
        std::printf("\n");
    }
    // Kept for a closer look when asked (the copies, the stores and strace's summaries).
    if (qEnvironmentVariableIsSet("VORN_BENCH_KEEP"))
        std::printf("kept in %s\n", qPrintable(work));
    else
        QDir(work).removeRecursively();
    return 0;
}
