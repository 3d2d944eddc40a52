/*
 * Works through previews and runs one at a time, each entry of q_ having an engine process of its
 * own. A queued entry gets an engine started for it; the engine announces itself on the bus, is
 * registered with and attached, and is then asked for the preview or run. A timer polls the
 * attached engines, and a final status, a vanished bus name or an ended process takes the entry
 * out and lets the next one start. busy_ ties this together: it is set while an engine starts or
 * works, and has to be cleared before tryToRun can pick another entry.
 */
#include "app/runs/RunQueue.h"

#include "app/base/ApplicationIdentity.h"
#include "core/ipc/BusNames.h"
#include "core/ipc/EngineIdentity.h"
#include "core/ipc/IpcError.h"
#include "core/ipc/NotificationObserver.h"
#include "core/ipc/PeerWatcher.h"
#include "core/model/RunStatus.h"
#include "core/model/Script.h"
#include "core/util/Log.h"
#include "core/util/Paths.h"

#include <algorithm>
#include <csignal>
#include <utility>

namespace vorn::app {

namespace {

// A waiting entry may already hold an engine, as when a shown preview is queued again.
bool isWaiting(int status) {
    return status == kPreviewQueued || status == kRunQueued;
}

// A shown preview is neither waiting nor active: it keeps its engine but doesn't hold up the
// queue.
bool isActive(int status) {
    return status == kRunning || status == kPreviewing;
}

} // namespace

RunQueue::RunQueue(QString storePath, QObject* parent)
    : QObject(parent), storePath_(std::move(storePath)),
      engineExecutable_(paths::engineExecutable()),
      sendSignal_([](pid_t pid, int signal) { return ::kill(pid, signal); }),
      observer_(std::make_unique<ipc::NotificationObserver>(
          QStringList{ipc::kEngineStartedNotification})),
      sessionWatcher_(std::make_unique<ipc::PeerWatcher>(ipc::BusKind::Session)),
      systemWatcher_(std::make_unique<ipc::PeerWatcher>(ipc::BusKind::System)) {
    connect(observer_.get(), &ipc::NotificationObserver::received, this,
            [this](const ipc::Notification& notification) {
                if (notification.name == ipc::kEngineStartedNotification)
                    engineStarted(notification);
            });
    // An engine may be on either bus, so both watchers report to the same slot; watcherFor picks
    // the one for a given engine.
    for (ipc::PeerWatcher* watcher : {sessionWatcher_.get(), systemWatcher_.get()})
        connect(watcher, &ipc::PeerWatcher::peerVanished, this, &RunQueue::peerVanished);
    indicator_.setLauncherUri(launcherEntryURI());
    display_.setProgressIndicator(&indicator_);
    statusTimer_.setInterval(kPollInterval);
    connect(&statusTimer_, &QTimer::timeout, this, &RunQueue::statusUpdate);
    statusTimer_.start();
}

void RunQueue::setProgressBar(QProgressBar* bar) {
    indicator_.setProgressBar(bar);
    display_.setProgressIndicator(&indicator_);
}

// Engines go on without the queue; one still running is reaped by no one until the application
// ends, which is when the queue goes.
RunQueue::~RunQueue() = default;

// Engines that were given up on are listed too, because they stay in started_ until their process
// ends.
QList<pid_t> RunQueue::runningEngines() const {
    QList<pid_t> pids;
    for (const auto& [pid, started] : started_)
        if (!started.process->hasEnded()) pids << pid;
    return pids;
}

// ---- Finding entries

RunQueue::Entry* RunQueue::findItem(const QString& uuid) {
    // The pointer handed out leads into q_ and can dangle once entries are added or removed.
    // Callbacks therefore keep the uuid and look the entry up again.
    const auto found =
        std::find_if(q_.begin(), q_.end(), [&](const Entry& entry) { return entry.uuid == uuid; });
    return found == q_.end() ? nullptr : &*found;
}

const RunQueue::Entry* RunQueue::findItem(const QString& uuid) const {
    return const_cast<RunQueue*>(this)->findItem(uuid);
}

RunQueue::Entry* RunQueue::findItemForEngine(const AttachedEngine* engine) {
    const auto found = std::find_if(q_.begin(), q_.end(), [&](const Entry& entry) {
        return entry.engine && entry.engine.get() == engine;
    });
    return found == q_.end() ? nullptr : &*found;
}

// startingPid is set only between the start of an engine and its attachment. No match means the
// entry was canceled meanwhile, or its engine is past starting.
RunQueue::Entry* RunQueue::findItemForStartingPid(pid_t pid) {
    const auto found = std::find_if(q_.begin(), q_.end(),
                                    [&](const Entry& entry) { return entry.startingPid == pid; });
    return found == q_.end() ? nullptr : &*found;
}

// q_ is in order of turn, so the first waiting entry is the next to go; active entries and shown
// previews are passed over.
RunQueue::Entry* RunQueue::firstReady() {
    const auto found = std::find_if(q_.begin(), q_.end(),
                                    [](const Entry& entry) { return isWaiting(entry.status); });
    return found == q_.end() ? nullptr : &*found;
}

void RunQueue::takeOut(const QString& uuid) {
    std::erase_if(q_, [&](const Entry& entry) { return entry.uuid == uuid; });
}

bool RunQueue::isShown(const Entry& entry) const {
    const model::Script* current = currentScript_ ? currentScript_() : nullptr;
    return current && current->uuid() == entry.uuid;
}

// ---- What others ask

void RunQueue::queueScript(model::Script& script, QueueAction action) {
    const QString uuid = script.uuid();
    if (Entry* active = findItem(uuid); active && isActive(active->status)) {
        // Taken out of the queue now, the entry would hold it busy for good: its end is looked
        // for only while it is active. A preview's end takes the request up.
        if (active->status == kPreviewing) active->askedMeanwhile = int(action);
        return;
    }
    if (findItem(uuid)) {
        // The script loses its place and takes the new action: with X active and A and B waiting,
        // asking for A again gives X, B, A. An entry whose engine is still starting may move too,
        // since startingPid goes along and attach asks for whatever action is set by then.
        moveToTail(uuid, action);
        emit hidePreview(&script);
    } else {
        Entry entry;
        entry.script = &script;
        entry.uuid = uuid;
        entry.status = int(action);
        q_.push_back(std::move(entry));
    }
    tryToRun();
}

// The uuid must be in the queue, as the search result is used without a test. The entry is moved
// whole, so an engine it holds is kept and used again.
void RunQueue::moveToTail(const QString& uuid, QueueAction action) {
    const auto found =
        std::find_if(q_.begin(), q_.end(), [&](const Entry& entry) { return entry.uuid == uuid; });
    Entry entry = std::move(*found);
    q_.erase(found);
    entry.status = int(action);
    q_.push_back(std::move(entry));
}

void RunQueue::cancelScript(const QString& uuid) {
    Entry* entry = findItem(uuid);
    if (!entry) return;
    // From now on the poll shows the entry as canceling and no longer displays its readings.
    entry->cancelling = true;
    if (isWaiting(entry->status)) {
        // A shown preview queued again lets its engine go; an engine still being started for
        // the entry is sent away when it announces itself.
        letGo(*entry, Farewell::CancelAndDeregister, "cancelScript");
        // busy_ is left alone here. If an engine is starting for this entry, the flag stays set
        // until that engine announces itself, fails or runs out of time, and releaseQueue clears
        // it then.
        takeOut(uuid);
        emit reloadScriptsTable();
        emit validateToolbarItems();
        return;
    }
    // The entry leaves when its engine reports the run canceled.
    if (entry->engine) entry->engine->client->cancel(this, logFailure("cancelScript"));
}

int RunQueue::scriptStatus(const QString& uuid) const {
    const Entry* entry = findItem(uuid);
    return entry ? entry->status : kNotQueued;
}

int RunQueue::currentAction(const QString& uuid) const {
    const Entry* entry = findItem(uuid);
    return entry ? entry->script->currentItemAction() : 0;
}

// The caller shares ownership, so the client stays valid for it even after the queue has let the
// engine go.
std::shared_ptr<const ipc::EngineClient> RunQueue::proxyForScript(const QString& uuid) const {
    const Entry* entry = findItem(uuid);
    return entry && entry->engine ? entry->engine->client : nullptr;
}

void RunQueue::clearQueue() {
    bool engineLetGo = false;
    while (!q_.empty()) {
        // Taken out before any signal is emitted, so that a slot asking about this script no
        // longer finds it queued.
        Entry head = std::move(q_.front());
        q_.erase(q_.begin());
        if (!head.engine) continue;
        engineLetGo = true;
        letGo(head, Farewell::CancelAndDeregister, "clearQueue");
        if (isActive(head.status) || head.status == kPreviewShown) {
            busy_ = false;
            emit hidePreview(head.script);
        }
    }
    // The application is about to end: what the engines were told must reach them first.
    if (engineLetGo) {
        ipc::flushBus(ipc::BusKind::Session);
        ipc::flushBus(ipc::BusKind::System);
    }
    emit reloadScriptsTable();
}

// ---- Starting and attaching

void RunQueue::tryToRun() {
    // The loop goes round again only when an engine couldn't be started: startEngine has then
    // taken the entry out and left busy_ clear. With A and B waiting and A failing to start, B is
    // started in the same call.
    while (!busy_) {
        Entry* entry = firstReady();
        if (!entry) break;
        // Only a preview that was shown or had just become ready gets here with an engine; that
        // engine is asked again instead of starting a second one.
        if (entry->engine) {
            askEngineFor(*entry, "tryToRun");
            break;
        }
        if (startEngine(*entry)) break;
    }
    emit reloadScriptsTable();
}

bool RunQueue::startEngine(Entry& entry) {
    const QStringList arguments{storePath_, entry.uuid, QStringLiteral("-i")};
    logMessage(QStringLiteral("(\"%1\")").arg(arguments.join(QStringLiteral("\", \""))));
    auto process = RunQueueEngineProcess::start(engineExecutable_, arguments);
    if (!process) {
        logMessage(process.error().toString());
        display_.showFailed();
        // Copied because takeOut compares against its argument while it shifts entries about; a
        // reference into the entry itself would change or dangle on the way.
        takeOut(QString(entry.uuid));
        emit reloadLogData();
        emit validateToolbarItems();
        return false;
    }
    const pid_t pid = process.value()->pid();
    StartedEngine& started = started_[pid];
    started.process = std::move(process).value();
    connect(started.process.get(), &RunQueueEngineProcess::ended, this, &RunQueue::engineEnded);
    started.startLimit = std::make_unique<QTimer>();
    started.startLimit->setSingleShot(true);
    connect(started.startLimit.get(), &QTimer::timeout, this,
            [this, pid] { startLimitPassed(pid); });
    // One limit covers both the wait for the announcement and the registration; attach stops it.
    started.startLimit->start(engineStartLimit_);
    entry.startingPid = pid;
    // Set before the engine can be reached, so that no second one is started meanwhile. attach
    // passes the flag on to the entry's preview or run; if the start comes to nothing,
    // releaseQueue clears it.
    busy_ = true;
    return true;
}

void RunQueue::askEngineFor(Entry& entry, const char* callSite) {
    if (!isWaiting(entry.status)) {
        logMessage(QStringLiteral("Unknown action in RunQueue"));
        return;
    }
    const bool preview = entry.status == kPreviewQueued;
    // Changed before the call goes out, so that a new request or a cancel arriving before the
    // answer already finds the entry active.
    entry.status = preview ? kPreviewing : kRunning;
    busy_ = true;
    // Keeps the uuid and the engine, not the entry, which may have moved or gone by the time the
    // answer comes.
    auto done = [this, uuid = entry.uuid, engine = entry.engine, callSite](const Status& asked) {
        // A slow answer says nothing: the poll tells whether the engine took it.
        if (asked || ipc::isIpcError(asked.error(), ipc::kTimedOut)) return;
        logMessage(QStringLiteral("Error in remote engine at %1: %2")
                       .arg(QLatin1String(callSite), asked.error().toString()));
        const Entry* entry = findItem(uuid);
        // An answer about an engine the entry has since let go must not remove the entry.
        if (!entry || entry->engine != engine) return;
        // A dead engine is sent no farewell; one that merely refused the request is told to cancel
        // and is deregistered from.
        removeFromQueue(uuid, outcomeOfFailedCall(asked.error()) == ReadingOutcome::Dead
                                  ? EngineState::Dead
                                  : EngineState::Alive);
    };
    if (preview)
        entry.engine->client->preparePreview(this, done);
    else
        entry.engine->client->run(this, done);
}

void RunQueue::engineStarted(const ipc::Notification& notification) {
    const QString name = notification.object;
    // Matched by the pid the name carries: engines the daemon starts announce themselves too.
    const std::optional<pid_t> pid = ipc::enginePidFromServiceName(name);
    const auto found = pid ? started_.find(*pid) : started_.end();
    // Only a starting or abandoned engine is expected to announce itself. A repeated announcement
    // from one already registering or attached ends here, and so doesn't register twice.
    if (found == started_.end() ||
        (found->second.stage != Stage::Starting && found->second.stage != Stage::Abandoned)) {
        logMessage(
            QStringLiteral("received start message from unknown engine process: %1").arg(name));
        return;
    }
    StartedEngine& started = found->second;
    started.client = std::make_shared<const ipc::EngineClient>(
        ipc::EngineClient::forService(name, kCallTimeoutMs));
    // Given up on, or its entry canceled while it started: it is attached to nothing and can go.
    if (started.stage == Stage::Abandoned || !findItemForStartingPid(*pid))
        return sendAwayUnwanted(started);
    // registered looks for this stage, so an answer that comes after the start limit has passed is
    // dropped.
    started.stage = Stage::Registering;
    started.client->registerClient(
        this, [this, pid = *pid](const Status& status) { registered(pid, status); });
}

void RunQueue::registered(pid_t pid, const Status& status) {
    const auto found = started_.find(pid);
    if (found == started_.end() || found->second.stage != Stage::Registering) return;
    StartedEngine& started = found->second;
    if (!status) {
        // Registering again is harmless; the start limit ends the tries.
        if (ipc::isIpcError(status.error(), ipc::kTimedOut)) {
            started.client->registerClient(
                this, [this, pid](const Status& again) { registered(pid, again); });
            return;
        }
        logMessage(QStringLiteral("Failed to connect to engine"));
        // Any failure but a timeout is final: the process is told to end, and the queue moves on
        // without waiting for it.
        terminate(started);
        startFailed(pid, started, status.error().toString());
        return;
    }
    Entry* entry = findItemForStartingPid(pid);
    // Canceled while it registered.
    if (!entry) return sendAwayUnwanted(started);
    attach(pid, *entry);
}

void RunQueue::attach(pid_t pid, Entry& entry) {
    // The pid must still be in started_, as at() throws otherwise; registered has just found it
    // there.
    StartedEngine& started = started_.at(pid);
    started.stage = Stage::Attached;
    started.startLimit->stop();
    // From here busy stands for the entry's preview or run.
    started.holdsQueue = false;
    // Has to be cleared before removeFromQueue can be used on the entry, as it refuses one whose
    // engine is still starting.
    entry.startingPid = 0;
    entry.engine = std::make_shared<AttachedEngine>(AttachedEngine{started.client, pid});
    // Paired with the unwatch in letGo; while it is watched, the loss of the bus name ends the
    // entry through peerVanished.
    watcherFor(*started.client).watch(started.client->serviceName());
    if (!isWaiting(entry.status)) {
        logMessage(
            QStringLiteral("Unknown action in RunQueue:engineStarted: %1").arg(entry.status));
        logMessage(QStringLiteral("Error in remote engine at engineStarted: %1")
                       .arg(QStringLiteral("Glitch in starting engine for run")));
        // Cleared by hand: removeFromQueue does it only for an active entry, and the started
        // engine no longer holds the queue.
        busy_ = false;
        removeFromQueue(QString(entry.uuid));
        return;
    }
    askEngineFor(entry, "engineStarted");
    emit reloadScriptsTable();
}

// Needs started.client to be set. The record stays in started_ as Abandoned until the process
// ends, so that engineEnded can still clean it up.
void RunQueue::sendAwayUnwanted(StartedEngine& started) {
    started.stage = Stage::Abandoned;
    started.startLimit->stop();
    sendAway(*started.client, Farewell::CancelAndDeregister, "engineStarted");
    releaseQueue(started);
    tryToRun();
}

// The entry may be gone already, canceled while its engine started. Then no failure is shown and
// only the queue is freed for the next one.
void RunQueue::startFailed(pid_t pid, StartedEngine& started, const QString& why) {
    logMessage(why);
    started.stage = Stage::Abandoned;
    if (started.startLimit) started.startLimit->stop();
    releaseQueue(started);
    if (Entry* entry = findItemForStartingPid(pid)) {
        display_.showFailed();
        takeOut(QString(entry->uuid));
        emit reloadLogData();
        emit validateToolbarItems();
    }
    tryToRun();
}

// Makes sure an engine gives the queue back only once. Say engine 1 passes its limit and releases
// the queue, and engine 2 is started: when engine 1 announces itself late and is sent away, busy_
// now stands for engine 2 and must stay set.
void RunQueue::releaseQueue(StartedEngine& started) {
    if (!started.holdsQueue) return;
    started.holdsQueue = false;
    busy_ = false;
}

void RunQueue::startLimitPassed(pid_t pid) {
    const auto found = started_.find(pid);
    if (found == started_.end()) return;
    StartedEngine& started = found->second;
    // An engine that was attached or abandoned in the meantime is past this limit and is left
    // alone.
    if (started.stage != Stage::Starting && started.stage != Stage::Registering) return;
    terminate(started);
    startFailed(pid, started,
                QStringLiteral("The engine %1 wasn't reachable within %2 s")
                    .arg(pid)
                    .arg(started.startLimit->interval() / 1000.0));
}

void RunQueue::terminate(StartedEngine& started) {
    // Never waited for: an engine running as root refuses the signal, and ends by itself once
    // no client has come to it in time.
    if (const Status ended = started.process->terminate(sendSignal_); !ended)
        logMessage(ended.error().toString());
}

void RunQueue::engineEnded(pid_t pid) {
    const auto found = started_.find(pid);
    if (found == started_.end()) return;
    // Forgotten first: the pid is free again, and a new engine may get it.
    StartedEngine started = std::move(found->second);
    started_.erase(found);
    // The process is emitting the signal handled here, so it can't be destroyed on the spot. It is
    // released from its owner, which would delete it at the end of this function.
    started.process.release()->deleteLater();
    switch (started.stage) {
    case Stage::Starting:
    case Stage::Registering:
        startFailed(pid, started,
                    QStringLiteral("The engine %1 ended before it could be reached").arg(pid));
        break;
    case Stage::Attached: {
        // An entry that finished normally has let its engine go by now, so nothing is found and no
        // failure is shown. A match means the engine ended under a preview or run still in the
        // queue.
        const auto attached = std::find_if(q_.begin(), q_.end(), [&](const Entry& entry) {
            return entry.engine && entry.engine->pid == pid;
        });
        if (attached != q_.end()) connectionDidDie(QString(attached->uuid));
        break;
    }
    case Stage::Abandoned:
        break;
    }
}

// ---- The poll

void RunQueue::statusUpdate() {
    const model::Script* current = currentScript_ ? currentScript_() : nullptr;
    const Entry* shown = current ? findItem(current->uuid()) : nullptr;
    // Idle is displayed when the current script has no engine to show. With the queue empty,
    // displayIdle_ keeps this from being repeated at each tick; otherwise the loop below still
    // reads the engines of the other entries.
    if (q_.empty() || !shown || !shown->engine) {
        if (!displayIdle_) {
            display_.showIdle();
            displayIdle_ = true;
        }
        if (q_.empty()) return;
    }
    displayIdle_ = false;

    for (Entry& entry : q_) {
        if (!entry.engine) continue;
        const bool onShow = &entry == shown;
        if (onShow && entry.cancelling) display_.showCanceling();
        // At most one reading per engine is under way, so a slow engine doesn't gather a backlog
        // of calls from later ticks.
        if (entry.engine->reading) continue;
        entry.engine->reading = true;
        readEngine(entry.engine->client, onShow && !entry.cancelling, this,
                   [this, uuid = entry.uuid, engine = entry.engine](
                       ReadingOutcome outcome, const EngineReading& reading, const Error& error) {
                       readingDone(uuid, engine, outcome, reading, error);
                   });
    }
}

void RunQueue::readingDone(const QString& uuid, const std::shared_ptr<AttachedEngine>& engine,
                           ReadingOutcome outcome, const EngineReading& reading,
                           const Error& error) {
    // Cleared before anything can return, or this engine would never be read again. The shared
    // pointer keeps the object alive even when its entry has gone.
    engine->reading = false;
    const Entry* entry = findItem(uuid);
    if (!entry || entry->engine != engine) return; // gone, or let go, meanwhile
    // The entry stays as it is and the next tick asks again; a timeout isn't even logged, being
    // ordinary for a busy engine.
    if (outcome == ReadingOutcome::NoNews) {
        if (!ipc::isIpcError(error, ipc::kTimedOut)) logMessage(error.toString());
        return;
    }
    if (outcome == ReadingOutcome::Dead) {
        logMessage(error.toString());
        connectionDidDie(uuid);
        return;
    }
    if (reading.shown && isShown(*entry) && !entry->cancelling) {
        display_.showReading(reading);
        if (reading.runStatus == model::kRunStatusScanning) emit reloadLogOutline();
    }
    // Only these statuses move an entry on; with others the preview or run is still under way and
    // the table needs no reload.
    switch (reading.runStatus) {
    case model::kRunStatusPreviewReady:
        previewReady(uuid);
        break;
    case model::kRunStatusCanceled:
    case model::kRunStatusFailed:
        removeFromQueue(uuid);
        break;
    case model::kRunStatusCompleted:
        scriptCompleted(uuid);
        break;
    default:
        return;
    }
    emit reloadScriptsTable();
}

// ---- Ends of an entry

void RunQueue::previewReady(const QString& uuid) {
    Entry* entry = findItem(uuid);
    // The engine may go on reporting a ready preview at each poll while it is shown. Only the
    // first report, met while previewing, counts.
    if (!entry || entry->status != kPreviewing) return;
    busy_ = false;
    model::Script* script = entry->script;
    script->setCurrentItemPath(QString());
    entry->status = kPreviewShown;
    // Reset as it is read, so the request is taken up once. A run asked for during the preview
    // makes the entry waiting again, still with its engine, and tryToRun below can pass it the
    // run.
    const int asked = std::exchange(entry->askedMeanwhile, kNotQueued);
    // What was asked meanwhile goes on straight away: a preview shown only to be hidden at once
    // would flash in the window.
    if (asked != kNotQueued) moveToTail(uuid, QueueAction(asked));
    else emit showPreview(script);
    tryToRun();
}

void RunQueue::scriptCompleted(const QString& uuid) {
    Entry* entry = findItem(uuid);
    if (!entry || entry->status == kNotQueued) return;
    // Only the active preview or run can have completed.
    busy_ = false;
    // The work is done, so there is nothing to cancel, only the registration to give up.
    letGo(*entry, Farewell::Deregister, "scriptCompleted");
    display_.showStatus(currentActionText(model::kCurrentActionIdle));
    display_.showItem(QString());
    // With the engine let go and this status set, removeFromQueue sends no farewell, leaves busy_
    // alone and reloads the log without validation.
    entry->status = kNotQueued;
    emit reloadScriptsTable();
    removeFromQueue(uuid);
}

// False means the entry had to stay because its engine is still starting; an entry that isn't
// there counts as removed.
bool RunQueue::removeFromQueue(const QString& uuid, EngineState state) {
    Entry* entry = findItem(uuid);
    if (!entry) return true;
    // The entry whose engine is being started leaves only by a cancel or by that engine's fate.
    if (entry->startingPid) return false;
    // Status, script and engine are noted now because the steps below overwrite the first, let go
    // of the last and then destroy the entry.
    const int arrived = entry->status;
    model::Script* script = entry->script;
    const bool hadEngine = entry->engine != nullptr;
    if (arrived >= kRunning) script->setCurrentItemAction(model::kCurrentActionCanceling);
    entry->status = kNotQueued;
    letGo(*entry, state == EngineState::Alive ? Farewell::CancelAndDeregister : Farewell::Nothing,
          "removeFromQueue");
    // A shown preview that leaves is not the queue's active request.
    if (isActive(arrived)) busy_ = false;
    takeOut(uuid);
    if (hadEngine || arrived >= kRunning) emit hidePreview(script);
    // Comes after busy_ is cleared and the entry is out; any earlier, the next entry couldn't
    // start.
    tryToRun();
    emit reloadScriptsTable();
    if (arrived == kNotQueued)
        emit reloadLogDataWithNoValidation();
    else
        emit reloadLogData();
    emit validateToolbarItems();
    return true;
}

// The poll, a lost bus name and the end of the process can each lead here for the same engine. The
// first removes the entry, and the others then find none that holds that engine.
void RunQueue::connectionDidDie(const QString& uuid) {
    logMessage(QStringLiteral("Error in remote engine at statusUpdate"));
    display_.showFailed();
    removeFromQueue(uuid, EngineState::Dead);
    emit reloadScriptsTable();
    emit reloadLogData();
}

void RunQueue::peerVanished(const QString& serviceName) {
    const auto found = std::find_if(q_.begin(), q_.end(), [&](const Entry& entry) {
        return entry.engine && entry.engine->client->serviceName() == serviceName;
    });
    if (found != q_.end()) connectionDidDie(QString(found->uuid));
}

// ---- Letting engines go

void RunQueue::letGo(Entry& entry, Farewell farewell, const char* callSite) {
    if (!entry.engine) return;
    const std::shared_ptr<const ipc::EngineClient> client = std::move(entry.engine)->client;
    // Answers still on their way compare their engine with the entry's; once it is reset they no
    // longer match and are ignored.
    entry.engine.reset();
    watcherFor(*client).unwatch(client->serviceName());
    sendAway(*client, farewell, callSite);
}

void RunQueue::sendAway(const ipc::EngineClient& client, Farewell farewell, const char* callSite) {
    // The cancel is sent ahead of the deregistration. Neither answer is waited for, and a failure
    // is only logged, since the queue has already moved on.
    if (farewell == Farewell::CancelAndDeregister) client.cancel(this, logFailure(callSite));
    if (farewell != Farewell::Nothing) client.deregisterClient(this, logFailure(callSite));
}

// Keeps callSite as a bare pointer until the answer comes, so it must be a string literal or live
// as long.
ipc::EngineClient::Done RunQueue::logFailure(const char* callSite) {
    return [callSite](const Status& status) {
        if (!status)
            logMessage(QStringLiteral("Error in remote engine at %1: %2")
                           .arg(QLatin1String(callSite), status.error().toString()));
    };
}

ipc::PeerWatcher& RunQueue::watcherFor(const ipc::EngineClient& client) {
    return client.bus() == ipc::BusKind::Session ? *sessionWatcher_ : *systemWatcher_;
}

} // namespace vorn::app
