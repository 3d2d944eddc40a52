#pragma once

#include "app/base/Alerts.h"
#include "app/base/ScriptQueue.h"
#include "app/startup/ApplicationParts.h"
#include "app/startup/VornProAppDelegate.h"
#include "support/StandardDefaultsFile.h"
#include "support/TempDir.h"
#include "support/VolumeFixtures.h"

#include <QDBusConnection>
#include <QHash>
#include <QObject>
#include <QStringList>

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <vector>

namespace vorn::test {

// Answers the application's alerts in the user's stead and keeps them.
class ScriptedAlerts : public app::AlertPresenter {
public:
    // The buttons to choose, one per alert in order; past the list the last button is chosen
    // (Quit or Cancel where offered).
    void answer(QStringList buttons) { answers_ = std::move(buttons); }
    // Runs before each answer is given (to free a locked store, say).
    std::function<void(const app::Alert&)> onPresent;

    int present(const app::Alert& alert) override;

    std::vector<app::Alert> shown;
    QStringList titles() const;

private:
    QStringList answers_;
};

// A run queue whose state the test sets; it keeps the calls it receives ("queue <uuid> <action>",
// "cancel <uuid>", "statusUpdate", "clearQueue").
class StandInQueue : public app::ScriptQueue {
public:
    explicit StandInQueue(bool busy = false) : isBusy(busy) {}
    bool busy() const override { return isBusy; }
    void clearQueue() override;
    void queueScript(model::Script& script, app::QueueAction action) override;
    void cancelScript(const QString& uuid) override;
    int scriptStatus(const QString& uuid) const override { return statuses.value(uuid); }
    int currentAction(const QString& uuid) const override { return actions.value(uuid); }
    std::shared_ptr<const ipc::EngineClient> proxyForScript(const QString&) const override {
        return nullptr;
    }
    void statusUpdate() override { calls << QStringLiteral("statusUpdate"); }

    bool isBusy;
    int cleared = 0;
    QHash<QString, int> statuses;
    QHash<QString, int> actions;
    QStringList calls;
    // Runs as a script is queued.
    std::function<void()> onQueue;
};

// The daemon's monitor service on the test's system bus, on a connection of its own, keeping
// every call it receives as "method argument".
class RecordingMonitor : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.vorn.VorndMonitorProtocol")
public:
    RecordingMonitor();
    ~RecordingMonitor() override;
    bool isServing() const { return serving_; }

    // The calls so far, once everything this process sent the daemon before has arrived.
    QStringList calls();
    // The calls of one method, by their argument.
    QStringList argumentsOf(const QString& method);

public slots:
    void registerStoreLocation(const QString& path) { record(u"registerStoreLocation", path); }
    void registerAppLocation(const QString& path) { record(u"registerAppLocation", path); }
    void refreshStoreAtPath(const QString& path) { record(u"refreshStoreAtPath", path); }
    void stopMonitoringRoots(const QStringList& uuids);
    void ping() {}

private:
    void record(QStringView method, const QString& argument);
    QDBusConnection connection_;
    bool serving_ = false;
    QStringList calls_;
};

// A launch of the application over the user's store in a folder of the test's own, with the
// alerts answered by the test and the daemon's monitor recording.
class AppFixture : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    // The user's store path, as the application finds it.
    static QString storePath();
    // A store of the current model with one run script, stamped with the version.
    void makeStore(const QString& version);
    // The daemon's executable and unit, where the application looks for them.
    void placeInstalledDaemon();

    app::VornProAppDelegate& makeDelegate(app::ApplicationParts parts = {});
    // Launches a new delegate: whether it went on to the main window.
    bool launch(app::ApplicationParts parts = {});
    // Ends the delegate, its window and its store.
    void quitDelegate() { delegate.reset(); }

    TempDir dir;
    StandardDefaultsFile defaults{dir.filePath(QStringLiteral("config/Vorn Pro.conf"))};
    ScriptedAlerts alerts;
    std::unique_ptr<RecordingMonitor> monitor;
    std::unique_ptr<app::VornProAppDelegate> delegate;
    ToolStandIns tools;
};

// Files nobody may change, root included: the folder's immutable flag where we are root, its
// mode otherwise. Undone when this goes.
class ReadOnlyFolder {
public:
    explicit ReadOnlyFolder(QString path);
    ~ReadOnlyFolder();
    ReadOnlyFolder(const ReadOnlyFolder&) = delete;
    ReadOnlyFolder& operator=(const ReadOnlyFolder&) = delete;

private:
    void setLocked(bool locked);
    QString path_;
};

QByteArray fileBytes(const QString& path);

} // namespace vorn::test
