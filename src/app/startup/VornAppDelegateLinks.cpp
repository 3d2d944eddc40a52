/*
 * Turns the application's own links into actions and makes the controllers those actions need. A
 * link from outside passes a filter on its command first and then joins the path of the internal
 * ones, where the command picks a preference pane, a help page, an update check or a daemon or
 * authorization task. The preferences and daemon controllers are made at first use and then kept.
 * Repairing the authorization runs the engine as administrator and finishes later in a callback.
 */
#include "app/startup/VornAppDelegate.h"

#include "app/base/AppDefaults.h"
#include "app/base/BrowserOpening.h"
#include "app/base/HelpBook.h"
#include "app/base/LoginName.h"
#include "app/daemon/VorndController.h"
#include "app/prefs/PrefsController.h"
#include "app/runs/PrivilegedEngineRun.h"
#include "app/startup/InternalURL.h"
#include "core/auth/AuthFile.h"
#include "core/util/Log.h"
#include "core/util/Paths.h"
#include "core/util/UserDefaults.h"

namespace vorn::app {

PrefsController& VornAppDelegate::prefs() {
    // The daemon's controller is passed as a function, so opening the preferences doesn't make it
    // until something there asks for it.
    if (!prefs_)
        prefs_ = std::make_unique<PrefsController>(
            *this, [this]() -> VorndController& { return vorndController(); },
            [this] { checkForUpdatesNow(); });
    return *prefs_;
}

VorndController& VornAppDelegate::vorndController() {
    if (!vorndController_) {
        // storePath() is pure virtual here, so it can't be called from this class's constructor;
        // making the controller on demand avoids that.
        vorndController_ = std::make_unique<VorndController>(*this, storePath());
        // Connected once, together with the making of the controller, so one installation calls
        // the handler once.
        connect(vorndController_.get(), &VorndController::helperInstalled, this,
                [this] { removeUpdateHelperWarning(); });
    }
    return *vorndController_;
}

void VornAppDelegate::handleInternalURL(const QUrl& url) {
    const std::optional<InternalLink> link = parseInternalURL(url);
    if (!link) {
        logMessage(QStringLiteral("No handler for the link %1").arg(url.toString()));
        return;
    }
    switch (link->command) {
    case InternalCommand::GeneralPrefs:
        prefs().showGeneralPrefsAction();
        break;
    case InternalCommand::HelperPrefs:
        prefs().showVorndPrefsAction();
        break;
    case InternalCommand::SecurityPrefs:
        prefs().showSecurityPrefsAction();
        break;
    case InternalCommand::UpdatesPrefs:
        prefs().showUpdatesPrefsAction();
        break;
    case InternalCommand::Help:
        openHelpPage(link->anchor);
        break;
    case InternalCommand::ReinstallHelper:
        vorndController().installVornd();
        break;
    case InternalCommand::Updater:
        checkForUpdatesNow();
        break;
    case InternalCommand::ReleaseNotes:
        openInBrowser(
            QUrl(UserDefaults::standard().value(defaultsKey::kReleaseNotesURL).toString()));
        break;
    case InternalCommand::RepairAuthorization:
        repairAuthorization();
        break;
    }
}

void VornAppDelegate::handleURLFromOutside(const QUrl& url) {
    const std::optional<InternalLink> link = parseInternalURL(url);
    // A link that can't be parsed isn't stopped here: it goes on to handleInternalURL, which
    // parses it again, logs it and does nothing else.
    if (link && !mayComeFromOutside(link->command)) {
        logMessage(QStringLiteral("Ignored the link %1 from outside the application: only "
                                  "preferences and help open that way")
                       .arg(url.toString()));
        return;
    }
    handleInternalURL(url);
}

// Applies again the authorization the auth file already records, so that the engine's rights
// that go with it are made afresh. The switch for all users is looked at first: the user counts
// as authorized under it too, and re-applying it as the user's own grant would add one that
// outlives the switch.
void VornAppDelegate::repairAuthorization() {
    const QString user = loginName();
    QStringList arguments;
    // With the switch for all users on, the arguments are "--setAllUsersHaveAuth 1" and no user
    // name is needed. Otherwise the user must have a name and a grant of their own. With neither
    // there is nothing to apply again, so the engine isn't started.
    if (auth::allUsersHaveAuth())
        arguments = {QStringLiteral("--setAllUsersHaveAuth"), QStringLiteral("1")};
    else if (!user.isEmpty() && auth::userHasAuth(user))
        arguments = {QStringLiteral("--setUserHasAuth"), user, QStringLiteral("1")};
    else
        return;
    // The arguments are captured by value because the callback may run after this function has
    // returned.
    runAsAdministratorAsync(
        paths::engineExecutable(), arguments, this, [this, arguments](Result<int> ran) {
            // Success needs both: the engine could be run, and it exited with 0.
            if (ran.ok() && *ran == 0) {
                emit repairedAuthorization();
                return;
            }
            // Logs just the option, not the user name, followed by the exit code or the error: an
            // exit code of 1 reads "(--setUserHasAuth): 1".
            logMessage(QStringLiteral("Couldn't repair the authorization "
                                      "(%1): %2")
                           .arg(arguments.constFirst(),
                                ran.ok() ? QString::number(*ran) : ran.error().toString()));
        });
}

} // namespace vorn::app
