/*
 * Checks that the engine carries out a script's power after-action once its run is over, and by
 * which route. Each test stores the actions, puts a recording systemctl in the tools folder, lets
 * a non-interactive engine run to its exit and then reads what was asked for. Sleep goes to the
 * daemon's status service when one answers on the system bus, and to systemctl otherwise.
 */
#include "EngineProcessFixture.h"

#include "core/ipc/BusNames.h"
#include "core/ipc/VendedService.h"

#include <QFile>

using namespace vorn;

namespace {

// The daemon's status service, as far as the engine's sleep after-action uses it.
class FakeStatusService : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.vorn.VorndStatusProtocol")
public slots:
    int sleepComputerNow() {
        ++sleepRequests;
        return 0;
    }

public:
    // Counted in the test process, which has to handle the bus call while it waits for the engine.
    int sleepRequests = 0;
};

class PowerAfterRunTest : public test::EngineProcessFixture {
protected:
    // A script whose after-actions are power actions of these kinds, in this order.
    void addScriptWithPowerActions(const QList<int>& kinds) {
        store::ManagedObject* script = addRunScript(QStringLiteral("Photos"));
        store::ManagedObject* settings = script->toOne(u"settings");
        for (qsizetype i = 0; i < kinds.size(); ++i) {
            store::ManagedObject* power = context->insert(QStringLiteral("PowerAction"));
            power->setValue(u"kind", kinds[i]);
            // The position in the list becomes the stored order: {1, 0} gives kind 1 order 0.0 and
            // kind 0 order 1.0.
            power->setValue(u"order", double(i));
            settings->addToMany(u"afterActions", power);
        }
        // The engine is another process and sees just what has been saved to the store.
        save();
    }

    // A systemctl that notes its arguments.
    void recordSystemctl() {
        QFile tool(tools.filePath(QStringLiteral("systemctl")));
        ASSERT_TRUE(tool.open(QIODevice::WriteOnly));
        // Appends one line per call, so an extra call would show up beside the expected one.
        tool.write("#!/bin/sh\necho \"$*\" >> '" + callsPath().toLocal8Bit() + "'\n");
        tool.close();
        tool.setPermissions(tool.permissions() | QFile::ExeOwner);
    }
    QString callsPath() const { return tools.filePath(QStringLiteral("systemctl.calls")); }
    QByteArray systemctlCalls() const {
        QFile file(callsPath());
        // A missing file reads as empty, which here means that systemctl was never called.
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }
};

} // namespace

TEST_F(PowerAfterRunTest, OnlyTheLastPowerActionIsCarriedOutAndOnlyAfterTheRun) {
    // Kind 1 is sleep and kind 0 is power off. Power off is last, so "poweroff" must be the sole
    // line and no "suspend" may precede it.
    addScriptWithPowerActions({1, 0});
    recordSystemctl();

    startEngine({storePath, QStringLiteral("Photos")});
    ASSERT_EQ(waitForEngineExit(), 0) << engineOutput().toStdString();

    EXPECT_EQ(systemctlCalls(), "poweroff\n");
    const QList<QVariantMap> records = runRecords();
    ASSERT_EQ(records.size(), 1);
    EXPECT_TRUE(records.first().value(QStringLiteral("endTime")).toDateTime().isValid());
}

TEST_F(PowerAfterRunTest, SleepIsAskedOfTheDaemonWhenItAnswers) {
    FakeStatusService status;
    // The service is vended before the engine starts and must stay in scope until it exits, or the
    // engine would find no daemon to ask.
    auto vended =
        ipc::VendedService::vend(ipc::BusKind::System, ipc::kVorndStatusService,
                                 ipc::kVorndStatusPath, &status, QDBusConnection::ExportAllSlots);
    ASSERT_TRUE(vended.ok()) << vended.error().toString().toStdString();
    addScriptWithPowerActions({1});
    recordSystemctl();

    startEngine({storePath, QStringLiteral("Photos")});
    ASSERT_EQ(waitForEngineExit(), 0) << engineOutput().toStdString();

    EXPECT_EQ(status.sleepRequests, 1);
    // The daemon took the request, so the engine must not suspend the system a second time through
    // systemctl.
    EXPECT_TRUE(systemctlCalls().isEmpty());
}

TEST_F(PowerAfterRunTest, WithoutTheDaemonSleepIsAskedOfTheSystem) {
    addScriptWithPowerActions({1});
    recordSystemctl();

    startEngine({storePath, QStringLiteral("Photos")});
    ASSERT_EQ(waitForEngineExit(), 0) << engineOutput().toStdString();

    EXPECT_EQ(systemctlCalls(), "suspend\n");
}

#include "PowerAfterRunTest.moc"
