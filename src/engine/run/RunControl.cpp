/*
 * Takes a script from an accepted request to the announced end of its run. A preview creates and
 * saves the run record, then goes through the before actions, the preflight check and the scan; a
 * run takes over a ready preview, or makes one first, and then does the kind's work. Whatever ends
 * a run calls endRunWithEndStatus, saves the context with retries and calls announceRunCompleted,
 * in that order. The outcome travels in the script's status and its cancel and fatal-error flags,
 * while readyPreviewTaken_ settles which of run and cancel gets a ready preview.
 */
#include "engine/run/RunControl.h"

#include "core/codes/EventCodes.h"
#include "core/ipc/BusNames.h"
#include "core/ipc/Notifications.h"
#include "core/model/AbstractRunLog.h"
#include "core/model/BatchScript.h"
#include "core/model/RunStatus.h"
#include "core/model/Script.h"
#include "core/store/ObjectContext.h"
#include "core/util/InternalError.h"
#include "core/util/Log.h"
#include "engine/base/EngineServiceName.h"
#include "engine/base/RunEvents.h"
#include "engine/run/DesktopNotices.h"
#include "engine/run/RunAsUser.h"
#include "engine/run/RunLogPruning.h"
#include "engine/run/SaveWithRetry.h"
#include "engine/runlog/RunLogWriting.h"

#include <QCoreApplication>
#include <QDateTime>

#include <utility>

#include <sys/sdt.h>
#include <unistd.h>

namespace vorn::engine {

namespace {
constexpr quint8 kGlobalEntryAction = 5; // an entry of the run as a whole
const QString kSaveLocNewRun = QStringLiteral("87592793-3B2D-4648-B7CA-CB6236CEFF70");
const QString kSaveLocPreviewEnd = QStringLiteral("0CEDCD08-AADF-4215-8FAF-0AFAB9A1DA44");
const QString kSaveLocRunEnd = QStringLiteral("DCABACDA-B609-4681-BDB8-2FF490D6494A");
const QString kSaveLocCancelReady = QStringLiteral("0A5E8F19-7599-4771-B901-CAB06ADAAB11");

// The run record's result for a status; none for 0.
std::optional<int> resultForStatus(int status) {
    // 3 covers every status that is not an end, such as running or finishing, and newRun writes
    // the same 3 at first. None leaves the recorded result untouched.
    switch (status) {
    case model::kRunStatusNone:
        return std::nullopt;
    case model::kRunStatusPreviewReady:
    case model::kRunStatusCompleted:
        return 0;
    case model::kRunStatusFailed:
        return 1;
    case model::kRunStatusCanceled:
        return 2;
    default:
        return 3;
    }
}

QString tr(const char* text) {
    return QCoreApplication::translate("Script", text);
}
} // namespace

void RunControl::acceptRequest() {
    script_.setShouldCancel(false);
    // Remembered now because a cancel may move the status away from ready before the worker
    // reaches run.
    acceptedAtReadyPreview_ = script_.runStatus() == model::kRunStatusPreviewReady;
}

// Keeps the record's result in step with the status, so passing through a later unfinished status
// puts the result back to 3.
void RunControl::setStatus(int status) {
    DTRACE_PROBE2(VornEngine, script_set_status, status, 0);
    script_.setRunStatus(status);
    if (model::AbstractRunLog* log = script_.currentRunLog())
        if (const std::optional<int> result = resultForStatus(status))
            log->setValue(u"result", *result);
}

// False when the log was refused or the kind's own extension fails. By then the record exists and
// sleep is held off, so the caller still has to bring the run to its end.
bool RunControl::newRun() {
    store::ObjectContext* context = script_.context();
    VORN_ASSERT(context, "A script without a context can't run");
    steps_.beginNewRun();
    endNotice_.reset();
    script_.setCurrentItemAction(model::kCurrentActionPreparingRun);
    notify(script_.name(), tr("Run beginning"), false);
    script_.setCurrentItemPath(tr("Creating log"));

    auto* log = dynamic_cast<model::AbstractRunLog*>(context->insert(steps_.runLogEntityName()));
    VORN_ASSERT(log, "We got some unknown kind of class in [Script newRun]");
    script_.setCurrentRunLog(log);
    // Opens the claim again: the preview this record leads to can be taken once, by run or by
    // cancel.
    readyPreviewTaken_ = false;
    log->setValue(u"result", 3);
    log->setValue(u"startTime", QDateTime::currentDateTime());
    log->setValue(u"enginePID", static_cast<qint32>(getpid()));
    script_.addToMany(u"runLogs", log);
    // A log that has no safe place ("Runs" a link, or someone else's folder) fails the run
    // rather than let it go unrecorded.
    bool logRefused = false;
    if (auto* writer = dynamic_cast<RunLogWriting*>(log)) {
        if (const Result<QString> place = writer->logFilePath(); !place) {
            logMessage(place.error().toString());
            logRefused = true;
        } else {
            writer->openLogFileAndWriteHeader();
            writer->logDetailsDictionary(QVariantMap{});
        }
    }
    // Someone held this engine's name: the record says so, and under which name it served.
    if (const std::optional<TakenEngineName> taken = takenEngineName(); taken && !logRefused) {
        log->beginLogEntry(std::nullopt, kGlobalEntryAction,
                           {{QStringLiteral("TakenServiceName"), taken->taken},
                            {QStringLiteral("ServiceName"), taken->used}});
        log->endLogEntry();
    }
    script_.setCurrentItemPath(QString());
    saveRunStart(log->uuid());

    // The cancel flag was cleared when the request was accepted: a cancel that came while the
    // record was being made still counts.
    script_.setBytesComplete(0);
    script_.setHadFatalError(false);
    // Held until endRunWithEndStatus. A ready preview isn't ended, so it keeps the hold until it
    // is run or canceled.
    sleepInhibitor_.acquire();
    // The commit writes in the store's folder, which the run-as user may not.
    if (steps_.takesRunAsUser()) finishRunStartSave();
    return !logRefused && steps_.extendNewRun();
}

namespace {
void announceRunStarted(const QString& runUUID) {
    if (const Status posted = ipc::postNotification(
            {ipc::kRunStartedNotification, QString(), {{ipc::kRunUUIDKey, runUUID}}},
            ipc::Reach::AllSessions);
        !posted.ok())
        logMessage(QStringLiteral("Couldn't announce the run: %1").arg(posted.error().toString()));
}
} // namespace

// When the save can't even be begun, the record is saved with retries on this thread and announced
// directly. runStartSaving_ then stays false, and finishRunStartSave has nothing to do.
void RunControl::saveRunStart(const QString& runUUID) {
    store::ObjectContext& context = *script_.context();
    const Status written = context.saveAside([runUUID] { announceRunStarted(runUUID); });
    if (written.ok()) {
        // Kept for finishRunStartSave, which needs it to announce the run if the commit fails.
        startedRunUUID_ = runUUID;
        runStartSaving_ = true;
        return;
    }
    logMessage(QStringLiteral("error saving (loc: %1) %2")
                   .arg(kSaveLocNewRun, written.error().toString()));
    saveWithRetry(context, kSaveLocNewRun);
    announceRunStarted(runUUID);
}

void RunControl::finishRunStartSave() {
    // The exchange lets one caller do the waiting; later calls for the same run return at once, so
    // any step may ask for the save to be finished.
    if (!runStartSaving_.exchange(false)) return;
    store::ObjectContext& context = *script_.context();
    const Status committed = context.finishSaveAside();
    if (committed.ok()) return;
    logMessage(QStringLiteral("error saving (loc: %1) %2")
                   .arg(kSaveLocNewRun, committed.error().toString()));
    saveWithRetry(context, kSaveLocNewRun);
    announceRunStarted(startedRunUUID_);
}

// With inRun the caller is run, which reads the status and ends the run itself; otherwise a failed
// or canceled preview is ended here. The return value alone doesn't tell how it went: a cancel
// before the preflight check leaves ok true while the status becomes canceled.
bool RunControl::preparePreviewWithInRun(bool inRun) {
    bool ok = newRun();
    if (ok) {
        if (!script_.shouldCancel()) {
            setStatus(model::kRunStatusPreparing);
            // Before actions can already change things, so the record must be in the store first.
            // Without them the commit may go on during the scan and is waited for below.
            if (script_.hasBeforeActions()) finishRunStartSave();
            script_.doBeforeActions();
        }
        if (!script_.shouldCancel()) {
            ok = steps_.doPreflightCheck();
            if (ok && !script_.shouldCancel()) {
                setStatus(model::kRunStatusScanning);
                ok = steps_.doPreparePreview();
            }
        }
    }
    finishRunStartSave();

    int status = model::kRunStatusFailed;
    // A fatal error outranks a cancel, and a cancel outranks a good result: a scan that succeeded
    // after a cancel still ends canceled.
    if (script_.hadFatalError())
        status = model::kRunStatusFailed;
    else if (script_.shouldCancel())
        status = model::kRunStatusCanceled;
    else if (ok)
        status = model::kRunStatusPreviewReady;
    if (status == model::kRunStatusPreviewReady && !inRun)
        notify(script_.name(), tr("Preview ready"), true);
    setStatus(status);
    // A ready preview stays open, neither ended nor announced as completed, until run or cancel
    // takes it over.
    if (inRun || status == model::kRunStatusPreviewReady) return ok;

    endRunWithEndStatus(status);
    saveWithRetry(*script_.context(), kSaveLocPreviewEnd);
    announceRunCompleted();
    return ok;
}

// The first caller turns false into true and wins; the other gets false and must leave the run
// alone.
bool RunControl::takeReadyPreview() {
    bool expected = false;
    return readyPreviewTaken_.compare_exchange_strong(expected, true);
}

void RunControl::run() {
    // A run of a ready preview that a cancel ended meanwhile must not start a run of its own.
    const bool ofReadyPreview = acceptedAtReadyPreview_.exchange(false);
    if (!ofReadyPreview && script_.runStatus() != model::kRunStatusPreviewReady)
        preparePreviewWithInRun(true);

    // A preview made just above that failed or was canceled skips the work below, and its status
    // becomes the end status of the run.
    int endStatus = script_.runStatus();
    if (ofReadyPreview || script_.runStatus() == model::kRunStatusPreviewReady) {
        // A cancel of the ready preview that won the race has ended the run already.
        if (!takeReadyPreview()) return;
        setStatus(model::kRunStatusRunning);
        const bool ok = steps_.doRun();
        if (script_.hadFatalError())
            endStatus = model::kRunStatusFailed;
        else if (script_.shouldCancel())
            endStatus = model::kRunStatusCanceled;
        else
            endStatus = ok ? model::kRunStatusCompleted : model::kRunStatusFailed;
    }
    endRunWithEndStatus(endStatus);
    setStatus(endStatus);
    saveWithRetry(*script_.context(), kSaveLocRunEnd);
    announceRunCompleted();
}

// For a run in progress setting the flag is all: the worker tests it between steps and ends the
// run itself. A ready preview has no worker to do so, so it is ended here, unless a run has
// claimed it first.
void RunControl::cancel() {
    script_.setShouldCancel(true);
    if (script_.runStatus() != model::kRunStatusPreviewReady || !takeReadyPreview()) return;
    endRunWithEndStatus(model::kRunStatusCanceled);
    saveWithRetry(*script_.context(), kSaveLocCancelReady);
    announceRunCompleted();
}

void RunControl::notify(const QString& title, const QString& description, bool sticky) {
    if (showsNotices()) notifyWithTitle(title, description, sticky);
}

void RunControl::fatalError() {
    script_.setHadFatalError(true);
}

void RunControl::endForLackOfMemory() {
    // Logged before endRunWithEndStatus, which ends the log.
    if (model::AbstractRunLog* log = script_.currentRunLog())
        log->logGlobalEvent(event::kOutOfMemory);
    fatalError();
    endRunWithEndStatus(model::kRunStatusFailed);
    saveWithRetry(*script_.context(), kSaveLocRunEnd);
    announceRunCompleted();
}

// Leaves saving the context and announcing the end to the caller. The order counts: the start save
// is settled first, the after actions come before the return to the real user, and the log is
// ended before its events are counted.
void RunControl::endRunWithEndStatus(int endStatus) {
    finishRunStartSave();
    steps_.beginSavingCatalog();
    steps_.beforeEndRun(endStatus);
    script_.setCurrentItemAction(model::kCurrentActionFinishingRun);
    script_.setCurrentItemPath(QString());
    sleepInhibitor_.release();
    deleteOldRunLogs();
    setStatus(model::kRunStatusFinishing);
    script_.doAfterActions();
    // Leave the script's run-as user.
    if (const Status back = returnToRealUser(); !back)
        logMessage(QStringLiteral("Couldn't return to the real user after the run: %1")
                       .arg(back.error().toString()));

    model::AbstractRunLog* log = script_.currentRunLog();
    if (log) log->endRun();

    // A canceled run gets no end notice, whatever its end status.
    if (!script_.shouldCancel()) {
        const QString title =
            (endStatus == model::kRunStatusCompleted ? tr("\"%1\" completed") : tr("\"%1\" failed"))
                .arg(script_.name());
        // Indexed by severity: 0 successes, 1 warnings, 2 errors. Counts of 12, 1 and 0 read as
        // "12 success(es), 1 warning(s), and 0 error(s)".
        quint32 counts[3] = {0, 0, 0};
        if (log)
            for (int severity = 0; severity < 3; ++severity)
                counts[severity] = log->numEventsWithSeverity(severity);
        // Shown once the run is recorded: the notice before may still be on its way, and is
        // waited for then rather than before the catalog and the record are saved.
        if (showsNotices())
            endNotice_ = EndNotice{title, tr("%1 success(es), %2 warning(s), and %3 error(s)")
                                              .arg(counts[0])
                                              .arg(counts[1])
                                              .arg(counts[2])};
    }
    steps_.saveCatalog();
    // The finishing status had put the result back to 3; this writes the final one, 0 for a
    // completed run, once saveCatalog has returned.
    setStatus(endStatus);
}

void RunControl::deleteOldRunLogs() {
    pruneOldRunLogs(script_);
}

void RunControl::announceRunCompleted() {
    // Taking the notice out empties endNotice_, so it is posted once. The signal follows it, with
    // an empty log id when the script has no log.
    if (const std::optional<EndNotice> notice = std::exchange(endNotice_, std::nullopt))
        notify(notice->title, notice->description, true);
    const model::AbstractRunLog* log = script_.currentRunLog();
    emit RunEvents::instance().runCompleted(script_.uuid(), log ? log->uuid() : QString());
}

} // namespace vorn::engine
