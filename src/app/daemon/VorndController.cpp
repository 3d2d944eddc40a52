/*
 * Tracks the helper daemon's state and carries out its installation and removal, all through
 * callbacks on the event loop. A status question takes the file facts first, then asks for the
 * version and the wake switch, and stores the result in one step before listeners and waiting
 * callbacks hear of it. A change runs the daemon's executable as root, checks until the wanted
 * state is reached or the checks run out, then reports the outcome. Two flags keep each kind of
 * work single: asking_ for questions, changing_ for changes.
 */
#include "app/daemon/VorndController.h"

#include "app/base/Alerts.h"
#include "app/base/AppShell.h"
#include "app/daemon/DaemonInstallation.h"
#include "app/daemon/DaemonMessages.h"
#include "app/runs/PrivilegedEngineRun.h"
#include "core/ipc/BusNames.h"
#include "core/ipc/DaemonConnection.h"
#include "core/ipc/RemoteService.h"
#include "core/util/LocalizedString.h"
#include "core/util/Log.h"
#include "core/util/Paths.h"

#include <QFileInfo>
#include <QTimer>

namespace vorn::app {

namespace {

ipc::RemoteService statusService() {
    return ipc::vorndStatusService(VorndController::kStatusTimeoutMs);
}

// Nobody serves the name, or there is no system bus at all: the daemon isn't running.
bool daemonAbsent(const Error& error) {
    return ipc::isIpcError(error, ipc::kPeerAbsent) || ipc::isIpcError(error, ipc::kNoBus);
}

// Whatever the daemon does, a reply it leaves unanswered tells nothing of its state.
bool noNews(const Error& error) {
    return ipc::isIpcError(error, ipc::kTimedOut);
}

// A file that can't be looked at gives no reason to call the daemon another version; the
// version text still has to match. Asked twice a second, so not logged.
bool sameSizeAsInstallTree() {
    const QFileInfo ours(paths::daemonExecutable());
    const QFileInfo installed(paths::installedDaemonExecutable());
    if (!ours.exists() || !installed.exists()) return true;
    // The size tells apart two builds that carry the same version text; a different size makes
    // vorndIsRightVersion() false.
    return ours.size() == installed.size();
}

// The title is a key to be localized here, while the text is shown as given, so callers localize
// it themselves.
Alert changeAlert(const char* title, const QString& text, bool succeeded) {
    return Alert{localizedString(title),
                 text,
                 {localizedString("OK")},
                 succeeded ? QMessageBox::Information : QMessageBox::Warning};
}

} // namespace

VorndController::VorndController(AppShell& shell, QString storePath, QObject* parent)
    : QObject(parent), shell_(shell), storePath_(std::move(storePath)) {
    // Only the files are looked at here; the daemon's answers stay at their defaults until the
    // first refresh.
    state_.installed = vorndIsInstalled();
}

VorndController::~VorndController() = default;

bool VorndController::vorndIsInstalled() {
    // Without the qualifier the name would find this member and call itself forever.
    return app::vorndIsInstalled();
}

bool VorndController::vorndIsRightVersion() const {
    return state_.answers && state_.version == kExpectedVorndVersion && state_.sameSize;
}

QString VorndController::vorndStatus() const {
    if (!state_.installed) return localizedString("Helper is not installed");
    // An installed daemon that isn't answering, whether stopped or not asked yet, gets this line
    // too, since the right version needs an answer.
    if (!vorndIsRightVersion()) return localizedString("Helper is a different version");
    return localizedString("Helper is installed and up to date");
}

QString VorndController::vorndVersion() const {
    return state_.version.isEmpty() ? localizedString("Unknown") : state_.version;
}

void VorndController::refresh() {
    askStatus({});
}

void VorndController::askStatus(std::function<void()> then) {
    // A callback that arrives while a question is outstanding is kept and runs with that
    // question's result, whose file facts were taken when it began.
    if (then) waiting_.push_back(std::move(then));
    if (asking_) return;
    // Stays set until statusAnswered, so every reply path below must end in settle once; a path
    // that didn't would block all later questions.
    asking_ = true;
    VorndState seen = state_;
    seen.installed = vorndIsInstalled();
    seen.sameSize = sameSizeAsInstallTree();

    auto settle = [this](const VorndState& settled) {
        // Compared before the old state is overwritten, so that stateChanged goes out only for a
        // real difference.
        const bool changed = settled != state_;
        state_ = settled;
        statusAnswered(changed);
    };
    statusService().callForAsync<QString>(
        QStringLiteral("versionString"), {}, this,
        [this, seen, settle](ipc::Reply<QString> version) mutable {
            if (!version.ok() && noNews(version.error())) {
                // After a timeout only the file facts are new. A version of 6.5.6 seen earlier
                // stays, as do the wake switch and whether the daemon answers.
                VorndState kept = state_;
                kept.installed = seen.installed;
                kept.sameSize = seen.sameSize;
                settle(kept);
                return;
            }
            if (!version.ok() && daemonAbsent(version.error())) {
                seen.answers = false;
                seen.version.clear();
                seen.wakeOnSchedule = false;
                settle(seen);
                return;
            }
            // An error of the daemon's own is an answer too, only without a version.
            seen.answers = true;
            // An error leaves the version empty, which never equals the expected one, so the
            // daemon counts as a different version.
            seen.version = version.ok() ? version.value() : QString();
            statusService().callForAsync<bool>(QStringLiteral("wakeOnSchedule"), {}, this,
                                               [seen, settle](ipc::Reply<bool> wake) mutable {
                                                   // On any other error, a timeout included, the wake
                                                   // switch keeps the value copied from the state when
                                                   // the question began, and the version just received
                                                   // still counts.
                                                   if (wake.ok()) {
                                                       seen.wakeOnSchedule = wake.value();
                                                   } else if (daemonAbsent(wake.error())) {
                                                       // The daemon went away between the two questions, so
                                                       // the version it gave a moment ago is dropped as
                                                       // well.
                                                       seen.answers = false;
                                                       seen.version.clear();
                                                       seen.wakeOnSchedule = false;
                                                   }
                                                   settle(seen);
                                               });
        });
}

void VorndController::statusAnswered(bool changed) {
    // Cleared before anything is called, so that a slot or callback may start a new question from
    // here.
    asking_ = false;
    std::vector<std::function<void()>> waiting;
    // Taking the callbacks out first means one that asks again adds to the emptied list, not to
    // the one being walked through.
    waiting.swap(waiting_);
    if (changed) emit stateChanged();
    for (const auto& then : waiting)
        then();
}

void VorndController::askMonitorPresent(std::function<void(bool)> then) {
    ipc::vorndMonitorService(kStatusTimeoutMs)
        .isPresentAsync(this, [then = std::move(then)](ipc::Reply<bool> owned) {
            // A failed lookup counts as the service being absent.
            then(owned.ok() && owned.value());
        });
}

void VorndController::setWakeOnSchedule(bool wake) {
    statusService().callAsync(
        QStringLiteral("setWakeOnSchedule"), {wake}, this, [this](ipc::Reply<QVariantList> set) {
            if (!set.ok()) {
                logMessage(QStringLiteral("Couldn't set the helper's wake "
                                          "switch: %1")
                               .arg(set.error().toString()));
                // The box goes back; the user hears why.
                shell_.alerts().present(changeAlert("The wake switch couldn't be changed",
                                                    set.error().description(), false));
            }
            // The state isn't set from the requested value; after success and failure alike it
            // comes from what the daemon answers.
            refresh();
        });
}

void VorndController::installVornd() {
    startChange(Change::Install);
}

void VorndController::removeVornd() {
    startChange(Change::Remove);
}

void VorndController::startChange(Change change) {
    if (changing_) {
        logMessage(QStringLiteral("The helper is being installed or removed already"));
        return;
    }
    // Set before changeStarted goes out, so a slot sees isChanging() as true and a second change
    // is refused. Only finishChange clears it, so each outcome has to end there.
    changing_ = true;
    emit changeStarted();
    const QString flag =
        change == Change::Install ? QStringLiteral("--install") : QStringLiteral("--remove");
    runAsAdministratorAsync(
        paths::daemonExecutable(), {flag}, this, [this, change, flag](Result<int> ran) {
            if (!ran.ok()) {
                logMessage(
                    QStringLiteral("vornd %1 didn't run: %2").arg(flag, ran.error().toString()));
                // An error means the executable never ran, so the alert explains why; a non-zero
                // exit below gets the general failure text instead.
                finishChange(
                    change, false,
                    administratorRefusalText(ran.error(), paths::daemonExecutable(), {flag}));
                return;
            }
            if (*ran != 0) {
                logMessage(QStringLiteral("vornd %1 exited with status %2").arg(flag).arg(*ran));
                finishChange(change, false);
                return;
            }
            // An exit status of 0 isn't taken as success by itself; the new state has to be seen
            // first.
            checkChange(change, kChangeChecks);
        });
}

void VorndController::checkChange(Change change, int checksLeft) {
    auto judged = [this, change, checksLeft](bool reached) {
        if (reached) {
            finishChange(change, true);
        } else if (checksLeft <= 0) {
            finishChange(change, false);
        } else {
            QTimer::singleShot(kChangeCheckIntervalMs, this,
                               [this, change, checksLeft] { checkChange(change, checksLeft - 1); });
        }
    };
    if (change == Change::Remove) {
        // Only the files count: the daemon may take a while to go, and asking it isn't needed.
        refresh();
        // Being installed needs both files, so the removal counts as reached once either is gone.
        judged(!vorndIsInstalled());
        return;
    }
    askStatus([this, judged] {
        if (!state_.installed || !vorndIsRightVersion()) {
            judged(false);
            return;
        }
        // The monitor service is asked last because finishChange posts the locations to it on
        // success, and a message to a name without an owner is lost.
        askMonitorPresent(judged);
    });
}

void VorndController::finishChange(Change change, bool succeeded, const QString& reason) {
    // Cleared before the alert and the signals, so whoever reacts to them may start another
    // change.
    changing_ = false;
    Alert alert;
    if (change == Change::Install) {
        alert =
            succeeded
                ? changeAlert(
                      "Helper installed",
                      localizedString("Stillpass and scheduling will now be able to function.\n\n"
                                      "Note: Stillpass will reset once when the current user next "
                                      "logs off (or anytime the machine is rebooted), but will be "
                                      "persistent afterwards."),
                      true)
                : changeAlert("Helper installation failed",
                              reason.isEmpty() ? localizedString("Helper could not be installed.")
                                               : reason,
                              false);
    } else {
        alert =
            succeeded
                ? changeAlert("Helper removed",
                              localizedString("You will need to reinstall the helper if in the "
                                              "future you wish to use Stillpass or scheduling."),
                              true)
                : changeAlert("Helper removal failed",
                              reason.isEmpty() ? localizedString("Helper could not be removed.")
                                               : reason,
                              false);
    }
    shell_.alerts().present(alert);
    if (succeeded) {
        if (change == Change::Install) {
            // The daemon just installed is told where the application and its store are; a removal
            // leaves nobody to tell.
            daemonMessages::registerAppLocation(paths::applicationExecutable());
            daemonMessages::registerStoreLocation(storePath_);
        }
        shell_.reloadSchedulePane();
        if (change == Change::Install) emit helperInstalled();
    }
    // The refresh doesn't wait for its answers, so state() may still hold the old values when
    // changeFinished goes out; stateChanged tells when they differ.
    refresh();
    emit changeFinished(succeeded);
}

} // namespace vorn::app
