/*
 * Runs a thread that alternates between a pass over the registered stores and a sleep. A pass
 * first starts scripts waiting for volumes that have just appeared, then scripts whose time has
 * come, one engine at a time, and ends with the date for the next pass, which also goes to the
 * system wake time. Calls from outside steer it through state guarded by lock_: they clear that
 * date or bring it forward, add or remove volumes, and set the application location, without which
 * runs are suspended. The monitor must be attached before scripts are looked at.
 */
#include "daemon/scheduler/ScheduleRunner.h"

#include "core/model/Script.h"
#include "core/model/Settings.h"
#include "core/util/AtomicFile.h"
#include "core/util/InternalError.h"
#include "core/util/Log.h"
#include "core/util/WholeFile.h"
#include "core/volumes/VolumeUUID.h"
#include "daemon/monitor/FSMonitor.h"
#include "daemon/userstores/UserStoreFile.h"
#include "daemon/status/VorndPrefs.h"

#include <QFileInfo>

namespace vorn::daemon {

namespace {

constexpr qint64 kSuspendedPassSeconds = 3600;
// Also the upper limit of a pass's answer: a script next due in 400 days still gets a pass after
// 365.
constexpr qint64 kNothingScheduledSeconds = 31'536'000; // 365 days
constexpr qint64 kLocationSetPassSeconds = 5;

bool schedulingEnabled(const model::Script& script) {
    const model::Settings* settings = script.settings();
    return settings && settings->schedulingEnabled();
}

// The mounted set holds upper-case UUIDs already, put there by volumeAppeared(), so just the
// needed ones are converted here.
bool sharesAVolume(const QSet<QString>& needed, const QSet<QString>& mounted) {
    for (const QString& uuid : needed)
        if (mounted.contains(uuid.toUpper())) return true;
    return false;
}

// True for an empty set, which is why runScriptsOnMount() asks sharesAVolume() first.
bool allVolumesAreMounted(const QSet<QString>& volumeUUIDs) {
    for (const QString& uuid : volumeUUIDs)
        if (volumes::findVolumeMountPathWithUUID(uuid).isEmpty()) return false;
    return true;
}

} // namespace

// The later members are built from options_, so the class must declare it before them: members are
// initialized in the order of declaration.
ScheduleRunner::ScheduleRunner(ScheduledStoreRegistry& registry, ScheduleRunnerOptions options)
    : registry_(registry), options_(std::move(options)), engine_(options_.engineExecutable),
      wakeTime_(options_.supportFolder + QStringLiteral("/waketime.string")),
      locationFile_(options_.supportFolder + QStringLiteral("/VornApplicationPath")) {}

ScheduleRunner::~ScheduleRunner() {
    stop();
}

void ScheduleRunner::start() {
    if (thread_.joinable()) return;
    stopping_ = false;
    thread_ = std::thread([this] { runThread(); });
}

void ScheduleRunner::stop() {
    {
        std::lock_guard guard(lock_);
        // Set under the lock that the sleeping thread holds while it tests the flag, so the
        // notification can't fall between its test and its wait.
        stopping_ = true;
    }
    wake_.notify_all();
    // Waits for a running pass to wind up; an engine being waited for is left running once its
    // launcher sees stopping_.
    if (thread_.joinable()) thread_.join();
}

// An empty answer means that runs are suspended. The file is read until one read succeeds, after
// which the text is kept, even when empty, until setApplicationLocation() replaces it. It takes
// lock_ itself, so it must be called without it.
QString ScheduleRunner::applicationLocation() const {
    std::lock_guard guard(lock_);
    if (!location_) {
        Result<QByteArray> text = readWholeFile(locationFile_);
        if (!text) {
            // Read again at the next call.
            logMessage(QStringLiteral("Couldn't read Vorn application location from disk, error %1")
                           .arg(text.error().toString()));
            return {};
        }
        location_ = QString::fromUtf8(*text);
    }
    return *location_;
}

void ScheduleRunner::setApplicationLocation(const QString& path, uid_t caller) {
    // An empty location suspends scheduled runs for all stores, so from callers other than root it
    // is ignored. runScript() passes 0 to get through.
    if (path.isEmpty() && caller != 0) {
        logMessage(
            QStringLiteral("Ignored an empty application location from user %1").arg(caller));
        return;
    }
    std::lock_guard guard(lock_);
    // Set before the write, so the new location holds in this process even when the file can't be
    // written.
    location_ = path;
    if (Status written = writeFileAtomically(locationFile_, path.toUtf8()); !written)
        logMessage(QStringLiteral("Couldn't write Vorn application location to disk, error %1")
                       .arg(written.error().toString()));
    // The date is brought forward but not put back: at 12:00:00 a pass planned for 13:00 moves to
    // 12:00:05, while one planned for 12:00:03 stays.
    const QDateTime soon = QDateTime::currentDateTime().addSecs(kLocationSetPassSeconds);
    if (!nextActivityDate_ || *nextActivityDate_ > soon) nextActivityDate_ = soon;
}

void ScheduleRunner::clearNextActivityDate() {
    std::lock_guard guard(lock_);
    nextActivityDate_.reset();
    // Tells a pass already under way that the date it is about to store is out of date.
    ++clears_;
}

void ScheduleRunner::volumeAppeared(const QString& volumeUUID) {
    if (volumeUUID.isEmpty()) return;
    std::lock_guard guard(lock_);
    recentlyMounted_.insert(volumeUUID.toUpper());
    // clears_ needn't move here: a set that isn't empty ends the sleep by itself, even if a
    // running pass stores its date afterwards.
    nextActivityDate_.reset();
}

void ScheduleRunner::volumeDisappeared(const QString& volumeUUID) {
    std::lock_guard guard(lock_);
    // A volume that goes before a pass has taken the set starts nothing.
    recentlyMounted_.remove(volumeUUID.toUpper());
}

std::optional<QDateTime> ScheduleRunner::nextActivityDate() const {
    std::lock_guard guard(lock_);
    return nextActivityDate_;
}

QSet<QString> ScheduleRunner::recentlyMountedVolumes() const {
    std::lock_guard guard(lock_);
    return recentlyMounted_;
}

void ScheduleRunner::runThread() {
    while (!stopping_) {
        // If the count is 4 here and a clear during the pass makes it 5, the pass's date is thrown
        // away; nextActivityDate_ stays empty and another pass follows after one slice.
        quint64 clearsBefore = 0;
        {
            std::lock_guard guard(lock_);
            clearsBefore = clears_;
        }
        const QDateTime next = passAndWake();
        {
            std::lock_guard guard(lock_);
            // A change that called for a pass while this one walked the stores may have come
            // too late for the walk: it gets a pass of its own.
            if (clears_ == clearsBefore) nextActivityDate_ = next;
        }
        sleepUntilNextPass();
    }
}

QDateTime ScheduleRunner::passAndWake() {
    logMessage(QStringLiteral("SchedulerRunner is running"));
    if (applicationLocation().isEmpty()) {
        logMessage(QStringLiteral("Couldn't locate Vorn Engine; scheduled runs will be suspended "
                                  "until Vorn is launched to provide an engine"));
        // Volumes that appeared meanwhile start nothing, as in a pass; kept, they would call
        // for a suspended pass at every slice.
        std::lock_guard guard(lock_);
        recentlyMounted_.clear();
        return QDateTime::currentDateTime().addSecs(kSuspendedPassSeconds);
    }
    const QDateTime next = runScriptsAsNeeded();
    // A failure is logged and the next pass tries again.
    (void)updateSystemWakeTimeForActivityDate(next);
    return next;
}

// The date and the volumes are looked at after each full slice, so a pass can start up to a slice
// late. With a slice of 10 seconds, a date cleared after 1 second is noticed 9 seconds later. The
// lock is released during the wait, which lets the setters in.
void ScheduleRunner::sleepUntilNextPass() {
    std::unique_lock guard(lock_);
    for (;;) {
        // Woken early only to stop: the slice keeps bursts of wake-ups down to one pass.
        wake_.wait_for(guard, options_.sleepSlice, [this] { return stopping_.load(); });
        if (stopping_) return;
        if (!nextActivityDate_ || *nextActivityDate_ <= QDateTime::currentDateTime() ||
            !recentlyMounted_.isEmpty())
            return;
    }
}

QDateTime ScheduleRunner::runScriptsAsNeeded() {
    VORN_ASSERT(monitor_, "a scheduler pass needs the monitor attached");
    QSet<QString> mounted;
    {
        std::lock_guard guard(lock_);
        // Takes the set and leaves an empty one, so volumes that appear from now on wait for the
        // next pass.
        mounted.swap(recentlyMounted_);
    }
    if (!mounted.isEmpty()) {
        if (applicationLocation().isEmpty()) {
            // Dropped, not put back: the volumes start nothing once runs resume.
            return QDateTime::currentDateTime().addSecs(kSuspendedPassSeconds);
        }
        runScriptsOnMount(mounted);
    }
    return runDueScripts();
}

// Works in two steps because runScript() blocks until the engine ends: the candidates are first
// copied out as plain values, then started with no store or script object held from the walk.
void ScheduleRunner::runScriptsOnMount(const QSet<QString>& mounted) {
    monitor_->processCompletedRuns();
    QList<MountRun> runs;
    for (const std::shared_ptr<ScheduledStore>& store : registry_.stores()) {
        for (model::Script* script : store->scripts()) {
            if (monitor_->scriptAlreadyRunning(script->uuid()) || !schedulingEnabled(*script))
                continue;
            const std::optional<QSet<QString>> needed = script->volumesNeededForAutostart();
            // For a script that needs A and B, A appearing while B is already mounted starts it.
            // With B missing it doesn't start, nor when both were there before and some other
            // volume appeared.
            if (!needed || !sharesAVolume(*needed, mounted) || !allVolumesAreMounted(*needed))
                continue;
            runs.append({*needed, script->uuid(), store->path(), store->owner()});
        }
    }
    for (const MountRun& run : runs) {
        if (stopping_) return;
        // Earlier runs in the list may have taken long, so the volumes are checked again just
        // before the start.
        if (allVolumesAreMounted(run.volumes)) runScript(run.scriptUUID, run.storePath, run.owner);
    }
}

// Each turn walks the stores afresh and starts at most one script, since a long run can make other
// scripts due or change the stores. The loop ends when a walk finds nothing due, the daemon is
// stopping or the location is empty.
QDateTime ScheduleRunner::runDueScripts() {
    for (;;) {
        // Asked at each turn because runScript() empties the location when the engine is missing,
        // which ends the loop here.
        if (applicationLocation().isEmpty())
            return QDateTime::currentDateTime().addSecs(kSuspendedPassSeconds);
        const QDateTime now = QDateTime::currentDateTime();
        QDateTime result = now.addSecs(kNothingScheduledSeconds);
        monitor_->processCompletedRuns();

        QString dueScript;
        QString dueStore;
        uid_t dueOwner = 0;
        // The snapshot lives until the walk is over; no registry lock is held meanwhile.
        const QList<std::shared_ptr<ScheduledStore>> stores = registry_.stores();
        for (const std::shared_ptr<ScheduledStore>& store : stores) {
            for (model::Script* script : store->scripts()) {
                const QString uuid = script->uuid();
                if (monitor_->scriptAlreadyRunning(uuid) || !schedulingEnabled(*script)) continue;
                const std::optional<QDateTime> next = script->nextScheduledRun(lastLaunchOf(uuid));
                if (!next) continue;
                logMessage(QStringLiteral("Script %1 in %2 has nextRun %3")
                               .arg(script->name(), store->path(), next->toString(Qt::ISODate)));
                // Keeps the earliest run seen: with 12:30 and 12:10 ahead, the pass answers 12:10.
                if (*next < result) result = *next;
                if (*next <= now && !uuid.isEmpty()) {
                    dueScript = uuid;
                    dueStore = store->path();
                    dueOwner = store->owner();
                    // The first due script in walk order is taken, not the one longest overdue;
                    // the others get their turn in later walks.
                    break;
                }
            }
            if (!dueScript.isEmpty()) break;
        }
        if (dueScript.isEmpty() || stopping_) return result;
        runScript(dueScript, dueStore, dueOwner);
        // An open store is a copy taken when it was opened, so the registry is asked to look at
        // the file again before the next walk.
        registry_.refreshStoreAtPath(dueStore);
    }
}

void ScheduleRunner::runScript(const QString& scriptUUID, const QString& storePath, uid_t owner) {
    // Asked again because earlier runs may have passed since the walk that chose this script.
    if (monitor_->scriptAlreadyRunning(scriptUUID)) {
        logMessage(QStringLiteral("Not running script %1 in store %2 because it's already running")
                       .arg(scriptUUID, storePath));
        return;
    }
    logMessage(QStringLiteral("Running script %1 in store %2").arg(scriptUUID, storePath));
    {
        std::lock_guard guard(lock_);
        // Recorded before the checks below, so a refused or failed start counts as a launch too
        // when runDueScripts() next works out this script's date.
        lastLaunches_.insert(scriptUUID, QDateTime::currentDateTime());
    }
    // The store is checked again as at its refresh: it may have been swapped since.
    if (Result<ExaminedUserFile> file = examineUserStoreFile(storePath, {.owner = owner});
        !file.ok()) {
        logMessage(QStringLiteral("Refused to start the engine for script %1 in store %2: %3")
                       .arg(scriptUUID, storePath, file.error().toString()));
        return;
    }
    Result<EngineRights> rights = engineRightsFor(owner);
    if (!rights.ok()) {
        logMessage(QStringLiteral("Refused to start the engine for script %1 in store %2: %3")
                       .arg(scriptUUID, storePath, rights.error().toString()));
        return;
    }
    // Blocks the scheduler's thread until the engine exits or stopping_ turns true, so scheduled
    // runs don't overlap one another.
    const EngineLaunchResult launched = engine_.run({storePath, scriptUUID}, *rights, stopping_);
    switch (launched.outcome) {
    case EngineLaunch::NotFound:
        logMessage(QStringLiteral("Couldn't run script; Vorn Engine could not be found within %1")
                       .arg(QFileInfo(engine_.executable()).absolutePath()));
        logMessage(launched.error.toString());
        // Suspends scheduled runs until the application registers itself again.
        setApplicationLocation(QString(), 0);
        break;
    case EngineLaunch::NotStarted:
        logMessage(QStringLiteral("Couldn't run scheduled run! %1 %2 %3")
                       .arg(applicationLocation(), storePath, scriptUUID));
        logMessage(launched.error.toString());
        break;
    case EngineLaunch::Ended:
    case EngineLaunch::Abandoned:
        break;
    }
}

// Gives nullopt until runScript() has recorded a launch of this script in this runner.
std::optional<QDateTime> ScheduleRunner::lastLaunchOf(const QString& scriptUUID) const {
    std::lock_guard guard(lock_);
    const auto found = lastLaunches_.constFind(scriptUUID);
    if (found == lastLaunches_.constEnd()) return std::nullopt;
    return *found;
}

// The preference is read at each update, so a change to it takes effect with the next pass that
// gets this far.
Status ScheduleRunner::updateSystemWakeTimeForActivityDate(const std::optional<QDateTime>& date) {
    Status updated = wakeTime_.update(date, VorndPrefs::wakeBeforeScheduledRuns());
    if (!updated)
        logMessage(
            QStringLiteral("Couldn't keep the wake time in %1; the wake-up was taken back: %2")
                .arg(wakeTime_.filePath(), updated.error().toString()));
    return updated;
}

} // namespace vorn::daemon
