/*
 * Checks the update feed, quietly at launch or at the user's request, and reports the outcome.
 * Both kinds go through checkForUpdates, which finds the feed's address, adds the system profile
 * if the preferences allow it, and starts a fetch. The answer comes back in a callback: a quiet
 * check goes to statusCheckerFoundVersion, which logs a failure or starts the user's check for a
 * newer version, while the user's check ends in an alert.
 */
#include "app/base/Alerts.h"
#include "app/base/ApplicationIdentity.h"
#include "app/base/BrowserOpening.h"
#include "app/startup/VornAppDelegate.h"
#include "app/updates/FeedFetch.h"
#include "core/store/ManagedObject.h"
#include "core/util/LocalizedString.h"
#include "core/util/Log.h"
#include "core/util/UserDefaults.h"

#include <unistd.h>

namespace vorn::app {

void VornAppDelegate::startupUpdateCheck() {
    const store::ManagedObject* preferences = userPreferences();
    // Without a preferences object no check is made, as nothing says that the user allows one.
    if (preferences && boolFromVariant(preferences->value(u"checkForUpdates")))
        checkForUpdates(false);
}

void VornAppDelegate::checkForUpdatesNow() {
    checkForUpdates(true);
}

bool VornAppDelegate::updaterShouldSendProfileInfo() {
    const store::ManagedObject* preferences = userPreferences();
    // userPreferences() makes a missing object, so null means that the store isn't open or that
    // the object is being looked up at this moment.
    if (!preferences) {
        logMessage(QStringLiteral(
            "Couldn't find UserPreferences to decide whether to send profile info!"));
        return false;
    }
    return boolFromVariant(preferences->value(u"sendSystemProfile"));
}

QList<ProfileEntry> VornAppDelegate::updaterCustomizeProfileInfo(QList<ProfileEntry> entries) {
    // The app:: prefix is needed: inside this method the plain name finds the member itself, not
    // the free function. That function changes the entries in place; without an open store they
    // are returned unchanged.
    if (store::ObjectContext* context = managedObjectContext())
        app::updaterCustomizeProfileInfo(entries, *context, ::geteuid());
    return entries;
}

QUrl VornAppDelegate::updateRequestAddress(const QUrl& feed) {
    // Built here, on the main thread, from the main context; only the address leaves it.
    if (!updaterShouldSendProfileInfo()) return feed;
    return addressWithProfile(feed, updaterCustomizeProfileInfo(baseProfileInfo()));
}

bool VornAppDelegate::updateCheckUnderWay() const {
    // Either fetcher is null until its kind of check has first been made.
    return (statusChecker_ && statusChecker_->busy()) ||
           (verboseUpdater_ && verboseUpdater_->busy());
}

void VornAppDelegate::checkForUpdates(bool interactive) {
    const std::optional<QUrl> feed = updateFeedAddress(UserDefaults::standard());
    if (!feed) {
        // Said plainly rather than a check pretended: there is nowhere to look.
        if (interactive)
            alerts().present({localizedString("Update Error!"),
                              localizedString("No update address is set. Enter the address of "
                                              "the update feed in the Updates preferences."),
                              {localizedString("OK")}});
        else
            logMessage(QStringLiteral("No update address is set: no update check is made"));
        return;
    }
    // The two kinds have a fetcher each, so a quiet check still waiting doesn't hold up the
    // user's. This also lets the quiet check's callback start the user's check. It is a reference,
    // so the fetcher made below is stored in the member.
    std::unique_ptr<FeedFetch>& fetcher = interactive ? verboseUpdater_ : statusChecker_;
    if (!fetcher) fetcher = std::make_unique<FeedFetch>();
    // A check already under way answers for this one too.
    if (fetcher->busy()) return;
    fetcher->start(updateRequestAddress(*feed), [this, interactive](Result<QByteArray> answer) {
        // A failed fetch and an answer without a readable version both end as an error in found,
        // so the code below handles them alike.
        Result<FeedVersion> found =
            answer ? newestFeedVersion(*answer) : Result<FeedVersion>(answer.error());
        if (!found) logMessage(QStringLiteral("Update check: %1").arg(found.error().toString()));
        if (interactive) {
            presentUpdateCheckResult(found);
        } else if (found) {
            statusCheckerFoundVersion(*found,
                                      compareVersions(found->version, kApplicationVersion) > 0);
        } else {
            statusCheckerFoundVersion(std::nullopt, false);
        }
    });
}

void VornAppDelegate::statusCheckerFoundVersion(const std::optional<FeedVersion>& version,
                                                bool isNewVersion) {
    if (!version) {
        logMessage(QStringLiteral("Couldn't get new version information!"));
        return;
    }
    // The feed is fetched a second time, now as the user's check, and that one shows the alert.
    if (isNewVersion) checkForUpdatesNow();
}

void VornAppDelegate::presentUpdateCheckResult(const Result<FeedVersion>& found) {
    if (!found) {
        alerts().present({localizedString("Update Error!"),
                          localizedString("An error occurred in retrieving update information. "
                                          "Please try again later."),
                          {localizedString("OK")}});
        return;
    }
    const QString running = kApplicationVersion;
    // An equal or older version in the feed counts as up to date: running 7.1, both 7.1 and 7.0 in
    // the feed end here.
    if (compareVersions(found->version, running) <= 0) {
        alerts().present({localizedString("You're up to date!"),
                          localizedObjectFormat("Vorn %@ is currently the newest version "
                                                "available.",
                                                {running}),
                          {localizedString("OK")},
                          QMessageBox::Information});
        return;
    }
    QStringList buttons{localizedString("OK")};
    if (!found->infoLink.isEmpty())
        buttons = {localizedString("More Info"), localizedString("Later")};
    // The comparison above used version, but the text shows the feed's displayVersion.
    const int answer =
        alerts().present({localizedString("A new version of Vorn is available!"),
                          localizedObjectFormat("Vorn %@ is now available (you have %@).",
                                                {found->displayVersion, running}),
                          buttons, QMessageBox::Information});
    // Answer 0 stands for the first button, which is "More Info" just when there is a link. With
    // the single "OK" button 0 must open nothing, hence the check of the link.
    if (!found->infoLink.isEmpty() && answer == 0) openInBrowser(found->infoLink);
}

} // namespace vorn::app
