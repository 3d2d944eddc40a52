#pragma once

#include "daemon/monitor/FSMonitor.h"
#include "daemon/monitor/MonitorLinks.h"
#include "daemon/registry/StoreRegistry.h"
#include "daemon/scheduler/RegisteredStores.h"
#include "daemon/scheduler/ScheduleRunner.h"

#include "support/TempDir.h"
#include "support/VolumeFixtures.h"

#include <QDateTime>
#include <QStringList>

#include <gtest/gtest.h>

#include <functional>
#include <memory>

namespace vorn::test {

// Processes events and looks again every 20 ms until `done` answers true or `timeoutMs` passed.
bool waitUntil(const std::function<bool()>& done, int timeoutMs = 15000);

// The daemon's store registry, with each refresh noted in the fixture's event log.
class RecordingStores : public daemon::ScheduledStoreRegistry {
public:
    RecordingStores(const QString& registryFolder, QString eventLog)
        : registry_(registryFolder), stores_(registry_), eventLog_(std::move(eventLog)) {}
    // Registers the store as its owner would and opens it.
    void registerStore(const QString& path);
    QList<std::shared_ptr<daemon::ScheduledStore>> stores() override { return stores_.stores(); }
    void refreshStoreAtPath(const QString& path) override;
    const store::Model& model() const { return registry_.model(); }

private:
    daemon::StoreRegistry registry_;
    daemon::RegisteredStores stores_;
    QString eventLog_;
};

// A scheduler over real script stores in a temporary folder, with a stand-in engine in a
// root-owned install tree that notes each start and end in the event log, and rtcwake and
// systemctl pointed at recording scripts.
class SchedulerFixture : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    // A store file with nothing in it yet; its scripts are added with the calls below.
    QString makeStore(const QString& name);
    // A run script with scheduling on whose one-time run is `runAt` (its schedule was changed
    // an hour before); no date: no schedule rule.
    QString addScript(const QString& storePath, const QString& name,
                      const std::optional<QDateTime>& runAt);
    // A run script with scheduling on and no schedule rule with a volume root for each volume,
    // each run when its volume is mounted.
    QString addRunOnMountScript(const QString& storePath, const QString& name,
                                const QStringList& volumeUUIDs);

    // Lines of the event log: "start <store> <script>", "end <script>", "refresh <store>".
    QStringList events() const;
    QList<QStringList> rtcwakeCalls() const;

    // Writes the stand-in engine at `path` (its folders made), mode 0755.
    QString writeEngine(const QString& path, const QByteArray& extraBody = {}) const;

    std::unique_ptr<daemon::ScheduleRunner>
    makeRunner(std::chrono::milliseconds slice = std::chrono::milliseconds(5000));

    TempDir dir;
    TempDir tools;
    ToolStandIns standIns;
    QString eventLog;
    QString enginePath;
    QString supportFolder; // the runner's "VornApplicationPath" and "waketime.string"
    std::unique_ptr<RecordingStores> registry;
    daemon::RecordingStoreRegistry monitorRegistry;
    daemon::RecordingApplicationLocation monitorApplication;
    std::unique_ptr<daemon::FSMonitor> monitor;
};

} // namespace vorn::test
