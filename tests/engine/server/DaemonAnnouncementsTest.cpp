#include "EngineProcessFixture.h"

#include "core/ipc/BusNames.h"
#include "core/ipc/VendedService.h"
#include "core/model/RunStatus.h"

#include <QDBusConnection>
#include <QDBusContext>
#include <QDBusMessage>
#include <QDBusPendingCall>
#include <QTest>

using namespace vorn;

namespace {

// The daemon's monitor service, as far as engines use it.
class FakeMonitor : public QObject, protected QDBusContext {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.vorn.VorndMonitorProtocol")
public slots:
    void enginePidRunningScript(int pid, const QString& scriptUUID) {
        // Noted before the refusal, so a refused call still counts as made.
        calls << QStringLiteral("running %1 %2").arg(pid).arg(scriptUUID);
        refuseIfAsked();
    }
    void engineFinishedWithPid(int pid) {
        calls << QStringLiteral("finished %1").arg(pid);
        refuseIfAsked();
    }

public:
    QStringList calls;
    bool refuses = false;

private:
    void refuseIfAsked() {
        // The error takes the place of the empty reply Qt would send when the slot returns. It
        // needs the message of a call that came over D-Bus, so it has to be sent from within the
        // slot.
        if (refuses) sendErrorReply(QDBusError::AccessDenied, QStringLiteral("not for you"));
    }
};

class DaemonAnnouncementsTest : public test::EngineProcessFixture {
protected:
    void SetUp() override {
        EngineProcessFixture::SetUp();
        // Q_CLASSINFO takes a literal and can't name the constant, so the two are compared here:
        // if they differed, calls to the constant's interface would not reach these slots.
        ASSERT_EQ(QString::fromLatin1(FakeMonitor::staticMetaObject.classInfo(0).value()),
                  ipc::kVorndMonitorInterface);
        auto vended = ipc::VendedService::vend(ipc::BusKind::System, ipc::kVorndMonitorService,
                                               ipc::kVorndMonitorPath, &monitor,
                                               QDBusConnection::ExportAllSlots);
        ASSERT_TRUE(vended.ok()) << vended.error().toString().toStdString();
        daemon = std::move(vended).value();
    }

    // Uses the pid of the engine started last, as finished() does, so both are called after
    // startEngine().
    QString running(store::ManagedObject* script) const {
        return QStringLiteral("running %1 %2")
            .arg(enginePid())
            .arg(script->value(u"uuid").toString());
    }
    QString finished() const { return QStringLiteral("finished %1").arg(enginePid()); }

    FakeMonitor monitor;
    // Declared after monitor and so destroyed before it, as the service was handed a pointer to
    // it.
    std::unique_ptr<ipc::VendedService> daemon;
};

} // namespace

TEST_F(DaemonAnnouncementsTest, TheDaemonLearnsEveryScriptOfANestedBatchAtStartUp) {
    store::ManagedObject* photos = addRunScript(QStringLiteral("Photos"));
    store::ManagedObject* music = addRunScript(QStringLiteral("Music"));
    store::ManagedObject* mail = addRunScript(QStringLiteral("Mail"));
    store::ManagedObject* inner = addBatchScript(QStringLiteral("Inner"), {music, mail});
    store::ManagedObject* nightly = addBatchScript(QStringLiteral("Nightly"), {photos, inner});

    startEngine({storePath, QStringLiteral("Nightly"), QStringLiteral("-i")});
    ASSERT_FALSE(waitForEngineStarted().isEmpty()) << engineOutput().toStdString();

    // Each script once, before the engine announces itself.
    QStringList expected;
    // Five lines: the outer batch, its two members and the two members of the inner batch. A
    // script announced twice would make the lists differ in length.
    for (store::ManagedObject* script : {nightly, photos, inner, music, mail})
        expected << running(script);
    // Both lists are sorted because the order of the announcements isn't part of this check.
    expected.sort();
    QStringList calls = monitor.calls;
    calls.sort();
    EXPECT_EQ(calls, expected);
}

TEST_F(DaemonAnnouncementsTest, TheDaemonLearnsTheEndOfTheRun) {
    store::ManagedObject* photos = addRunScript(QStringLiteral("Photos"));
    startEngine({storePath, QStringLiteral("Photos")});
    ASSERT_EQ(waitForEngineExit(), 0) << engineOutput().toStdString();
    // Compared unsorted: the start has to come before the end, and each once. The pid is still
    // known after the exit because the fixture keeps it.
    EXPECT_EQ(monitor.calls, (QStringList{running(photos), finished()}));
}

TEST_F(DaemonAnnouncementsTest, ACanceledRunStillTellsTheDaemonItHasFinished) {
    store::ManagedObject* photos = addRunScript(QStringLiteral("Photos"));
    startEngine({storePath, QStringLiteral("Photos"), QStringLiteral("-i")});
    const QString name = waitForEngineStarted();
    ASSERT_FALSE(name.isEmpty()) << engineOutput().toStdString();
    const ipc::EngineClient client = ipc::EngineClient::forService(name);
    ASSERT_TRUE(client.registerClient().ok());
    ASSERT_TRUE(client.preparePreview().ok());
    ASSERT_EQ(waitForStatus(client, {model::kRunStatusPreviewReady}),
              model::kRunStatusPreviewReady);
    // A ready preview is not an end: so far the daemon has heard of the start alone.
    EXPECT_EQ(monitor.calls, QStringList{running(photos)});

    // Asked without waiting: this process is also the daemon the engine tells as it cancels.
    QDBusConnection::sessionBus().asyncCall(QDBusMessage::createMethodCall(
        name, ipc::kEngineServerPath, ipc::kEngineServerInterface, QStringLiteral("cancel")));
    // This wait runs the event loop, which lets the engine's call in and answers it; the status is
    // polled only after that.
    EXPECT_TRUE(QTest::qWaitFor([this] { return monitor.calls.contains(finished()); }, kWaitMs));
    EXPECT_EQ(waitForStatus(client, {model::kRunStatusCanceled}), model::kRunStatusCanceled);
    EXPECT_EQ(monitor.calls, (QStringList{running(photos), finished()}));
}

TEST_F(DaemonAnnouncementsTest, ARefusalOfTheDaemonIsLoggedAndNoDaemonAtAllIsNoNews) {
    addRunScript(QStringLiteral("Photos"));
    struct Case {
        const char* what;
        bool daemonRuns;
        bool refuses;
        bool logged;
        bool systemBus = true;
    };
    // With a daemon that refuses, both calls get AccessDenied and both messages are expected in
    // the output; in the other three cases neither is. The engine has to exit with 0 in all four.
    for (const Case& c :
         {Case{"a daemon that refuses", true, true, true}, Case{"no daemon", false, false, false},
          Case{"no system bus at all", false, false, false, false},
          Case{"a daemon that takes it", true, false, false}}) {
        SCOPED_TRACE(c.what);
        monitor.refuses = c.refuses;
        if (!c.daemonRuns) daemon.reset();
        const QByteArray systemBus = qgetenv("DBUS_SYSTEM_BUS_ADDRESS");
        if (!c.systemBus)
            qputenv("DBUS_SYSTEM_BUS_ADDRESS", "unix:path=/nonexistent/vorn-no-system-bus");
        startEngine({storePath, QStringLiteral("Photos")});
        // The engine got its copy of the environment in startEngine(), so the test's own address
        // can be put back at once.
        qputenv("DBUS_SYSTEM_BUS_ADDRESS", systemBus);
        ASSERT_EQ(waitForEngineExit(), 0);
        // Read once and kept: reading empties the process's buffer, and both methods are looked
        // for in the same text.
        const QString output = engineOutput();
        for (const QString& method :
             {ipc::kEnginePidRunningScriptMethod, ipc::kEngineFinishedWithPidMethod})
            EXPECT_EQ(output.contains(QStringLiteral("The daemon didn't take %1").arg(method)),
                      c.logged)
                << output.toStdString();
        // Vended again so that a later case finds a daemon: the last one needs it to take the
        // calls.
        if (!c.daemonRuns) {
            auto vended = ipc::VendedService::vend(ipc::BusKind::System, ipc::kVorndMonitorService,
                                                   ipc::kVorndMonitorPath, &monitor,
                                                   QDBusConnection::ExportAllSlots);
            ASSERT_TRUE(vended.ok()) << vended.error().toString().toStdString();
            daemon = std::move(vended).value();
        }
    }
}

#include "DaemonAnnouncementsTest.moc"
