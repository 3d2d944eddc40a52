#include "SchedulerFixture.h"

#include "core/model/RunScript.h"
#include "core/store/ObjectContext.h"
#include "core/store/ObjectStore.h"
#include "core/util/Paths.h"
#include "core/util/ToolRunner.h"
#include "daemon/status/VorndPrefs.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QThread>

#include <unistd.h>

namespace vorn::test {

namespace {

// Opens and closes the file for each line, so that lines from here and from the engine's shell
// stand in the order they were written.
void appendLine(const QString& path, const QString& line) {
    QFile file(path);
    if (file.open(QIODevice::Append)) file.write(line.toUtf8() + '\n');
}

// A store open for writing, saved and closed when the edit ends.
struct StoreEdit {
    StoreEdit(const QString& path, const store::Model& model) {
        auto opened = store::ObjectStore::open(path, model, store::OpenMode::ReadWriteCreate);
        EXPECT_TRUE(opened.ok()) << opened.error().toString().toStdString();
        store = *opened;
        context = std::move(*store::ObjectContext::create(store));
    }
    // Runs after the caller's return value is worked out, so a uuid handed back was read before
    // the save.
    ~StoreEdit() {
        const Status saved = context->save();
        EXPECT_TRUE(saved.ok()) << saved.error().toString().toStdString();
    }
    // Scheduling is on but nothing calls for a run yet; the callers add a date or volumes.
    store::ManagedObject* scriptWithScheduling(const QString& name) {
        store::ManagedObject* script = context->insert(QStringLiteral("RunScript"));
        store::ManagedObject* settings = context->insert(QStringLiteral("Settings"));
        script->setValue(u"name", name);
        script->setToOne(u"settings", settings);
        settings->setValue(u"schedulingEnabled", true);
        // An hour back, so that a date one or two minutes ago, as the tests use for due scripts,
        // comes after the last change of the schedule.
        settings->setValue(u"lastScheduleModification",
                           QDateTime::currentDateTime().addSecs(-3600));
        return script;
    }
    std::shared_ptr<store::ObjectStore> store;
    std::unique_ptr<store::ObjectContext> context;
};

} // namespace

// Runs this thread's event loop between checks, since D-Bus signals and queued calls would
// otherwise not arrive. The condition is tested before the clock, so one that already holds
// succeeds even with a timeout of zero.
bool waitUntil(const std::function<bool()>& done, int timeoutMs) {
    QElapsedTimer timer;
    timer.start();
    while (!done()) {
        if (timer.elapsed() > timeoutMs) return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        QThread::msleep(20);
    }
    return true;
}

// The store is registered for the user running the tests. This first load goes past the log, which
// so holds only reloads asked for through refreshStoreAtPath.
void RecordingStores::registerStore(const QString& path) {
    registry_.registerStoreLocation(path, ::geteuid());
    registry_.refreshStoreAtPath(path);
}

void RecordingStores::refreshStoreAtPath(const QString& path) {
    appendLine(eventLog_, QStringLiteral("refresh ") + path);
    registry_.refreshStoreAtPath(path);
}

void SchedulerFixture::SetUp() {
    eventLog = dir.filePath(QStringLiteral("events"));
    registry =
        std::make_unique<RecordingStores>(dir.makeFolder(QStringLiteral("registry")), eventLog);
    monitor = std::make_unique<daemon::FSMonitor>(monitorRegistry, monitorApplication, nullptr);
    supportFolder = dir.makeFolder(QStringLiteral("support"));
    ASSERT_FALSE(paths::applicationSupportDir(paths::FolderDomain::Local).isEmpty());
    enginePath = writeEngine(dir.filePath(QStringLiteral("install/vorn-engine")));
    standIns.record(tools, QStringLiteral("rtcwake"));
    standIns.record(tools, QStringLiteral("systemctl"));
    ASSERT_TRUE(daemon::VorndPrefs::setWakeBeforeScheduledRuns(false).ok());
}

// The flag is set through a static call and is no part of the fixture, so it is turned off again
// for whatever test comes next.
void SchedulerFixture::TearDown() {
    ASSERT_TRUE(daemon::VorndPrefs::setWakeBeforeScheduledRuns(false).ok());
}

// The extra body goes between the start and end lines, so a sleep in it makes a run last. An
// engine already at the path is overwritten.
QString SchedulerFixture::writeEngine(const QString& path, const QByteArray& extraBody) const {
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    EXPECT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    const QByteArray log = QFile::encodeName(eventLog);
    file.write("#!/bin/sh\necho \"start $1 $2\" >> '" + log + "'\n" + extraBody +
               "echo \"end $2\" >> '" + log + "'\n");
    file.close();
    // This is mode 0755: the engine has to be executable, and the runner refuses one that others
    // may write.
    file.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner | QFile::ReadGroup |
                        QFile::ExeGroup | QFile::ReadOther | QFile::ExeOther);
    return path;
}

QString SchedulerFixture::makeStore(const QString& name) {
    const QString path = dir.filePath(name + QStringLiteral("/Vorn6Pro.vorndata"));
    // The folder has to exist before the store is opened. The edit below changes nothing: opening
    // creates the file, and its end saves it.
    QDir().mkpath(QFileInfo(path).absolutePath());
    { StoreEdit edit(path, registry->model()); }
    return path;
}

QString SchedulerFixture::addScript(const QString& storePath, const QString& name,
                                    const std::optional<QDateTime>& runAt) {
    StoreEdit edit(storePath, registry->model());
    store::ManagedObject* script = edit.scriptWithScheduling(name);
    if (runAt) {
        store::ManagedObject* rule = edit.context->insert(QStringLiteral("DateSchedule"));
        rule->setValue(u"date", *runAt);
        script->toOne(u"settings")->addToMany(u"scheduleRules", rule);
    }
    // Read while the edit is open, as the script object belongs to the edit's context.
    return script->value(u"uuid").toString();
}

// Each volume gets a root of its own marked to run on mount, so a script given two volumes waits
// for both.
QString SchedulerFixture::addRunOnMountScript(const QString& storePath, const QString& name,
                                              const QStringList& volumeUUIDs) {
    StoreEdit edit(storePath, registry->model());
    store::ManagedObject* script = edit.scriptWithScheduling(name);
    for (const QString& volumeUUID : volumeUUIDs) {
        store::ManagedObject* root = edit.context->insert(QStringLiteral("VolumeRoot"));
        root->setValue(u"volumeUUID", volumeUUID);
        root->setValue(u"autorunOnMount", true);
        script->addToMany(u"roots", root);
    }
    return script->value(u"uuid").toString();
}

// A log not yet written gives an empty list, just like one without lines. Skipping empty parts
// drops the piece after the last line break.
QStringList SchedulerFixture::events() const {
    QFile file(eventLog);
    if (!file.open(QIODevice::ReadOnly)) return {};
    return QString::fromUtf8(file.readAll()).split(u'\n', Qt::SkipEmptyParts);
}

QList<QStringList> SchedulerFixture::rtcwakeCalls() const {
    return standIns.recordedCalls(tools, QStringLiteral("rtcwake"));
}

// The runner works on the fixture's registry and monitor, so it has to be gone before they are.
std::unique_ptr<daemon::ScheduleRunner>
SchedulerFixture::makeRunner(std::chrono::milliseconds slice) {
    auto runner = std::make_unique<daemon::ScheduleRunner>(
        *registry, daemon::ScheduleRunnerOptions{enginePath, supportFolder, slice});
    runner->attachMonitor(*monitor);
    return runner;
}

} // namespace vorn::test
