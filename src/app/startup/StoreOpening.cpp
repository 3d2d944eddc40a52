/*
 * Opens the store at launch, in a loop of attempts that ends with an opened store or with the user
 * quitting. Each attempt inspects the file on a worker thread, which also opens and stamps a
 * missing or current store. Back on the calling thread, the attempt makes the context, converts an
 * older store and opens the result, or turns the condition into a failure. The alerts are shown on
 * that thread too. A failure carries whether the store may be reset, which decides what the user
 * is asked before the next attempt.
 */
#include "app/startup/StoreOpening.h"

#include "app/base/Alerts.h"
#include "app/daemon/DaemonInstallation.h"
#include "app/startup/DamagedStore.h"
#include "app/startup/SaveRetries.h"
#include "app/startup/StartupProgress.h"
#include "app/startup/StoreCondition.h"
#include "app/startup/StoreMigrationRunner.h"
#include "core/model/ModelNames.h"
#include "core/store/ObjectContext.h"
#include "core/store/ObjectStore.h"
#include "core/util/LocalizedString.h"
#include "core/util/Log.h"

#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QTimer>

#include <memory>

namespace vorn::app {

namespace {

// The store's values win a conflict property by property, and what another process saved is
// read again almost at once: the engine writes run records into the same store.
constexpr double kStalenessInterval = 0.001;
// Retries come on top of the first try: up to 21 tries, with retryPause_ after each failure.
constexpr int kStampRetries = 20;
// Checking a large store takes a while: beyond this the user is told what the launch is doing.
constexpr int kCheckShownAfterMs = 300;

// The callers compare the answer of present() with 0 for going on, so in this and the other
// two-button alerts the first button must stay the one that continues and the second the one that
// quits.
Alert upgradeAlert(bool daemonInstalled) {
    QString text = localizedString(
        "Vorn needs to upgrade your scripts to the current file format.  This process is usually "
        "very quick, but may take a few minutes for certain configurations.");
    if (daemonInstalled)
        text += localizedString("\n\nAn administrator's password will be necessary to update "
                                "the old Vorn Helper during upgrading.");
    return {localizedString("Script format changed"),
            text,
            {localizedString("Upgrade"), localizedString("Quit")}};
}

Alert upgradeFailedAlert(const Error& error) {
    return {localizedString("Your scripts could not be upgraded"),
            localizedObjectFormat("Vorn could not upgrade your settings file: %@\n\nYour settings "
                                  "file has been left as the upgrade left it.",
                                  {error.description()}),
            {localizedString("Quit")}};
}

// The place of the old file comes from "keptStore" in the error's user info; without that entry
// the text names no place.
Alert refusedScriptAlert(const Error& why) {
    return {localizedString("A damaged script was left out"),
            localizedObjectFormat(
                "%@\n\nThe upgraded settings file holds your other scripts. "
                "The damaged script is still in your old settings file, kept "
                "at %@.",
                {why.description(), why.userInfo().value(QStringLiteral("keptStore")).toString()}),
            {localizedString("OK")}};
}

Alert newerStoreAlert(const QString& version) {
    return {localizedString("Your settings file is from a newer version of Vorn"),
            localizedObjectFormat("Your settings file has the format \"%@\", which this version "
                                  "of Vorn does not know. It has been left untouched; please use "
                                  "the newer version of Vorn.",
                                  {version}),
            {localizedString("Quit")}};
}

Alert damagedStoreAlert() {
    return {localizedString("Your settings file cannot be opened"),
            localizedString("The file may be damaged, or it may have been written by a version "
                            "of Vorn that this one does not know. If you reset your settings, "
                            "all of your scripts will be lost. Would you like to reset your "
                            "settings?"),
            {localizedString("Reset Settings"), localizedString("Quit")}};
}

Alert unavailableStoreAlert(const Error& error) {
    return {localizedString("Your settings file cannot be opened"),
            localizedObjectFormat("Your settings file could not be read right now, perhaps "
                                  "because another program is using it: %@",
                                  {error.description()}),
            {localizedString("Try Again"), localizedString("Quit")}};
}

Alert movedAsideAlert(const QString& newPath) {
    return {localizedString("Your old settings have been moved"),
            localizedObjectFormat("Vorn has moved your old settings file to %@. If you ask for "
                                  "help with this problem, please include that file and a "
                                  "description of what happened before it.",
                                  {newPath}),
            {localizedString("OK")},
            QMessageBox::Information};
}

Alert notMovedAlert(const Error& error) {
    return {localizedString("Your old settings could not be moved"),
            error.description(),
            {localizedString("Try Again"), localizedString("Quit")}};
}

// Offers no choice, since the opening goes on without the stamp.
Alert stampFailedAlert(const Error& error) {
    return {localizedString("Your settings file could not be saved"),
            localizedObjectFormat("Vorn could not record the format of your settings file: %@",
                                  {error.description()}),
            {localizedString("OK")}};
}

} // namespace

StoreOpening::StoreOpening(QString storePath, store::Model model, StoreMigrationChain chain,
                           AlertPresenter& alerts)
    : storePath_(std::move(storePath)), model_(std::move(model)), chain_(std::move(chain)),
      alerts_(alerts) {}

StoreOpening::Attempt StoreOpening::Attempt::quit() {
    Attempt attempt;
    attempt.outcome = Outcome::Quit;
    return attempt;
}

// The outcome is left at its default, which must be neither Opened nor Quit for open() to reach
// askAfterFailure().
StoreOpening::Attempt StoreOpening::Attempt::failed(Error error, bool mayReset) {
    Attempt attempt;
    attempt.error = std::move(error);
    attempt.mayReset = mayReset;
    return attempt;
}

// upgrade() passes an empty store to say only that the conversion succeeded; attempt() then opens
// the converted file itself.
StoreOpening::Attempt StoreOpening::Attempt::succeeded(OpenedStore opened) {
    Attempt attempt;
    attempt.outcome = Outcome::Opened;
    attempt.opened = std::move(opened);
    return attempt;
}

// Nothing is carried from one round to the next: every attempt inspects the file afresh, so it
// sees a lock that was released or a file that was moved aside.
std::optional<OpenedStore> StoreOpening::open() {
    for (;;) {
        Attempt attempt = this->attempt();
        if (attempt.outcome == Outcome::Opened) return std::move(attempt.opened);
        if (attempt.outcome == Outcome::Quit) return std::nullopt;
        logMessage(QStringLiteral("fatal core data error: %1").arg(attempt.error.toString()));
        if (!askAfterFailure(attempt)) return std::nullopt;
    }
}

StoreOpening::Prepared StoreOpening::prepare() {
    // Every page of the store is read to check it, which takes seconds for a store of many
    // runs, and the stamp is a durable commit: both on a thread of its own, the application
    // answers meanwhile. The store opened there is thread-safe; its context is made on the
    // window's thread, which it belongs to.
    std::unique_ptr<StartupProgressDialog> dialog;
    // Declared after the dialog and so destroyed before it: the handler, which holds the dialog by
    // reference, can't run once the dialog is gone.
    QTimer later;
    later.setSingleShot(true);
    QObject::connect(&later, &QTimer::timeout, [&dialog] {
        // Opened by a program without windows (a tool, a harness), there is nothing to show.
        if (!qobject_cast<QApplication*>(QCoreApplication::instance())) return;
        dialog = std::make_unique<StartupProgressDialog>(localizedString("Opening Scripts"));
        dialog->setLabelText(localizedString("Checking your scripts..."));
        dialog->show();
    });
    // The timer fires inside the event loop that runOffThread() turns. A check that ends within
    // 300 ms returns first, and no dialog flashes up.
    later.start(kCheckShownAfterMs);
    // Written by the worker and read only after runOffThread() has waited for it, so it needs no
    // lock.
    Prepared prepared;
    runOffThread([&] {
        prepared.inspection = inspectStore(storePath_);
        switch (prepared.inspection.condition) {
        case StoreCondition::Missing:
            logMessage(QStringLiteral("No existing store"));
            prepared.store = openStamped(std::nullopt);
            break;
        case StoreCondition::Current:
            // Handing over the inspection lets the store be opened on what was just checked.
            prepared.store = openStamped(prepared.inspection.file);
            break;
        // The other conditions leave prepared.store empty: an older store needs the user's consent
        // first, and the rest aren't opened at all.
        default:
            break;
        }
    });
    return prepared;
}

StoreOpening::Attempt StoreOpening::attempt() {
    Prepared prepared = prepare();
    StoreInspection& inspection = prepared.inspection;
    switch (inspection.condition) {
    case StoreCondition::Missing:
    case StoreCondition::Current:
        // The store is set for exactly these two conditions. A condition added here must also be
        // opened in prepare(), or this would read an empty optional.
        return withContext(std::move(*prepared.store));
    case StoreCondition::Older: {
        // The conversion reads and replaces the file: what was opened to look at it goes first.
        inspection.file.reset();
        Attempt upgraded = upgrade(inspection.version);
        // What comes back here is a Quit: the user declined, or the conversion failed and was
        // already reported.
        if (upgraded.outcome != Outcome::Opened) return upgraded;
        // The converted file is another: it is checked as it opens.
        return withContext(openStamped(std::nullopt));
    }
    case StoreCondition::Newer:
        logMessage(QStringLiteral("The store %1 has the format %2, newer than this build knows")
                       .arg(storePath_, inspection.version));
        alerts_.present(newerStoreAlert(inspection.version));
        return Attempt::quit();
    case StoreCondition::Damaged:
        // No error means the file was readable but names an unknown format. An error is made for
        // it, because open() logs one for each failure.
        if (!inspection.error) {
            logMessage(QStringLiteral("Unknown store version string %1").arg(inspection.version));
            return Attempt::failed(
                Error::vorn(
                    3, QStringLiteral("71C824CF-2846-4636-BAA8-131C505652EB"),
                    QStringLiteral("Unknown store version string %1").arg(inspection.version)),
                true);
        }
        return Attempt::failed(*inspection.error, true);
    case StoreCondition::Busy:
    case StoreCondition::Unreadable:
        // inspectStore() sets an error with both conditions. Neither says that the content is bad,
        // so no reset is offered.
        return Attempt::failed(*inspection.error, false);
    }
    return Attempt::quit();
}

StoreOpening::Attempt StoreOpening::upgrade(const QString& version) {
    // Asked once, so that the password announced in the alert and the steps of the runner rest on
    // the same answer.
    const bool daemonInstalled = vorndIsInstalled();
    if (alerts_.present(upgradeAlert(daemonInstalled)) != 0) return Attempt::quit();
    // The chain is copied rather than moved, so it is still there if open() comes round to another
    // upgrade.
    StoreMigrationRunner runner(chain_);
    const Status converted = runner.run(storePath_, version, daemonInstalled);
    for (const Error& refusal : runner.refusedScripts())
        alerts_.present(refusedScriptAlert(refusal));
    if (converted.ok()) return Attempt::succeeded();
    logMessage(QStringLiteral("The store %1 could not be upgraded from %2: %3")
                   .arg(storePath_, version, converted.error().toString()));
    alerts_.present(upgradeFailedAlert(converted.error()));
    // Ends the launch instead of returning a failure, which would lead to another attempt on the
    // file as the upgrade left it.
    return Attempt::quit();
}

StoreOpening::Stamped
StoreOpening::openStamped(const std::optional<store::ObjectStore::Inspection>& checked) const {
    // A file is created only when nothing was checked and none exists. A converted store also
    // comes without an inspection, but its file is there, so it opens as ReadWrite.
    const bool create = !checked && !QFileInfo::exists(storePath_);
    if (create) QDir().mkpath(QFileInfo(storePath_).path());
    Stamped opened{checked ? store::ObjectStore::open(storePath_, *checked, model_,
                                                      store::OpenMode::ReadWrite)
                           : store::ObjectStore::open(storePath_, model_,
                                                      create ? store::OpenMode::ReadWriteCreate
                                                             : store::OpenMode::ReadWrite),
                   {}};
    // The stamp is still a default value here and says nothing about the store, which is why
    // withContext() tests the store first.
    if (!opened.store) return opened;
    // Stamped before the context takes the connection the store was opened (and checked) with:
    // the stamp needs no connection of its own, which as root would check the file again.
    opened.stamp = saveRetrying(kStampRetries, retryPause_, [&]() -> Status {
        return opened.store.value()->setMetadataValue(store::kStoreVersionKey,
                                                      model::kScriptsModelName);
    });
    return opened;
}

StoreOpening::Attempt StoreOpening::withContext(Stamped stamped) {
    // The file can change between the inspection and the opening, so the error is sorted again: a
    // store found busy now leads to "Try Again", not to a reset.
    if (!stamped.store)
        return Attempt::failed(stamped.store.error(), conditionOfFailure(stamped.store.error()) ==
                                                          StoreCondition::Damaged);
    OpenedStore opened;
    opened.store = std::move(stamped.store).value();
    // A failed stamp doesn't fail the opening: the user is told, and the caller can see it in this
    // flag.
    opened.stamped = stamped.stamp.ok();
    if (!opened.stamped) {
        logMessage(QStringLiteral("The store %1 could not be stamped %2: %3")
                       .arg(storePath_, model::kScriptsModelName, stamped.stamp.error().toString()));
        alerts_.present(stampFailedAlert(stamped.stamp.error()));
    }
    auto context = store::ObjectContext::create(opened.store);
    if (!context)
        return Attempt::failed(context.error(),
                               conditionOfFailure(context.error()) == StoreCondition::Damaged);
    (*context)->setMergePolicy(store::MergePolicy::StoreTrumps);
    (*context)->setStalenessInterval(kStalenessInterval);
    opened.context = std::move(context).value();
    return Attempt::succeeded(std::move(opened));
}

// True means that open() should try again. Without mayReset the file isn't touched, and the user
// only chooses between another try and quitting.
bool StoreOpening::askAfterFailure(const Attempt& failed) {
    if (!failed.mayReset) return alerts_.present(unavailableStoreAlert(failed.error)) == 0;
    if (alerts_.present(damagedStoreAlert()) != 0) return false;
    // Reached only after the user chose the reset. The file is moved, not deleted, so the next
    // attempt finds none and creates a fresh store.
    Result<QString> moved = moveDamagedStoreAside(storePath_);
    if (!moved) {
        logMessage(moved.error().toString());
        // Trying again repeats the whole attempt, not just the move: if the store is still
        // damaged, the user is asked about the reset once more.
        return alerts_.present(notMovedAlert(moved.error())) == 0;
    }
    alerts_.present(movedAsideAlert(*moved));
    return true;
}

} // namespace vorn::app
