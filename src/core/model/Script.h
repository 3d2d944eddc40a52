#pragma once

#include "core/store/ManagedObject.h"

#include <QDateTime>
#include <QHash>
#include <QSet>

#include <atomic>
#include <functional>
#include <mutex>
#include <optional>

namespace vorn::model {

class AbstractRunLog;
class Action;
class BatchScript;
class Settings;

// A job the user previews and runs: a RunScript over roots, or a BatchScript of scripts.
//
// Besides its stored keys a script carries the state of the preview or run a process is
// working on. The engine's worker thread writes it while other threads read it, so every field
// is safe to read from any thread; the current item path is kept under the object's own lock.
class Script : public store::ManagedObject {
public:
    // The run-state keys observers are told about.
    enum class RunStateKey { RunStatus, CurrentItemAction, CurrentItemPath, BytesComplete };
    using RunStateObserver = std::function<void(Script&, RunStateKey)>;

    QString uuid() const { return value(u"uuid").toString(); }
    QString name() const { return value(u"name").toString(); }
    void setName(const QString& name) { setValue(u"name", name); }
    double order() const { return value(u"order").toDouble(); }
    Settings* settings() const;
    QList<AbstractRunLog*> runLogs() const;
    QList<BatchScript*> enclosingBatchScripts() const;

    // Transient run state.
    virtual int runStatus() const { return runStatus_.load(); }
    void setRunStatus(int status);
    virtual int currentItemAction() const { return currentItemAction_.load(); }
    void setCurrentItemAction(int action);
    virtual QString currentItemPath() const;
    void setCurrentItemPath(const QString& path);
    // The same as the path `folder`/`name` ("name" alone at the top): a scan names each item
    // it reaches, and the path is only joined when someone asks for it.
    void setCurrentItemPath(const QString& folder, const QString& name);
    virtual quint64 bytesComplete() const { return bytesComplete_.load(); }
    void setBytesComplete(quint64 bytes);
    bool shouldCancel() const { return shouldCancel_.load(); }
    void setShouldCancel(bool cancel) { shouldCancel_.store(cancel); }
    // For long computations that poll the cancel request themselves.
    const std::atomic<bool>& rawCancelFlag() const { return shouldCancel_; }
    bool hadFatalError() const { return hadFatalError_.load(); }
    void setHadFatalError(bool failed) { hadFatalError_.store(failed); }
    AbstractRunLog* currentRunLog() const { return currentRunLog_; }
    void setCurrentRunLog(AbstractRunLog* log) { currentRunLog_ = log; }

    // Called after each change of a run-state key (on the changing thread).
    void addRunStateObserver(RunStateObserver observer);

    // The start of the latest run, if the script has run.
    std::optional<QDateTime> lastRun() const;
    // lastRun() of every script of the context that has run, asked of the store in one query;
    // nothing where the store can't answer so (runs not yet saved): each script is asked then.
    static std::optional<QHash<const Script*, QDateTime>>
    lastRunsOfAll(store::ObjectContext& context);
    // The earliest next run any schedule rule gives, on a whole minute; none when scheduling
    // is off or no rule gives one. The rules count from the later of the last run's start, the
    // last schedule change and `lastLaunch` (when a scheduler last started the script, which
    // matters when that run left no record).
    std::optional<QDateTime>
    nextScheduledRun(const std::optional<QDateTime>& lastLaunch = {}) const;
    // The same from a last run the caller already has: lastRun() reads every run.
    std::optional<QDateTime> nextScheduledRunAfter(const std::optional<QDateTime>& lastRun,
                                                   const std::optional<QDateTime>& lastLaunch = {}) const;
    // Volume UUIDs whose mounting starts the script; none (never an empty set) when there are none.
    virtual std::optional<QSet<QString>> volumesNeededForAutostart() const { return std::nullopt; }

    // Runs actions in "order", stopping when a cancel is asked for.
    void doActions(const QList<Action*>& actions);
    // Whether the settings hold actions to do before a run.
    bool hasBeforeActions() const;
    void doBeforeActions();
    void doAfterActions();

    // Asks the preview or run under way to stop; a program that runs scripts does more.
    virtual void cancel();

protected:
    void awakeFromInsert() override;
    void awakeFromFetch() override;
    void notifyRunState(RunStateKey key);

private:
    std::atomic<int> runStatus_{0};
    std::atomic<int> currentItemAction_{0};
    std::atomic<quint64> bytesComplete_{0};
    std::atomic<bool> shouldCancel_{false};
    std::atomic<bool> hadFatalError_{false};
    AbstractRunLog* currentRunLog_ = nullptr; // owned by the context

    mutable std::mutex pathMutex_;
    QString currentItemFolder_;
    QString currentItemPath_;

    std::mutex observersMutex_;
    std::vector<RunStateObserver> observers_;
    // Most scripts have none: a run then tells no one of each item, and takes no lock for it.
    std::atomic<bool> hasObservers_{false};
};

} // namespace vorn::model
