#include "AppTestSupport.h"

#include "app/daemon/DaemonInstallation.h"
#include "core/ipc/BusNames.h"
#include "core/model/Script.h"
#include "core/model/ScriptsModel.h"
#include "core/store/ManagedObject.h"
#include "core/store/ObjectContext.h"
#include "core/store/ObjectStore.h"
#include "core/util/Paths.h"

#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>

#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <unistd.h>

namespace vorn::test {

int ScriptedAlerts::present(const app::Alert& alert) {
    shown.push_back(alert);
    if (onPresent) onPresent(alert);
    // The alert just stored gives the index, so the first alert takes answer 0. With two answers,
    // a third alert has index 2 and gets its last button.
    const qsizetype index = qsizetype(shown.size()) - 1;
    if (index >= answers_.size()) return int(alert.buttons.size()) - 1;
    const qsizetype chosen = alert.buttons.indexOf(answers_.at(index));
    // An answer the alert does not offer fails the test without stopping it, and the caller still
    // gets an index to go on with.
    if (chosen < 0) {
        ADD_FAILURE() << "the alert \"" << alert.title.toStdString() << "\" offers no button \""
                      << answers_.at(index).toStdString() << "\" but "
                      << alert.buttons.join(QStringLiteral(", ")).toStdString();
        return int(alert.buttons.size()) - 1;
    }
    return int(chosen);
}

QStringList ScriptedAlerts::titles() const {
    QStringList titles;
    for (const app::Alert& alert : shown)
        titles << alert.title;
    return titles;
}

void StandInQueue::clearQueue() {
    ++cleared;
    calls << QStringLiteral("clearQueue");
}

void StandInQueue::queueScript(model::Script& script, app::QueueAction action) {
    // The hook runs before the call is noted, so inside it the list does not yet hold this script.
    if (onQueue) onQueue();
    calls << QStringLiteral("queue %1 %2").arg(script.uuid()).arg(int(action));
}

void StandInQueue::cancelScript(const QString& uuid) {
    calls << QStringLiteral("cancel ") + uuid;
}

RecordingMonitor::RecordingMonitor()
    : connection_(QDBusConnection::connectToBus(qEnvironmentVariable("DBUS_SYSTEM_BUS_ADDRESS"),
                                                QStringLiteral("recording-monitor"))) {
    // The object is registered before the name, so whoever sees the service appear can already
    // call it. If the object fails, the name is not claimed.
    serving_ =
        connection_.registerObject(ipc::kVorndMonitorPath, this, QDBusConnection::ExportAllSlots) &&
        connection_.registerService(ipc::kVorndMonitorService);
}

RecordingMonitor::~RecordingMonitor() {
    connection_.unregisterService(ipc::kVorndMonitorService);
    connection_.unregisterObject(ipc::kVorndMonitorPath);
    QDBusConnection::disconnectFromBus(QStringLiteral("recording-monitor"));
}

void RecordingMonitor::stopMonitoringRoots(const QStringList& uuids) {
    // Sorting a copy makes the record independent of the order sent: b, a is kept as "a,b".
    QStringList sorted = uuids;
    sorted.sort();
    record(u"stopMonitoringRoots", sorted.join(QLatin1Char(',')));
}

void RecordingMonitor::record(QStringView method, const QString& argument) {
    calls_ << method.toString() + QLatin1Char(' ') + argument;
}

QStringList RecordingMonitor::calls() {
    // A question sent after the application's messages is answered after they were handled.
    QDBusMessage ping =
        QDBusMessage::createMethodCall(ipc::kVorndMonitorService, ipc::kVorndMonitorPath,
                                       ipc::kVorndMonitorInterface, QStringLiteral("ping"));
    // The monitor's slots run on this same thread, so a blocking call would keep the ping from
    // being answered. The event loop lets the earlier calls and the ping through; after 10 seconds
    // without a reply the watcher finishes with an error.
    QDBusPendingCallWatcher watcher(QDBusConnection::systemBus().asyncCall(ping, 10000));
    QEventLoop loop;
    QObject::connect(&watcher, &QDBusPendingCallWatcher::finished, &loop, &QEventLoop::quit);
    if (!watcher.isFinished()) loop.exec();
    EXPECT_FALSE(watcher.isError()) << watcher.error().message().toStdString();
    return calls_;
}

QStringList RecordingMonitor::argumentsOf(const QString& method) {
    QStringList arguments;
    // The space in the prefix keeps a method from matching a longer name that begins with it.
    // "refreshStoreAtPath /a" yields "/a".
    for (const QString& call : calls())
        if (call.startsWith(method + QLatin1Char(' '))) arguments << call.mid(method.size() + 1);
    return arguments;
}

void AppFixture::SetUp() {
    qputenv("XDG_DATA_HOME", dir.makeFolder(QStringLiteral("data")).toLocal8Bit());
    monitor = std::make_unique<RecordingMonitor>();
    ASSERT_TRUE(monitor->isServing());
}

void AppFixture::TearDown() {
    // The delegate goes first, so anything it sends while closing still finds the monitor on the
    // bus.
    delegate.reset();
    monitor.reset();
    QFile::remove(paths::installedDaemonExecutable());
    QFile::remove(paths::systemdUnitFolder() + QLatin1Char('/') + app::kDaemonUnitName);
}

QString AppFixture::storePath() {
    return paths::defaultStorePath();
}

void AppFixture::makeStore(const QString& version) {
    QDir().mkpath(QFileInfo(storePath()).path());
    auto store = store::ObjectStore::open(storePath(), model::scriptsModelWithClasses(),
                                          store::OpenMode::ReadWriteCreate);
    ASSERT_TRUE(store.ok()) << store.error().toString().toStdString();
    auto context = store::ObjectContext::create(*store);
    ASSERT_TRUE(context.ok());
    store::ManagedObject* script = (*context)->insert(QStringLiteral("RunScript"));
    script->setToOne(u"settings", (*context)->insert(QStringLiteral("Settings")));
    script->setToMany(u"roots", {(*context)->insert(QStringLiteral("PathRoot")),
                                 (*context)->insert(QStringLiteral("PathRoot"))});
    ASSERT_TRUE((*context)->save().ok());
    ASSERT_TRUE((*store)->setMetadataValue(store::kStoreVersionKey, version).ok());
}

void AppFixture::placeInstalledDaemon() {
    for (const QString& path :
         {paths::installedDaemonExecutable(),
          paths::systemdUnitFolder() + QLatin1Char('/') + app::kDaemonUnitName}) {
        QDir().mkpath(QFileInfo(path).path());
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    }
    ASSERT_TRUE(app::vorndIsInstalled());
}

app::VornProAppDelegate& AppFixture::makeDelegate(app::ApplicationParts parts) {
    // Without this, make_unique would build the new delegate while the old one was still alive.
    delegate.reset();
    delegate = std::make_unique<app::VornProAppDelegate>(std::move(parts));
    delegate->setAlertPresenter(&alerts);
    delegate->setSaveRetryPause(std::chrono::milliseconds(1));
    return *delegate;
}

bool AppFixture::launch(app::ApplicationParts parts) {
    return makeDelegate(std::move(parts)).applicationWillFinishLaunching();
}

ReadOnlyFolder::ReadOnlyFolder(QString path) : path_(std::move(path)) {
    setLocked(true);
}

ReadOnlyFolder::~ReadOnlyFolder() {
    setLocked(false);
}

// This is a void function of its own because ASSERT_GE returns on failure, which a constructor or
// destructor does not allow.
void ReadOnlyFolder::setLocked(bool locked) {
    if (::geteuid() != 0) {
        QFile::setPermissions(path_, locked
                                         ? QFile::ReadOwner | QFile::ExeOwner
                                         : QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        return;
    }
    // Root writes whatever the mode says, but not into an immutable folder.
    const int fd = ::open(QFile::encodeName(path_).constData(), O_RDONLY | O_DIRECTORY);
    ASSERT_GE(fd, 0);
    int flags = 0;
    EXPECT_EQ(::ioctl(fd, FS_IOC_GETFLAGS, &flags), 0);
    // Only the immutable bit changes; the folder's other flags are written back as they were read.
    flags = locked ? (flags | FS_IMMUTABLE_FL) : (flags & ~FS_IMMUTABLE_FL);
    EXPECT_EQ(::ioctl(fd, FS_IOC_SETFLAGS, &flags), 0);
    ::close(fd);
}

QByteArray fileBytes(const QString& path) {
    // A file that cannot be opened reads as empty, so a missing file and an empty one look alike
    // to the caller.
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

} // namespace vorn::test
