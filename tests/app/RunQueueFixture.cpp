/*
 * Builds a run queue that starts engines on the test's own store, and checks after each test that
 * no engine or zombie is left. Scripts are saved to the store file because the engines are
 * processes of their own that read it there, and results are read back from that file. Runs held
 * at their start wait for one gate file. The waits spin the event loop, as the queue hears from
 * its engines through it.
 */
#include "RunQueueFixture.h"

#include "support/ProcessSignal.h"
#include "support/Programs.h"

#include "core/ipc/EngineIdentity.h"
#include "core/model/AbstractRunLog.h"
#include "core/store/ManagedObject.h"
#include "core/util/Paths.h"

#include <QDir>
#include <QFile>
#include <QLabel>
#include <QTest>

#include <csignal>
#include <sys/wait.h>
#include <unistd.h>

namespace vorn::test {

std::vector<pid_t> zombieChildren() {
    std::vector<pid_t> zombies;
    const QString self = QString::number(::getpid());
    for (const QString& entry : QDir(QStringLiteral("/proc")).entryList(QDir::Dirs)) {
        bool numeric = false;
        const pid_t pid = entry.toInt(&numeric);
        // /proc also holds folders that are no processes, such as "sys".
        if (!numeric) continue;
        QFile stat(QStringLiteral("/proc/%1/stat").arg(entry));
        // The process may have ended since the folder was listed.
        if (!stat.open(QIODevice::ReadOnly)) continue;
        // "pid (name) state ppid ...": the name may hold spaces, so read after its last ')'.
        const QByteArray line = stat.readAll();
        // For "12 (a b) Z 7 ..." the text from two past the last ')' is "Z 7 ...", so field 0 is
        // the state and field 1 the parent's pid.
        const QList<QByteArray> fields = line.mid(line.lastIndexOf(')') + 2).split(' ');
        if (fields.size() > 1 && fields.at(1) == self.toLatin1() && fields.at(0) == "Z")
            zombies.push_back(pid);
    }
    return zombies;
}

// A zombie keeps its /proc entry, so waiting for this to turn false also waits until the process
// has been reaped.
bool processExists(pid_t pid) {
    return QFile::exists(QStringLiteral("/proc/%1").arg(pid));
}

void RunQueueFixture::SetUp() {
    ModelFixture::SetUp();
    // Only the path is set here; the file appears with openGate().
    gatePath = tools.filePath(QStringLiteral("gate-open"));
    ASSERT_TRUE(writeShellScript(tools.filePath(QStringLiteral("notify-send")), "exit 0\n"));
    // The engines the queue starts inherit the test's environment.
    qputenv("VORN_TOOL_DIR", tools.path().toLocal8Bit());

    queue = std::make_unique<app::RunQueue>(storePath);
    queue->setStatusLine(panel.statusLine);
    queue->setItemLine(panel.itemLine);
    queue->setProgressBar(panel.progressBar);
    // Reads the member at each call, so a test can change the selection while the queue runs.
    queue->setCurrentScript([this] { return selected; });
    QObject::connect(queue.get(), &app::RunQueue::reloadScriptsTable, queue.get(), [this] {
        const QString line = panel.statusLine->text();
        // Only the line just before is compared: A, A, B, A is kept as A, B, A.
        if (statusLines.isEmpty() || statusLines.last() != line) statusLines << line;
    });
}

void RunQueueFixture::TearDown() {
    // A test that stopped early may have left a run held, and its engine would not end by itself.
    openGate();
    // Every engine ends by itself once its run is over and the queue has let it go.
    const bool ended = waitFor([&] { return queue->runningEngines().isEmpty(); });
    // Not an ASSERT, which would return here and skip the killing and cleaning up below.
    EXPECT_TRUE(ended) << "engines still running: " << queue->runningEngines().size();
    for (const pid_t pid : queue->runningEngines()) {
        // The waitpid() after it blocks until the killed child is reaped, so it isn't counted as a
        // zombie below.
        test::signalProcess(pid, SIGKILL);
        ::waitpid(pid, nullptr, 0);
    }
    queue.reset();
    EXPECT_EQ(zombieChildren(), std::vector<pid_t>());
    qunsetenv("VORN_TOOL_DIR");
}

model::Script* RunQueueFixture::addRunScript(const QString& name) {
    auto* script = insert<model::Script>("RunScript");
    script->setValue(u"name", name);
    script->setToOne(u"settings", insert("Settings"));
    save();
    return script;
}

// Writes file-0 up to file-(files - 1); 1500 files of 16 * 1024 bytes make 24,576,000 bytes to
// copy. addRunScript() has already saved the script without its roots, so they need the second
// save.
model::Script* RunQueueFixture::addBackup(const QString& name, int files, int bytes) {
    const QString source = dir.makeFolder(name + QStringLiteral("-source"));
    const QString destination = dir.makeFolder(name + QStringLiteral("-destination"));
    for (int i = 0; i < files; ++i)
        dir.writeFile(name + QStringLiteral("-source/file-%1").arg(i), QByteArray(bytes, 'v'));
    model::Script* script = addRunScript(name);
    store::ManagedObject* master = insert("PathRoot");
    master->setValue(u"path", source);
    master->setValue(u"order", 0);
    store::ManagedObject* copy = insert("PathRoot");
    copy->setValue(u"path", destination);
    copy->setValue(u"order", 1);
    script->setToMany(u"roots", {master, copy});
    script->setToOne(u"masterRoot", master);
    save();
    return script;
}

void RunQueueFixture::holdAtStart(model::Script* script) {
    holdRunsAtStart(script, gatePath);
}

// The name must match gatePath. One file lets go of every held run, and nothing here closes the
// gate again.
void RunQueueFixture::openGate() {
    tools.writeFile(QStringLiteral("gate-open"), QByteArray());
}

bool RunQueueFixture::waitFor(const std::function<bool()>& condition, int limitMs) {
    return QTest::qWaitFor(condition, limitMs);
}

// The status is polled, so one that comes and goes between two looks can be missed.
bool RunQueueFixture::waitForStatus(const model::Script* script, int status) {
    return waitFor([&] { return queue->scriptStatus(script->uuid()) == status; });
}

// Gives 0 when no proxy turned up in time or its service name holds no pid, so callers check for
// 0.
pid_t RunQueueFixture::engineOf(const model::Script* script) {
    pid_t pid = 0;
    (void)waitFor([&] {
        const auto engine = queue->proxyForScript(script->uuid());
        if (!engine) return false;
        pid = ipc::enginePidFromServiceName(engine->serviceName()).value_or(0);
        return true;
    });
    return pid;
}

namespace {

// Opens the store anew at each call, so that it sees what an engine has saved since. Records
// without a parent script are passed over.
QList<int> storedRunResults(const QString& storePath, const model::Script* script) {
    auto reader = store::ObjectContext::create(
                      store::ObjectStore::open(storePath, model::scriptsModelWithClasses(),
                                               store::OpenMode::ReadOnly)
                          .value())
                      .value();
    QList<int> results;
    for (store::ManagedObject* record : reader->fetch(QStringLiteral("RunLog")).value())
        if (record->toOne(u"parentScript") &&
            record->toOne(u"parentScript")->value(u"uuid").toString() == script->uuid())
            results << record->value(u"result").toInt();
    return results;
}

} // namespace

// With no record at all the list comes back empty at once, without a wait. When the time runs out
// it still holds the result in progress.
QList<int> RunQueueFixture::runResults(const model::Script* script) {
    // The engine tells its end before it has saved the record, and the queue lets the entry go
    // as soon as it is told: a record still in progress is read again until the save is there.
    QList<int> results;
    (void)waitFor([&] {
        results = storedRunResults(storePath, script);
        return !results.contains(model::kRunResultInProgress);
    });
    return results;
}

// Each call overwrites the same file, so only the last body is in effect.
QString RunQueueFixture::standInEngine(const QByteArray& body) {
    const QString path = tools.filePath(QStringLiteral("stand-in-engine"));
    EXPECT_TRUE(writeShellScript(path, body));
    return path;
}

} // namespace vorn::test
