// Kills the engine with SIGKILL at random moments of a two-way run over a tree with changes on
// both sides, then lets a clean run finish, and checks that nothing was lost or half written:
// every file on both roots is its old or its new version (by checksum), both roots agree, and
// no temporary name is left. Some iterations force the replacement without an atomic exchange.
// With --stillpass (as root) the script uses Stillpass and the daemon of the same build watches
// the roots: after each kill a file is changed and another made, and the clean run, handed the
// data the killed one left, must copy both.
//
//   vorn_crash_safety [--stillpass] [iterations] [seed]   (run under dbus-run-session)

#include "ChangeTrackingDaemon.h"
#include "RunStore.h"

#include <QByteArray>
#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QMap>
#include <QSet>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <random>
#include <thread>
#include <utime.h>

using namespace vorn;

namespace {

using Clock = std::chrono::steady_clock;
const QByteArray kAbsent = QByteArrayLiteral("<absent>");

QByteArray checksum(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) return kAbsent;
    return QCryptographicHash::hash(file.readAll(), QCryptographicHash::Sha256).toHex();
}

// Writes a file; an age in seconds puts its modification date that far back.
void writeFile(const QString& path, const QByteArray& contents, int age = 0) {
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) ||
        file.write(contents) != contents.size())
        throw std::runtime_error("can't write " + path.toStdString());
    file.close();
    if (age == 0) return;
    const time_t when = time(nullptr) - age;
    const utimbuf times{when, when};
    utime(QFile::encodeName(path).constData(), &times);
}

// Every file below a root by relative path, with its checksum.
QMap<QString, QByteArray> filesOf(const QString& root, QStringList& temporaries) {
    QMap<QString, QByteArray> files;
    QDirIterator it(root, QDir::Files | QDir::Hidden | QDir::System, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        if (path.endsWith(QStringLiteral(".tmpvorncopy"))) temporaries << path;
        files.insert(QDir(root).relativeFilePath(path), checksum(path));
    }
    return files;
}

struct Iteration {
    QString folder;
    QString store;
    QString rootA;
    QString rootB;
    // The versions each path may hold once the runs are over.
    QMap<QString, QSet<QByteArray>> allowed;
};

QByteArray randomContents(std::mt19937& random, int maxSize) {
    QByteArray bytes(int(random() % unsigned(maxSize + 1)), Qt::Uninitialized);
    for (char& c : bytes)
        c = char(random());
    return bytes;
}

int runClean(const std::string& engine, const Iteration& it) {
    return bench::waitFor(bench::startEngine(engine, it.store, QStringLiteral("Crash")));
}

} // namespace

int main(int argc, char** argv) {
    bool stillpass = false;
    std::vector<const char*> numbers;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--stillpass") == 0)
            stillpass = true;
        else
            numbers.push_back(argv[i]);
    }
    const int iterations = numbers.size() > 0 ? std::atoi(numbers[0]) : 200;
    const unsigned seed =
        numbers.size() > 1 ? unsigned(std::atoi(numbers[1])) : unsigned(time(nullptr));
    const std::string engine = bench::builtEngine(argv[0]);
    QCoreApplication application(argc, argv);
    std::unique_ptr<bench::ChangeTrackingDaemon> daemon;
    if (stillpass) {
        if (geteuid() != 0) {
            std::printf("--stillpass needs root: the daemon watches with fanotify\n");
            return 2;
        }
        daemon = std::make_unique<bench::ChangeTrackingDaemon>(engine);
    }
    std::mt19937 random(seed);
    std::printf("seed %u, %d iterations%s, engine %s\n", seed, iterations,
                stillpass ? " with Stillpass" : "", engine.c_str());
    int failures = 0;
    int killedMidRun = 0;
    double longestRunMs = 200;

    for (int round = 0; round < iterations; ++round) {
        const bool fallback = round % 4 == 3;
        if (fallback)
            setenv("VORN_REFUSE_EXCHANGE", "1", 1);
        else
            unsetenv("VORN_REFUSE_EXCHANGE");
        Iteration it;
        char folderTemplate[] = "/var/tmp/vorn-crash-XXXXXX";
        it.folder = QString::fromLocal8Bit(mkdtemp(folderTemplate));
        it.rootA = it.folder + QStringLiteral("/A");
        it.rootB = it.folder + QStringLiteral("/B");
        it.store = it.folder + QStringLiteral("/Vorn/Vorn6Pro.vorndata");
        QDir().mkpath(it.rootA);
        QDir().mkpath(it.rootB);
        QDir().mkpath(it.folder + QStringLiteral("/Vorn"));
        bench::makeRunStore(it.store, QStringLiteral("Crash"), {it.rootA, it.rootB}, false,
                            stillpass);

        // A tree in step on both roots, with a catalog that knows it.
        QStringList names;
        for (int i = 0; i < 120; ++i)
            names << QStringLiteral("d%1/e%2/f%3.bin").arg(i % 7).arg(i % 3).arg(i);
        for (const QString& name : names) {
            const QByteArray contents = randomContents(random, 96 * 1024);
            // An hour old: the changes below are clearly later than what the catalog keeps.
            writeFile(it.rootA + u'/' + name, contents, 3600);
            writeFile(it.rootB + u'/' + name, contents, 3600);
        }
        if (runClean(engine, it) != 0) {
            std::printf("round %d: the first run failed\n", round);
            ++failures;
            continue;
        }
        for (const QString& name : names)
            it.allowed[name] = {checksum(it.rootA + u'/' + name)};
        // Changes on both sides: edits, new files and deletions, never the same file twice.
        QStringList unchanged;
        for (int i = 0; i < names.size(); ++i) {
            const QString& name = names.at(i);
            const QString side = i % 2 ? it.rootA : it.rootB;
            const unsigned change = random() % 5;
            if (change > 1) unchanged << name;
            switch (change) {
            case 0: {
                const QByteArray contents = randomContents(random, 256 * 1024);
                writeFile(side + u'/' + name, contents);
                it.allowed[name]
                    << QCryptographicHash::hash(contents, QCryptographicHash::Sha256).toHex();
                break;
            }
            case 1:
                QFile::remove(side + u'/' + name);
                it.allowed[name] << kAbsent;
                break;
            default:
                break;
            }
        }
        // New files in a folder both sides have, and in one only A has: the run makes that one
        // on B and fills it as it scans it.
        for (int i = 0; i < 40; ++i) {
            const bool fresh = i >= 20;
            const QString name = fresh ? QStringLiteral("fresh/m%1.bin").arg(i)
                                       : QStringLiteral("new/n%1.bin").arg(i);
            const QByteArray contents = randomContents(random, 128 * 1024);
            writeFile((fresh || i % 2 ? it.rootA : it.rootB) + u'/' + name, contents);
            it.allowed[name] = {
                kAbsent, QCryptographicHash::hash(contents, QCryptographicHash::Sha256).toHex()};
        }

        // The run that is killed, at a random moment within the time a run takes.
        const auto killAfter = std::chrono::microseconds(
            random() % std::max<unsigned>(1, unsigned(longestRunMs * 1000)));
        const auto start = Clock::now();
        const pid_t victim = bench::startEngine(engine, it.store, QStringLiteral("Crash"));
        std::this_thread::sleep_for(killAfter);
        kill(victim, SIGKILL);
        const int killedStatus = bench::waitFor(victim);
        if (killedStatus == -SIGKILL) ++killedMidRun;
        const double ms = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
        if (killedStatus != -SIGKILL) longestRunMs = std::max(longestRunMs, ms * 1.2);

        unsetenv("VORN_REFUSE_EXCHANGE");
        if (stillpass) {
            // Changes the clean run must find, whatever the killed run left of its data.
            const QString side = round % 2 ? it.rootA : it.rootB;
            for (const QString& name : {unchanged.at(int(random() % unsigned(unchanged.size()))),
                                        QStringLiteral("after-kill/a%1.bin").arg(round)}) {
                const QByteArray contents = randomContents(random, 64 * 1024) + "after the kill";
                writeFile(side + u'/' + name, contents);
                it.allowed[name] = {
                    QCryptographicHash::hash(contents, QCryptographicHash::Sha256).toHex()};
            }
        }
        const int clean = runClean(engine, it);
        QStringList temporaries;
        const QMap<QString, QByteArray> a = filesOf(it.rootA, temporaries);
        const QMap<QString, QByteArray> b = filesOf(it.rootB, temporaries);
        QStringList problems;
        if (clean != 0) problems << QStringLiteral("the clean run ended with %1").arg(clean);
        for (const QString& temporary : temporaries)
            problems << QStringLiteral("temporary left: ") + temporary;
        for (auto entry = it.allowed.cbegin(); entry != it.allowed.cend(); ++entry) {
            for (const auto* side : {&a, &b}) {
                const QByteArray now = side->value(entry.key(), kAbsent);
                if (!entry.value().contains(now))
                    problems << QStringLiteral("%1 holds neither version").arg(entry.key());
            }
            if (a.value(entry.key(), kAbsent) != b.value(entry.key(), kAbsent))
                problems << QStringLiteral("%1 differs between the roots").arg(entry.key());
        }
        for (const auto* side : {&a, &b})
            for (auto file = side->cbegin(); file != side->cend(); ++file)
                if (!it.allowed.contains(file.key()) &&
                    !file.key().endsWith(QStringLiteral(".tmpvorncopy")))
                    problems << QStringLiteral("unexpected file ") + file.key();
        std::printf("round %3d: killed after %6.1f ms%s%s: %s\n", round, ms,
                    killedStatus == -SIGKILL ? "" : " (run had ended)",
                    fallback ? " [no exchange]" : "", problems.isEmpty() ? "ok" : "FAILED");
        for (const QString& problem : problems)
            std::printf("    %s\n", qPrintable(problem));
        if (!problems.isEmpty())
            ++failures;
        else
            QDir(it.folder).removeRecursively();
    }
    std::printf("%d of %d rounds failed; %d kills hit a running engine\n", failures, iterations,
                killedMidRun);
    return failures == 0 ? 0 : 1;
}
