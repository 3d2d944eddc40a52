#include "ScanFixture.h"

#include "../items/MonitorRootStore.h"

#include "core/catalog/CatalogNode.h"
#include "core/ipc/BusNames.h"
#include "core/ipc/DaemonConnection.h"
#include "core/ipc/VendedService.h"
#include "core/monitor/FSMonitorData.h"
#include "core/monitor/MonitorEvents.h"
#include "core/monitor/MonitorModel.h"
#include "core/monitor/RootInfo.h"
#include "core/util/UniqueID.h"

#include <QMap>
#include <QThread>

#include <unistd.h>

using namespace vorn;
using namespace vorn::engine;

namespace {

// The daemon's monitor service as the scan uses it: each root gets the store made for its path.
class FakeMonitor : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.vorn.VorndMonitorProtocol")
public slots:
    QString startNewRunWithRoot(const QString&, int, const QString&, const QString& rootPath) {
        return storeForPath.value(rootPath);
    }

public:
    QMap<QString, QString> storeForPath;
};

// A root's monitor-data store as the daemon hands it to a run, valid or not.
struct MonitorStore : test::RootStore {
    explicit MonitorStore(bool valid, QString id = newUniqueID())
        : RootStore(ipc::monitorDataStorePathForStoreUUID(id, geteuid()).value()),
          uuid(std::move(id)) {
        auto* info = dynamic_cast<monitor::RootInfo*>(
            context->fetch(QStringLiteral("RootInfo")).value().first());
        info->setValidData(valid);
    }
    QString uuid;
};

class StillpassScanTest : public test::ScanFixture {
protected:
    void SetUp() override {
        ScanFixture::SetUp();
        thread.start();
        monitor.moveToThread(&thread);
        auto vended = ipc::VendedService::vend(ipc::BusKind::System, ipc::kVorndMonitorService,
                                               ipc::kVorndMonitorPath, &monitor,
                                               QDBusConnection::ExportAllSlots);
        ASSERT_TRUE(vended.ok()) << vended.error().toString().toStdString();
        daemon = std::move(vended).value();

        file(QStringLiteral("root0/Changed/new.txt"));
        file(QStringLiteral("root0/Changed/other.txt"));
        file(QStringLiteral("root0/Modified/x.txt"));
        file(QStringLiteral("root0/Modified/Sub/z.txt"));
        file(QStringLiteral("root0/Unchanged/u.txt"));
        file(QStringLiteral("root1/Modified/y.txt"));
        // The folders are on both roots, so that the scan looks inside them.
        for (const char* folder : {"root1/Changed", "root1/Modified/Sub", "root1/Unchanged"})
            dir.makeFolder(QString::fromLatin1(folder));
        scriptWithRoots(2);
        settings().setValue(u"useMonitorData", true);
    }
    void TearDown() override {
        daemon.reset();
        thread.quit();
        thread.wait();
        ScanFixture::TearDown();
    }

    // Stores for both roots: on the first a new file in one folder and a changed folder.
    void recordChanges(bool valid) {
        QDir().mkpath(ipc::monitorDataUserFolder(geteuid()));
        stores.emplace_back(std::make_unique<MonitorStore>(valid));
        stores.emplace_back(std::make_unique<MonitorStore>(valid));
        stores[0]->record(monitor::kCreated, QStringLiteral("Changed/new.txt"));
        stores[0]->record(monitor::kModified, QStringLiteral("Modified"));
        for (int i = 0; i < 2; ++i) {
            stores[std::size_t(i)]->save();
            monitor.storeForPath.insert(dir.filePath(QStringLiteral("root%1").arg(i)),
                                        stores[std::size_t(i)]->uuid);
        }
    }

    // The previous run remembered these children of the top and of the two folders.
    void rememberCatalog() {
        CatalogNode& top = script->rootCatalogNode();
        top.childWithName(QStringLiteral("Unchanged")).childWithName(QStringLiteral("u.txt"));
        top.childWithName(QStringLiteral("Changed")).childWithName(QStringLiteral("other.txt"));
        top.childWithName(QStringLiteral("Modified")).childWithName(QStringLiteral("gone.txt"));
    }
    static QStringList childNames(const CatalogNode& node) {
        QStringList names;
        if (node.children())
            for (const auto& [name, child] : *node.children())
                names << name;
        names.sort();
        return names;
    }

    FakeMonitor monitor;
    QThread thread;
    std::unique_ptr<ipc::VendedService> daemon;
    std::vector<std::unique_ptr<MonitorStore>> stores;
};

} // namespace

TEST_F(StillpassScanTest, TrustedDataListsOnlyRecordedNamesAndChangedFoldersInFull) {
    recordChanges(true);
    ASSERT_NE(preview(), nullptr);
    EXPECT_EQ(paths(), (QStringList{"Changed", "Changed/new.txt", "Modified", "Modified/Sub",
                                    "Modified/Sub/z.txt", "Modified/x.txt", "Modified/y.txt"}));
    EXPECT_TRUE(script->previewRoot()->trustMonitorData());
    EXPECT_TRUE(item(QStringLiteral("Changed"))->trustMonitorData());
    EXPECT_FALSE(item(QStringLiteral("Modified"))->trustMonitorData());
    EXPECT_FALSE(item(QStringLiteral("Modified/Sub"))->trustMonitorData());
    // Every item is visited by the run, which keeps the data up to date.
    EXPECT_TRUE(item(QStringLiteral("Changed/new.txt"))->useMonitorData());
}

TEST_F(StillpassScanTest, DataThatIsNotValidIsUsedButTheScanListsEverything) {
    recordChanges(false);
    ASSERT_NE(preview(), nullptr);
    EXPECT_EQ(paths(), (QStringList{"Changed", "Changed/new.txt", "Changed/other.txt", "Modified",
                                    "Modified/Sub", "Modified/Sub/z.txt", "Modified/x.txt",
                                    "Modified/y.txt", "Unchanged", "Unchanged/u.txt"}));
    EXPECT_TRUE(script->previewRoot()->useMonitorData());
    EXPECT_FALSE(script->previewRoot()->trustMonitorData());
}

TEST_F(StillpassScanTest, OnlyRealListingsDropRememberedChildren) {
    recordChanges(true);
    rememberCatalog();
    ASSERT_NE(preview(), nullptr);
    const CatalogNode& top = script->rootCatalogNode();
    // Unchanged names were not listed under trusted data: what the catalog knows of them stays,
    // so a later deletion is still seen as one.
    EXPECT_EQ(childNames(top), (QStringList{"Changed", "Modified", "Unchanged"}));
    EXPECT_EQ(childNames(*top.children()->at(QStringLiteral("Changed"))),
              (QStringList{"new.txt", "other.txt"}));
    // A folder listed in full forgets what is gone from every root.
    EXPECT_EQ(childNames(*top.children()->at(QStringLiteral("Modified"))),
              (QStringList{"Sub", "x.txt", "y.txt"}));
}

#include "StillpassScanTest.moc"
