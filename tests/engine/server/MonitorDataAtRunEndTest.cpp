#include "EngineProcessFixture.h"

#include "../items/MonitorRootStore.h"
#include "../roots/MonitorServedOnThread.h"
#include "core/model/RunStatus.h"
#include "core/monitor/MonitorEvents.h"

#include <QDir>
#include <QMutex>

#include <map>
#include <optional>

using namespace vorn;

namespace {

// The daemon's monitor service as engines use it: a store it made beforehand for each root.
// It answers on a thread of its own, so that the engine is served while the test waits.
class FakeMonitor : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.vorn.VorndMonitorProtocol")
public slots:
    void enginePidRunningScript(int, const QString&) {}
    QString startNewRunWithRoot(const QString& rootUUID, int, const QString&, const QString&) {
        QMutexLocker locker(&lock);
        asked << rootUUID;
        return storeUUIDs.value(rootUUID);
    }
    void engineFinishedWithPid(int pid) {
        QMutexLocker locker(&lock);
        finished << pid;
    }

public:
    QStringList askedRoots() {
        QMutexLocker locker(&lock);
        return asked;
    }
    QList<int> finishedPids() {
        QMutexLocker locker(&lock);
        return finished;
    }

    QMutex lock;
    QHash<QString, QString> storeUUIDs; // by root uuid, set before the engine starts
    QStringList asked;
    QList<int> finished;
};

// The real engine, with Stillpass on, on a script over two folders.
class MonitorDataAtRunEndTest : public test::EngineProcessFixture {
protected:
    void SetUp() override {
        EngineProcessFixture::SetUp();
        script = addRunScript(QStringLiteral("Photos"));
        script->toOne(u"settings")->setValue(u"useMonitorData", true);
        for (const QString& name : {QStringLiteral("one"), QStringLiteral("two")}) {
            ASSERT_TRUE(QDir(data.path()).mkpath(name));
            data.writeFile(name + QStringLiteral("/photo.jpg"), "jpeg");
            store::ManagedObject* root = insert("PathRoot");
            root->setValue(u"path", data.filePath(name));
            root->setValue(u"order", script->toMany(u"roots").size());
            script->addToMany(u"roots", root);
            const QString rootUUID = root->value(u"uuid").toString();
            // As the daemon hands it to a run: not valid until a run has made it so.
            stores[rootUUID] = std::make_unique<test::HandedRootStore>(false);
            stores[rootUUID]->record(vorn::monitor::kModified, QStringLiteral("photo.jpg"));
            stores[rootUUID]->save();
            monitor.storeUUIDs.insert(rootUUID, stores[rootUUID]->uuid);
        }
        save();
        served.emplace(monitor);
        ASSERT_TRUE(served->isServing());
    }
    void TearDown() override {
        served.reset();
        EngineProcessFixture::TearDown();
    }

    // Whether each root's store was handed out, and whether the engine left it valid with this
    // tree ("path" -> event, "" for the top).
    void expectStores(bool valid, const QMap<QString, int>& tree) {
        QStringList rootUUIDs = monitor.storeUUIDs.keys();
        rootUUIDs.sort();
        QStringList asked = monitor.askedRoots();
        asked.sort();
        EXPECT_EQ(asked, rootUUIDs) << "the scan asked for each root's monitor data";
        for (const auto& [rootUUID, file] : stores) {
            auto fresh = store::ObjectContext::create(file->objectStore).value();
            const auto infos = fresh->fetch(QStringLiteral("RootInfo")).value();
            ASSERT_EQ(infos.size(), 1);
            EXPECT_EQ(dynamic_cast<monitor::RootInfo*>(infos.first())->validData(), valid)
                << rootUUID.toStdString();
            EXPECT_EQ(file->savedTree(), tree) << rootUUID.toStdString();
        }
        EXPECT_EQ(monitor.finishedPids(), QList<int>{enginePid()});
    }

    test::TempDir data;
    store::ManagedObject* script = nullptr;
    std::map<QString, std::unique_ptr<test::HandedRootStore>> stores;
    FakeMonitor monitor;
    std::optional<test::MonitorServedOnThread> served;
};

} // namespace

TEST_F(MonitorDataAtRunEndTest, ACompletedRunLeavesItsRootsMonitorDataValid) {
    startEngine({storePath, QStringLiteral("Photos")});
    ASSERT_EQ(waitForEngineExit(), 0) << engineOutput().toStdString();
    const QList<QVariantMap> records = runRecords();
    ASSERT_EQ(records.size(), 1);
    EXPECT_EQ(records.first().value(QStringLiteral("result")).toInt(), 0);
    // The run looked at the changed photo: the saved store says so.
    expectStores(true, {{"", 0}, {"photo.jpg", 0}});
}

TEST_F(MonitorDataAtRunEndTest, ACanceledRunSavesItsRootsMonitorDataWithoutMakingItValid) {
    startEngine({storePath, QStringLiteral("Photos"), QStringLiteral("-i")});
    const QString name = waitForEngineStarted();
    ASSERT_FALSE(name.isEmpty()) << engineOutput().toStdString();
    const ipc::EngineClient client = ipc::EngineClient::forService(name);
    ASSERT_TRUE(client.registerClient().ok());
    ASSERT_TRUE(client.preparePreview().ok());
    ASSERT_EQ(waitForStatus(client, {model::kRunStatusPreviewReady}),
              model::kRunStatusPreviewReady);
    ASSERT_TRUE(client.cancel().ok());
    ASSERT_TRUE(client.deregisterClient().ok());
    EXPECT_EQ(waitForEngineExit(), 0) << engineOutput().toStdString();
    const QList<QVariantMap> records = runRecords();
    ASSERT_EQ(records.size(), 1);
    EXPECT_EQ(records.first().value(QStringLiteral("result")).toInt(), 2);
    // Nothing was run: the change stays recorded for the next run to look at.
    expectStores(false, {{"", 0}, {"photo.jpg", vorn::monitor::kModified}});
}

#include "MonitorDataAtRunEndTest.moc"
