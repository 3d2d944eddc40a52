/*
 * Checks how a root's engine decides whether the daemon's monitor data is used at all and whether
 * it is trusted. A fake monitor service answers with the UUID a test puts into it, and the engine
 * is expected to find the store file written under that UUID. The store and the fake's answer must
 * therefore be ready before monitorData is called on an open root. The outcome is read from the
 * returned pointer, the two flags and the arguments the fake recorded.
 */
#include "MonitorServedOnThread.h"
#include "RootEngineFixture.h"

#include "core/ipc/BusNames.h"
#include "core/ipc/DaemonConnection.h"
#include "core/ipc/VendedService.h"
#include "core/monitor/FSMonitorData.h"
#include "core/monitor/MonitorModel.h"
#include "core/monitor/RootInfo.h"
#include "core/util/UniqueID.h"

#include <QDir>
#include <QThread>

#include <optional>
#include <unistd.h>

using namespace vorn;
using namespace vorn::test;

namespace {

// The daemon's monitor service as far as the scan uses it: it hands out one store per root.
class FakeMonitor : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.vorn.VorndMonitorProtocol")
public slots:
    QString startNewRunWithRoot(const QString& rootUUID, int pid, const QString& storePath,
                                const QString& rootPath) {
        // The pid is kept as decimal text so that the four arguments can be compared as one list.
        calls << QStringList{rootUUID, QString::number(pid), storePath, rootPath};
        return storeUUID;
    }

public:
    QString storeUUID;
    QList<QStringList> calls;
};

// A monitor-data store as the daemon makes one: RootInfo records with a tree under each.
struct MonitorStoreFile {
    // The new UUID determines the file's path, so handing that UUID to the fake monitor is enough
    // to lead the engine to this store.
    explicit MonitorStoreFile(int rootInfos, bool valid) : uuid(newUniqueID()) {
        QDir().mkpath(ipc::monitorDataUserFolder(geteuid()));
        const QString path = ipc::monitorDataStorePathForStoreUUID(uuid, geteuid()).value();
        store = store::ObjectStore::open(path, monitor::monitorModelWithClasses(),
                                         store::OpenMode::ReadWriteCreate)
                    .value();
        context = store::ObjectContext::create(store).value();
        for (int i = 0; i < rootInfos; ++i) {
            auto* info = context->insertAs<monitor::RootInfo>(QStringLiteral("RootInfo"));
            auto* top = context->insertAs<monitor::FSMonitorData>(QStringLiteral("FSMonitorData"));
            top->setValue(u"name", QString());
            info->setMonitorData(top);
            info->setValidData(valid);
        }
        // The records must reach the store before the engine looks for them. EXPECT is used
        // because ASSERT returns from its function, which a constructor doesn't allow.
        EXPECT_TRUE(context->save().ok());
    }
    // Reads through a new context, because the objects in the one above still belong to the time
    // before the engine's changes. The size is checked first, so first() isn't reached on an empty
    // list.
    bool validOnDisk() {
        auto fresh = store::ObjectContext::create(store).value();
        auto infos = fresh->fetch(QStringLiteral("RootInfo")).value();
        return infos.size() == 1 && dynamic_cast<monitor::RootInfo*>(infos.first())->validData();
    }

    QString uuid;
    std::shared_ptr<store::ObjectStore> store;
    std::unique_ptr<store::ObjectContext> context;
};

class RootMonitorDataTest : public EngineRootFixture {
protected:
    void SetUp() override {
        EngineRootFixture::SetUp();
        served.emplace(monitor);
        ASSERT_TRUE(served->isServing());
    }
    void TearDown() override { served.reset(); }

    FakeMonitor monitor;
    // Declared after the monitor it serves, so it is also destroyed before it.
    std::optional<MonitorServedOnThread> served;
};

} // namespace

TEST_F(RootMonitorDataTest, ValidStoreIsUsedAndTrustedAndTheDaemonLearnsTheRoot) {
    MonitorStoreFile file(1, true);
    monitor.storeUUID = file.uuid;
    auto* root = folderRoot(QStringLiteral("r"));
    ASSERT_TRUE(root->open());

    bool use = true;
    bool trust = true;
    EXPECT_NE(engineOf(root).monitorData(use, trust), nullptr);
    EXPECT_TRUE(use);
    EXPECT_TRUE(trust);
    ASSERT_EQ(monitor.calls.size(), 1);
    EXPECT_EQ(monitor.calls.first(), (QStringList{root->uuid(), QString::number(getpid()),
                                                  QString(), root->localFSPath()}));
}

TEST_F(RootMonitorDataTest, StoreThatIsNotValidIsUsedButNotTrustedUntilTheRunValidatesIt) {
    MonitorStoreFile file(1, false);
    monitor.storeUUID = file.uuid;
    auto* root = folderRoot(QStringLiteral("r"));
    ASSERT_TRUE(root->open());

    bool use = true;
    bool trust = true;
    EXPECT_NE(engineOf(root).monitorData(use, trust), nullptr);
    EXPECT_TRUE(use);
    EXPECT_FALSE(trust);

    engineOf(root).setMonitorDataValid(true);
    EXPECT_TRUE(root->close()); // saves the data
    EXPECT_TRUE(file.validOnDisk());
}

TEST_F(RootMonitorDataTest, StoresWithoutExactlyOneRootInfoOrUnknownToTheDaemonAreNotUsed) {
    // Both records are valid, so their number is the ground left for refusing this store.
    MonitorStoreFile twoInfos(2, true);
    const struct {
        const char* what;
        QString storeUUID;
    } cases[] = {
        {"two RootInfo records", twoInfos.uuid},
        {"no store for this run", QString()},
        {"a store file that isn't there", newUniqueID()},
    };
    auto* root = folderRoot(QStringLiteral("r"));
    ASSERT_TRUE(root->open());
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        monitor.storeUUID = c.storeUUID;
        // Both flags start as true, so a false afterwards must have been written by monitorData.
        bool use = true;
        bool trust = true;
        EXPECT_EQ(engineOf(root).monitorData(use, trust), nullptr);
        EXPECT_FALSE(use);
        EXPECT_FALSE(trust);
    }
}

#include "RootMonitorDataTest.moc"
