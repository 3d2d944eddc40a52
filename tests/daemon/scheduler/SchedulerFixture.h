#pragma once

#include "core/store/ObjectContext.h"
#include "core/store/ObjectStore.h"
#include "daemon/monitor/FSMonitor.h"
#include "daemon/monitor/MonitorLinks.h"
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

// Registered stores as the daemon reads them: each path opened read-only afresh at every
// refresh. Refreshes are noted in the fixture's event log.
class ReadOnlyStoreRegistry : public daemon::ScheduledStoreRegistry {
public:
    explicit ReadOnlyStoreRegistry(QString eventLog) : eventLog_(std::move(eventLog)) {}
    void registerStore(const QString& path);
    QList<std::shared_ptr<daemon::ScheduledStore>> stores() override;
    void refreshStoreAtPath(const QString& path) override;

private:
    QString eventLog_;
    QList<std::shared_ptr<daemon::ScheduledStore>> stores_;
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
    // A run script with scheduling on and no schedule rule whose volume root runs when the
    // volume is mounted.
    QString addRunOnMountScript(const QString& storePath, const QString& name,
                                const QString& volumeUUID);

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
    ReadOnlyStoreRegistry* registry = nullptr;
    std::unique_ptr<ReadOnlyStoreRegistry> registryOwner;
    daemon::RecordingStoreRegistry monitorRegistry;
    daemon::RecordingApplicationLocation monitorApplication;
    std::unique_ptr<daemon::FSMonitor> monitor;
};

} // namespace vorn::test
