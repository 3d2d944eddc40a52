/*
 * Holds a script's live run state, works out its last and next run times, and carries out the
 * actions before and after a run. The run-state setters store a value and then tell the registered
 * observers which key changed. Scheduling starts from the latest of last run, schedule change and
 * launch, and takes the earliest time the rules answer. Cancelling just sets a flag, which the
 * action loop reads before each action.
 */
#include "core/model/Script.h"

#include "core/model/AbstractRunLog.h"
#include "core/model/Action.h"
#include "core/model/BatchScript.h"
#include "core/model/ScheduleRule.h"
#include "core/model/Settings.h"
#include "core/store/FetchRequest.h"
#include "core/store/ObjectContext.h"
#include "core/store/OrderedMembers.h"
#include "core/util/UniqueID.h"

#include <QCoreApplication>

#include <algorithm>

namespace vorn::model {

Settings* Script::settings() const {
    return toOneAs<Settings>(u"settings");
}
QList<AbstractRunLog*> Script::runLogs() const {
    return toManyAs<AbstractRunLog>(u"runLogs");
}
QList<BatchScript*> Script::enclosingBatchScripts() const {
    return toManyAs<BatchScript>(u"enclosingBatchScripts");
}

// The uuid is given here and not in awakeFromFetch(), where a new one would replace the identity a
// stored script already has.
void Script::awakeFromInsert() {
    setValue(u"uuid", newUniqueID());
    setValue(u"name", QCoreApplication::translate("Script", "Untitled"));
    bytesComplete_ = 0;
}

// Clears what an earlier run may have left on this object, so that a fetched script starts neither
// cancelled nor failed.
void Script::awakeFromFetch() {
    bytesComplete_ = 0;
    shouldCancel_ = false;
    hadFatalError_ = false;
}

void Script::setRunStatus(int status) {
    runStatus_ = status;
    notifyRunState(RunStateKey::RunStatus);
}

void Script::setCurrentItemAction(int action) {
    currentItemAction_ = action;
    notifyRunState(RunStateKey::CurrentItemAction);
}

QString Script::currentItemPath() const {
    std::lock_guard lock(pathMutex_);
    // The two parts are joined on reading; the setter only stores them. "a/b" and "c.txt" give
    // "a/b/c.txt", and without a folder the path stands alone.
    if (currentItemFolder_.isEmpty()) return currentItemPath_;
    return currentItemFolder_ + u'/' + currentItemPath_;
}

void Script::setCurrentItemPath(const QString& path) {
    setCurrentItemPath(QString(), path);
}

void Script::setCurrentItemPath(const QString& folder, const QString& name) {
    {
        std::lock_guard lock(pathMutex_);
        currentItemFolder_ = folder;
        currentItemPath_ = name;
    }
    // Called after the lock is released, since an observer may call currentItemPath(), which takes
    // the same mutex.
    notifyRunState(RunStateKey::CurrentItemPath);
}

void Script::setBytesComplete(quint64 bytes) {
    bytesComplete_ = bytes;
    notifyRunState(RunStateKey::BytesComplete);
}

void Script::addRunStateObserver(RunStateObserver observer) {
    std::lock_guard lock(observersMutex_);
    observers_.push_back(std::move(observer));
    // Raised once the observer is in the list; the release pairs with the acquire in
    // notifyRunState().
    hasObservers_.store(true, std::memory_order_release);
}

void Script::notifyRunState(RunStateKey key) {
    if (!hasObservers_.load(std::memory_order_acquire)) return;
    std::vector<RunStateObserver> observers;
    {
        std::lock_guard lock(observersMutex_);
        // The observers are called from a copy with the lock released, so one of them may add
        // another; the newcomer is first told at a later notification.
        observers = observers_;
    }
    for (const RunStateObserver& observer : observers)
        observer(*this, key);
}

std::optional<QDateTime> Script::lastRun() const {
    // Asked of the store, the latest start is read without the script's thousands of runs.
    if (store::ObjectContext* context = this->context()) {
        auto* self =
            const_cast<store::ManagedObject*>(static_cast<const store::ManagedObject*>(this));
        const store::FetchRequest latest{
            .entityName = QStringLiteral("AbstractRunLog"),
            .predicate = store::Predicate::equals(QStringLiteral("parentScript"),
                                                  QVariant::fromValue(self)) &&
                         store::Predicate::notNull(QStringLiteral("startTime")),
            .sort = {{QStringLiteral("startTime"), false}},
            .limit = 1};
        // A failed fetch falls through to the walk over runLogs() below. An empty result is a real
        // answer: no run of this script has a start time.
        if (Result<QList<store::ManagedObject*>> found = context->fetch(latest); found.ok()) {
            if (found->isEmpty()) return std::nullopt;
            return found->constFirst()->value(u"startTime").toDateTime();
        }
    }
    std::optional<QDateTime> latest;
    for (AbstractRunLog* log : runLogs()) {
        const QDateTime start = log->startTime();
        if (start.isValid() && (!latest || start > *latest)) latest = start;
    }
    return latest;
}

std::optional<QHash<const Script*, QDateTime>>
Script::lastRunsOfAll(store::ObjectContext& context) {
    const std::optional<Result<QHash<store::ManagedObject*, QVariant>>> latest =
        context.greatestStoredBy(store::FetchRequest{QStringLiteral("AbstractRunLog")},
                                 QStringLiteral("parentScript"), QStringLiteral("startTime"));
    // None stands for no answer from the store, unlike an empty hash, which says that no script
    // was found with a start.
    if (!latest || !latest->ok()) return std::nullopt;
    QHash<const Script*, QDateTime> starts;
    for (auto it = latest->value().cbegin(); it != latest->value().cend(); ++it)
        if (const auto* script = dynamic_cast<const Script*>(it.key()))
            starts.insert(script, it.value().toDateTime());
    return starts;
}

std::optional<QDateTime>
Script::nextScheduledRun(const std::optional<QDateTime>& lastLaunch) const {
    const Settings* s = settings();
    if (!s || !s->schedulingEnabled()) return std::nullopt;
    return nextScheduledRunAfter(lastRun(), lastLaunch);
}

// Takes the last run from the caller, so that one who already holds it, for example from
// lastRunsOfAll(), can spare a query for each script.
std::optional<QDateTime>
Script::nextScheduledRunAfter(const std::optional<QDateTime>& lastRun,
                              const std::optional<QDateTime>& lastLaunch) const {
    const Settings* s = settings();
    if (!s || !s->schedulingEnabled()) return std::nullopt;

    // The latest of the three moments wins, so a schedule changed after the last run isn't asked
    // for times before the change. Missing and invalid dates are passed over; if all three are
    // missing, the rules are given none.
    std::optional<QDateTime> base = lastRun;
    for (const QDateTime& other : {s->lastScheduleModification(), lastLaunch.value_or(QDateTime())})
        if (other.isValid() && (!base || other > *base)) base = other;
    if (base) base = base->toLocalTime();

    std::optional<QDateTime> earliest;
    for (ScheduleRule* rule : s->toManyAs<ScheduleRule>(u"scheduleRules")) {
        const std::optional<QDateTime> next = rule->nextRunFromDate(base, *this);
        if (next && (!earliest || *next < *earliest)) earliest = next;
    }
    if (!earliest) return std::nullopt;
    // The scheduler relies on runs falling on whole minutes. The seconds are taken off the
    // moment, not the clock reading, which names two moments in the hour the clock is put back.
    const QTime time = earliest->time();
    // An answer of 10:15:30.250 loses 30,250 milliseconds and becomes 10:15:00.000.
    return earliest->addMSecs(-(qint64(time.second()) * 1000 + time.msec()));
}

void Script::doActions(const QList<Action*>& actions) {
    QList<Action*> sorted = actions;
    // The sort is stable, so actions with an equal order stay in the sequence they were given in.
    std::stable_sort(sorted.begin(), sorted.end(),
                     [](Action* a, Action* b) { return a->order() < b->order(); });
    for (Action* action : sorted) {
        // Asked before each action, so a cancel that arrives during one skips those after it but
        // doesn't interrupt it from here.
        if (shouldCancel()) break;
        action->actWithScript(*this);
    }
}

bool Script::hasBeforeActions() const {
    const Settings* s = settings();
    return s && !s->toManyAs<Action>(u"beforeActions").isEmpty();
}

void Script::doBeforeActions() {
    if (const Settings* s = settings()) doActions(s->toManyAs<Action>(u"beforeActions"));
}

void Script::doAfterActions() {
    if (const Settings* s = settings()) doActions(s->toManyAs<Action>(u"afterActions"));
}

void Script::cancel() {
    setShouldCancel(true);
}

} // namespace vorn::model
