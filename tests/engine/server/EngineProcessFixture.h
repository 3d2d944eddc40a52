#pragma once

#include "core/ipc/EngineClient.h"
#include "core/ipc/NotificationObserver.h"
#include "core/model/ModelFixture.h"
#include "core/store/ManagedObject.h"

#include <QProcess>
#include <QProcessEnvironment>

#include <functional>
#include <memory>

namespace vorn::test {

// A store with scripts and the real engine program started on it, on the test's private buses.
// The engine's desktop notices go to a stand-in tool that shows nothing; a script's runs can be
// held in their before-actions until the test lets them go on. The engine is killed when the
// test ends, whatever happened.
class EngineProcessFixture : public ModelFixture {
protected:
    // Generous: the machine may be busy with other tests.
    static constexpr int kWaitMs = 60'000;

    void SetUp() override;
    void TearDown() override;

    store::ManagedObject* addRunScript(const QString& name);
    store::ManagedObject* addBatchScript(const QString& name,
                                         const QList<store::ManagedObject*>& members);

    // Takes the engines' notifications as a client serving this user would (at first: the test's
    // own user); on the system bus only root's and that user's engines are heard.
    void observeFor(uid_t servedUser);

    // The script's runs wait at their start until openGate().
    void holdRunsAtStart(store::ManagedObject* script) {
        ModelFixture::holdRunsAtStart(script, gatePath);
    }
    void openGate();

    // Starts the engine; `environment` adds to or replaces variables of the test's own.
    void startEngine(const QStringList& arguments, const QProcessEnvironment& environment = {});
    pid_t enginePid() const { return enginePid_; }
    bool engineIsRunning() const;
    // The engine's service name once it announced itself with VornEngineStarted, else empty.
    QString waitForEngineStarted();
    // The exit status, or -1 when the engine crashed or didn't end in time.
    int waitForEngineExit();
    QString engineOutput();

    // Polls the engine until its status is one of `statuses`; the last status seen.
    int waitForStatus(const ipc::EngineClient& client, const QList<int>& statuses);

    // The notifications received so far of one name.
    QList<ipc::Notification> received(const QString& name) const;
    // Delivers what the buses hold for this process (everything sent before this call).
    void drainNotifications();

    // The run records in the store as another process sees it now: uuid, result, endTime and
    // the event counts (numSuccesses, numWarnings, numErrors, numEventsAreValid).
    QList<QVariantMap> runRecords(const QString& entity = QStringLiteral("RunLog")) const;

    TempDir tools;
    QString gatePath;
    std::unique_ptr<QProcess> engine;
    pid_t enginePid_ = 0;
    std::unique_ptr<ipc::NotificationObserver> observer;
    QList<ipc::Notification> notifications;
};

} // namespace vorn::test
