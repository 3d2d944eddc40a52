/*
 * Starts the real engine as a child process on the test's store and watches it from outside: its
 * exit status and output, its notifications, its status over D-Bus and the run records it saves.
 * Scripts are saved before startEngine(), which keeps the pid that the service name is derived
 * from. The waits keep the event loop running for up to kWaitMs, so notifications and D-Bus calls
 * to objects in this process are handled meanwhile. They report failure through their result, so
 * the caller has to check it.
 */
#include "EngineProcessFixture.h"

#include "core/ipc/Bus.h"
#include "core/ipc/BusNames.h"
#include "support/Programs.h"

#include <QFile>
#include <QTest>

#include <unistd.h>

namespace vorn::test {

void EngineProcessFixture::SetUp() {
    ModelFixture::SetUp();
    // Only the path is set here; the file doesn't exist until openGate() writes it.
    gatePath = tools.filePath(QStringLiteral("gate-open"));
    ASSERT_TRUE(writeShellScript(tools.filePath(QStringLiteral("notify-send")), "exit 0\n"));
    observeFor(::getuid());
}

void EngineProcessFixture::observeFor(uid_t servedUser) {
    observer = std::make_unique<ipc::NotificationObserver>(
        QStringList{ipc::kEngineStartedNotification, ipc::kRunCompletedNotification}, servedUser);
    // The observer is also the connection's context, so replacing it ends the old connection.
    // Notifications already gathered stay in the list.
    QObject::connect(
        observer.get(), &ipc::NotificationObserver::received, observer.get(),
        [this](const ipc::Notification& notification) { notifications.append(notification); });
}

void EngineProcessFixture::TearDown() {
    if (engine && engine->state() != QProcess::NotRunning) {
        // kill() returns before the process is gone, hence the wait.
        engine->kill();
        engine->waitForFinished(kWaitMs);
    }
}

store::ManagedObject* EngineProcessFixture::addRunScript(const QString& name) {
    store::ManagedObject* script = insert("RunScript");
    script->setValue(u"name", name);
    script->setToOne(u"settings", insert("Settings"));
    save();
    return script;
}

store::ManagedObject*
EngineProcessFixture::addBatchScript(const QString& name,
                                     const QList<store::ManagedObject*>& members) {
    store::ManagedObject* batch = insert("BatchScript");
    batch->setValue(u"name", name);
    batch->setToOne(u"settings", insert("Settings"));
    for (qsizetype i = 0; i < members.size(); ++i) {
        // The position is stored on the member itself: for {photos, inner}, photos gets 0 and
        // inner 1. Adding a script to a second batch would overwrite its place in the first.
        members.at(i)->setValue(u"order", static_cast<int>(i));
        batch->addToMany(u"scripts", members.at(i));
    }
    save();
    return batch;
}

void EngineProcessFixture::openGate() {
    tools.writeFile(QStringLiteral("gate-open"), QByteArray());
}

void EngineProcessFixture::startEngine(const QStringList& arguments,
                                       const QProcessEnvironment& environment) {
    QProcessEnvironment merged = QProcessEnvironment::systemEnvironment();
    merged.insert(QStringLiteral("VORN_TOOL_DIR"), tools.path());
    // Applied last, so the caller's variables win over the test's own and over the tool folder.
    for (const QString& key : environment.keys())
        merged.insert(key, environment.value(key));
    // A new process for each start: the previous one goes, along with its unread output.
    engine = std::make_unique<QProcess>();
    engine->setProcessEnvironment(merged);
    engine->setProcessChannelMode(QProcess::MergedChannels);
    engine->start(builtProgram(QStringLiteral("vorn-engine")), arguments);
    ASSERT_TRUE(engine->waitForStarted(kWaitMs));
    // Kept because QProcess reports 0 once the process has ended, while tests still compare the
    // pid after the exit.
    enginePid_ = static_cast<pid_t>(engine->processId());
}

bool EngineProcessFixture::engineIsRunning() const {
    return engine && engine->state() == QProcess::Running;
}

QString EngineProcessFixture::waitForEngineStarted() {
    const QString name = ipc::engineServiceName(enginePid());
    const bool announced = QTest::qWaitFor(
        [&] {
            // Announcements of engines started earlier may still be in the list, so the name has
            // to match too.
            for (const ipc::Notification& notification : received(ipc::kEngineStartedNotification))
                if (notification.object == name) return true;
            // An engine that ends early stops the wait at once rather than after the full time.
            return engine->state() == QProcess::NotRunning;
        },
        kWaitMs);
    // An engine that announced itself and has ended since gives an empty name as well.
    return announced && engineIsRunning() ? name : QString();
}

int EngineProcessFixture::waitForEngineExit() {
    if (!QTest::qWaitFor([&] { return engine->state() == QProcess::NotRunning; }, kWaitMs))
        return -1;
    // The exit code means nothing after a crash, so that case becomes -1.
    return engine->exitStatus() == QProcess::NormalExit ? engine->exitCode() : -1;
}

QString EngineProcessFixture::engineOutput() {
    // Takes the output out of the buffer: a second call returns just what came since.
    return QString::fromLocal8Bit(engine->readAll());
}

int EngineProcessFixture::waitForStatus(const ipc::EngineClient& client,
                                        const QList<int>& statuses) {
    int status = -1;
    (void)QTest::qWaitFor(
        [&] {
            const ipc::Reply<int> reply = client.runStatus();
            status = reply.ok() ? reply.value() : -1;
            // A failed call ends the wait with -1, for instance when the engine is gone. On a
            // timeout the last status is returned even if it isn't a wanted one, so callers
            // compare the result.
            return statuses.contains(status) || !reply.ok();
        },
        kWaitMs);
    return status;
}

QList<ipc::Notification> EngineProcessFixture::received(const QString& name) const {
    QList<ipc::Notification> named;
    for (const ipc::Notification& notification : notifications)
        if (notification.name == name) named.append(notification);
    return named;
}

void EngineProcessFixture::drainNotifications() {
    ipc::flushBus(ipc::BusKind::Session);
    ipc::flushBus(ipc::BusKind::System);
    // The observer's signals are delivered by the event loop, so it gets a moment to run after the
    // flushes.
    QTest::qWait(50);
}

QList<QVariantMap> EngineProcessFixture::runRecords(const QString& entity) const {
    // Opened afresh on each call, so the records come from the file as the engine saved it and not
    // from objects the test's own context already holds.
    auto reader = store::ObjectContext::create(
                      store::ObjectStore::open(storePath, model::scriptsModelWithClasses(),
                                               store::OpenMode::ReadOnly)
                          .value())
                      .value();
    QList<QVariantMap> records;
    for (store::ManagedObject* record : reader->fetch(entity).value()) {
        QVariantMap values;
        for (const char16_t* key : {u"uuid", u"result", u"endTime", u"numSuccesses", u"numWarnings",
                                    u"numErrors", u"numEventsAreValid"})
            values.insert(QString::fromUtf16(key), record->value(key));
        // Plain copies of the values, so the result stays usable after reader is destroyed on
        // return.
        records.append(values);
    }
    return records;
}

} // namespace vorn::test
