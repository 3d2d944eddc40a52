#pragma once

#include "app/base/ScriptQueue.h"
#include "app/runs/RunQueueDisplay.h"
#include "app/runs/RunQueueEngineProcess.h"
#include "app/runs/RunQueueEngineReading.h"
#include "core/ipc/EngineClient.h"
#include "core/ipc/Notifications.h"
#include "widgets/WMDockProgressIndicator.h"

#include <QList>
#include <QObject>
#include <QString>
#include <QTimer>

#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <vector>

class QLabel;
class QProgressBar;

namespace vorn::ipc {
class NotificationObserver;
class PeerWatcher;
} // namespace vorn::ipc

namespace vorn::model {
class Script;
}

namespace vorn::app {

// The application's one queue of preview and run requests. It starts an engine process for
// each request, attaches to it when the engine announces itself (VornEngineStarted), tells it
// to prepare a preview or to run, polls it every 0.25 s and follows it to its end. Only one
// preview or run is active at a time; a ready preview keeps its engine, and a run asked of it
// goes on in that same process. The engine of the selected script is shown in the status line,
// the item line and the progress bar, whose progress also goes to the window icon and to the
// desktop's launcher (the application's launcher entry).
//
// Every call to an engine is asynchronous (at most 1 s, at most one poll outstanding per
// engine), so a stopped or slow engine never holds the window, and a slow answer is no news,
// never a failed run. An engine is dead only when its name loses its owner, it raises an
// exception, or the process the queue started for it ends. An engine that ends before it
// announces itself, or isn't there and reachable within 30 s, fails its entry and frees the
// queue. All of it runs on the main thread.
class RunQueue : public QObject, public ScriptQueue, public ipc::EngineClientProtocol {
    Q_OBJECT
public:
    static constexpr std::chrono::milliseconds kPollInterval{250};
    static constexpr int kCallTimeoutMs = 1000;
    static constexpr std::chrono::milliseconds kEngineStartLimit{30'000};

    // Engines run the scripts of the store at storePath.
    explicit RunQueue(QString storePath, QObject* parent = nullptr);
    ~RunQueue() override;

    // Where the engine of the selected script is shown; the bar starts hidden.
    void setStatusLine(QLabel* line) { display_.setStatusLine(line); }
    void setItemLine(QLabel* line) { display_.setItemLine(line); }
    void setProgressBar(QProgressBar* bar);
    const widgets::WMDockProgressIndicator& progressIndicator() const { return indicator_; }
    // The script selected in the main window, whose engine is shown; none until set.
    void setCurrentScript(std::function<model::Script*()> currentScript) {
        currentScript_ = std::move(currentScript);
    }

    // Queues the script at the tail (a queued or shown script moves there) and starts what can
    // start. A script whose preview is being prepared is queued once the preview is ready (not
    // if it fails or is canceled); one that is running is not queued again. The store must hold
    // the script as saved.
    void queueScript(model::Script& script, QueueAction action) override;
    // A waiting entry leaves at once; an active one is canceled and leaves when its engine says so.
    void cancelScript(const QString& scriptUUID) override;
    // The entry's QueueStatus; kNotQueued without one.
    int scriptStatus(const QString& scriptUUID) const override;
    // The current-action code the queue set on the entry's script (canceling as it leaves).
    int currentAction(const QString& scriptUUID) const override;
    // The engine of the script's entry (a shown preview is read through it), or null.
    std::shared_ptr<const ipc::EngineClient>
    proxyForScript(const QString& scriptUUID) const override;
    // While a preview or run is being started or is active; the application won't quit then.
    bool busy() const override { return busy_; }
    // Empties the queue at quit: active engines are canceled and let go.
    void clearQueue() override;

    static QString currentActionText(int code) { return RunQueueDisplay::currentActionText(code); }

    // For tests: the engine program, the time an engine has to become reachable, and how signals
    // are sent (kill() by default).
    void setEngineExecutable(const QString& path) { engineExecutable_ = path; }
    void setEngineStartLimit(std::chrono::milliseconds limit) { engineStartLimit_ = limit; }
    void setSignalSender(RunQueueEngineProcess::SignalSender send) {
        sendSignal_ = std::move(send);
    }
    // The engines this queue started that haven't ended yet.
    QList<pid_t> runningEngines() const;

public slots:
    // Attaches a newly announced engine that this queue started.
    void engineStarted(const vorn::ipc::Notification& notification);
    // The poll.
    void statusUpdate() override;

signals:
    // What the owner redraws or hands on: the scripts list, the preview of a script in the log
    // window, the log window's outline and its list of runs (reloadLogData also marks runs whose
    // engine died), and the toolbar's items.
    void reloadScriptsTable();
    void showPreview(vorn::model::Script* script);
    void hidePreview(vorn::model::Script* script);
    void reloadLogOutline();
    void reloadLogData();
    void reloadLogDataWithNoValidation();
    void validateToolbarItems();

private:
    struct AttachedEngine {
        std::shared_ptr<const ipc::EngineClient> client;
        pid_t pid = 0;        // of an engine this queue started
        bool reading = false; // a poll's calls are outstanding
    };
    struct Entry {
        model::Script* script = nullptr;
        QString uuid;
        int status = kNotQueued;
        bool cancelling = false;
        std::shared_ptr<AttachedEngine> engine; // while attached
        pid_t startingPid = 0;                  // the engine being started for it
        // A preview or run asked while the preview was being prepared: queued once it is ready.
        int askedMeanwhile = kNotQueued;
    };
    enum class Stage { Starting, Registering, Attached, Abandoned };
    struct StartedEngine {
        std::unique_ptr<RunQueueEngineProcess> process;
        Stage stage = Stage::Starting;
        bool holdsQueue = true; // busy is set for it until it is attached or given up
        std::unique_ptr<QTimer> startLimit;
        std::shared_ptr<const ipc::EngineClient> client; // once announced
    };

    Entry* findItem(const QString& uuid);
    const Entry* findItem(const QString& uuid) const;
    Entry* findItemForEngine(const AttachedEngine* engine);
    Entry* findItemForStartingPid(pid_t pid);
    Entry* firstReady();
    void takeOut(const QString& uuid);
    // The script's entry goes to the tail, waiting for the action; it keeps its engine.
    void moveToTail(const QString& uuid, QueueAction action);

    void tryToRun();
    bool startEngine(Entry& entry);
    void askEngineFor(Entry& entry, const char* callSite);
    void registered(pid_t pid, const Status& status);
    void attach(pid_t pid, Entry& entry);
    // An engine whose entry was canceled while it started, or that was given up on, is attached
    // to nothing and told to go.
    void sendAwayUnwanted(StartedEngine& started);
    void startFailed(pid_t pid, StartedEngine& started, const QString& why);
    void releaseQueue(StartedEngine& started);
    void engineEnded(pid_t pid);
    void startLimitPassed(pid_t pid);
    void terminate(StartedEngine& started);

    void readingDone(const QString& uuid, const std::shared_ptr<AttachedEngine>& engine,
                     ReadingOutcome outcome, const EngineReading& reading, const Error& error);
    void previewReady(const QString& uuid);
    void scriptCompleted(const QString& uuid);
    enum class EngineState { Alive, Dead };
    bool removeFromQueue(const QString& uuid, EngineState state = EngineState::Alive);
    void connectionDidDie(const QString& uuid);
    void peerVanished(const QString& serviceName);

    // What an engine is told as the queue lets it go.
    enum class Farewell { Nothing, Deregister, CancelAndDeregister };
    // Stops watching the entry's engine and drops it.
    void letGo(Entry& entry, Farewell farewell, const char* callSite);
    void sendAway(const ipc::EngineClient& client, Farewell farewell, const char* callSite);
    ipc::EngineClient::Done logFailure(const char* callSite);
    ipc::PeerWatcher& watcherFor(const ipc::EngineClient& client);
    bool isShown(const Entry& entry) const;

    QString storePath_;
    QString engineExecutable_;
    std::chrono::milliseconds engineStartLimit_ = kEngineStartLimit;
    RunQueueEngineProcess::SignalSender sendSignal_;
    std::function<model::Script*()> currentScript_;
    widgets::WMDockProgressIndicator indicator_;
    RunQueueDisplay display_;

    std::vector<Entry> q_;
    bool busy_ = false;
    bool displayIdle_ = false;
    QTimer statusTimer_;
    std::map<pid_t, StartedEngine> started_;
    std::unique_ptr<ipc::NotificationObserver> observer_;
    std::unique_ptr<ipc::PeerWatcher> sessionWatcher_;
    std::unique_ptr<ipc::PeerWatcher> systemWatcher_;
};

} // namespace vorn::app
