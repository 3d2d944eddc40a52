// The system calls of a whole first backup of many small files, counted in "strace -f" over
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
#include <QHash>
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

// The name of a call in a trace line, or empty where the line starts no call. A line is
// "<pid> name(arguments...", "<pid> <... name resumed>..." (the end of a call counted where it
// began), or "<pid> +++ exited..." / "<pid> --- SIGNAL..."; the tracer pads a pid shorter than
// the widest it expects with more spaces.
QByteArray callOf(const QByteArray& line) {
    qsizetype start = line.indexOf(' ');
    if (start < 0) return {};
    while (start < line.size() && line.at(start) == ' ')
        ++start;
    const qsizetype open = line.indexOf('(', start);
    if (open <= start) return {};
    for (qsizetype i = start; i < open; ++i) {
        const char c = line.at(i);
        if (!((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_')) return {};
    }
    const QByteArray name = line.mid(start, open - start);
    // Calls newer than the tracer are traced by number: name the ones the engine makes.
    if (name == "syscall_0x1d0") return "getxattrat";
    if (name == "syscall_0x1d1") return "listxattrat";
    return name;
}

// Runs the command under "strace -f" and counts every call of the trace. The tracer's own
// summary ("strace -c") leaves out the calls it knows only by number, such as the attribute
// calls relative to a folder, so the trace is counted here instead.
Counted countedCalls(const QString& tracePath, const QStringList& command) {
    QProcess process;
    process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    process.start(QStringLiteral("strace"),
                  QStringList{QStringLiteral("-f"), QStringLiteral("-o"), tracePath} + command);
    if (!process.waitForFinished(-1) || process.exitCode() != 0)
        throw std::runtime_error(command.join(u' ').toStdString() + " failed under strace");
    QFile file(tracePath);
    if (!file.open(QIODevice::ReadOnly)) throw std::runtime_error("no strace output");
    QHash<QByteArray, long> byName;
    Counted counted;
    while (!file.atEnd()) {
        const QByteArray call = callOf(file.readLine());
        if (call.isEmpty()) continue;
        ++byName[call];
        ++counted.total;
    }
    if (counted.total == 0) throw std::runtime_error("no calls in the strace output");
    for (auto it = byName.cbegin(); it != byName.cend(); ++it)
        counted.most.append({it.key(), it.value()});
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
    // Kept for a closer look when asked (the copies, the stores and the traces).
    if (qEnvironmentVariableIsSet("VORN_BENCH_KEEP"))
        std::printf("kept in %s\n", qPrintable(work));
    else
        QDir(work).removeRecursively();
    return 0;
}
