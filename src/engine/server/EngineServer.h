#pragma once

#include "core/ipc/Bus.h"
#include "engine/base/DaemonAnnouncements.h"
#include "engine/run/RunLauncher.h"
#include "engine/server/CallerAdmission.h"
#include "engine/server/EngineClients.h"

#include <QDBusContext>
#include <QList>
#include <QObject>
#include <QString>

#include <optional>

#include <sys/types.h>

namespace vorn::model {
class Script;
}

namespace vorn::engine {

class PreviewItemServer;
class RunControlled;

// The object an engine process serves its script through: clients register, start a preview or
// a run, poll its progress and cancel it. It decides when the process may end (its run is
// complete, or was never asked for, and no client is left; an interactive engine also waits for a
// client to have come and gone, or for 30 s to pass without any client registering), relays the end of a run to every
// process and tells the daemon which scripts this process runs. Its calls arrive on the main
// thread; the work runs on a worker thread.
class EngineServer : public QObject, protected QDBusContext {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.vorn.EngineServerProtocol")
public:
    struct Setting {
        ipc::BusKind bus = ipc::BusKind::Session; // where it is served
        bool interactive = false;                 // started with a third argument
        uid_t storeOwner = 0;                     // may drive it, besides root
    };

    // Tells the daemon which scripts this process runs.
    EngineServer(model::Script& script, const Setting& setting, QObject* parent = nullptr);

    model::Script& script() const { return script_; }

    // Starts a run from inside the process (an engine started without a client). False when a
    // preview or run is under way.
    bool startRun();
    // Whether servingFinished has been sent: the process may end.
    bool finishedServing() const { return finished_; }
    // Where the preview's items are served; the roots' handles come from there.
    void setPreviewItems(PreviewItemServer* items) { previewItems_ = items; }
    // Waits until the daemon knows which scripts this process runs: before anyone learns of the
    // engine, the daemon does.
    void finishTellingDaemon() { announcement_->finish(); }

public slots:
    QString version();
    void registerClient();
    void deregisterClient();
    void preparePreview();
    void run();
    void cancel();
    int runStatus();
    qulonglong bytesComplete();
    qulonglong bytesTotal();
    int currentItemAction();
    QString currentItemPath();
    // Handles of the preview items served beside this object.
    qulonglong previewRoot();
    QList<qulonglong> previewRoots();
    void setFilterWithString(const QString& filter, ushort flags);

signals:
    // The process may end: its run is complete and no client is left. Sent once.
    void servingFinished();

private:
    bool admit();
    bool startWorker(RunRequest request);
    void runCompleted(const QString& scriptUUID, const QString& runUUID);
    void clientLeft();
    void clientDropped();
    void cancelUnclaimedPreview();
    // An interactive engine that no client registered with in time goes as if its client had
    // come and gone.
    void endIfNoClientCame();
    void finishIfDone();
    void replyWithException(const std::exception& exception);
    // The tops' handles while the preview is ready; otherwise null after an error reply.
    std::optional<QList<qulonglong>> readyRootHandles();

    model::Script& script_;
    // Null for a kind of script this engine doesn't run.
    RunControlled* const controlled_;
    const QString scriptUUID_;
    const bool interactive_;
    CallerAdmission admission_;
    EngineClients clients_;
    bool runComplete_ = false;
    bool clientDisconnected_ = false;
    bool trustBytesTotal_ = true;
    bool workerBusy_ = false;
    bool workStarted_ = false;
    bool clientCame_ = false;
    bool waitedInVain_ = false;
    bool finished_ = false;
    PreviewItemServer* previewItems_ = nullptr;
    std::optional<RunningScriptsAnnouncement> announcement_;
};

} // namespace vorn::engine
