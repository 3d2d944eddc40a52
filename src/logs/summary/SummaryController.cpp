/*
 * Builds the summary page and keeps its list of notices. populateItems adds what can be told at
 * once, starts the daemon checks, whose answers come later, and queues the scripts by uuid to be
 * summed up in short slices of the event loop. Notices enter through insertNotice and leave
 * through removeItem, which keep subItems_ and the layout in step, and both refresh the overlay
 * shown for an empty list. Notices that stop applying are found again by their localized titles.
 */
#include "logs/summary/SummaryController.h"

#include "app/base/AppDefaults.h"
#include "app/base/AppShell.h"
#include "app/base/BrowserOpening.h"
#include "app/base/Links.h"
#include "app/base/ScriptsController.h"
#include "app/daemon/DaemonInstallation.h"
#include "app/daemon/VorndController.h"
#include "app/updates/UpdateFeed.h"
#include "core/model/Script.h"
#include "core/model/Settings.h"
#include "core/util/LocalizedString.h"
#include "core/util/UserDefaults.h"
#include "logs/summary/AuthorizationCheck.h"
#include "logs/summary/HelperRunningCheck.h"
#include "logs/summary/RunSummaries.h"
#include "logs/summary/SummarySubItem.h"
#include "widgets/OverlayScrollView.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QLabel>
#include <QTimer>
#include <QUrl>
#include <QVBoxLayout>

namespace vorn::logs {

namespace {

const QString kAskedAboutUpdateChecking = QStringLiteral("askedAboutUpdateChecking");
// These titles also serve as keys: adding, the check for doubles and removal all compare the
// localized text, so each has to use the same constant.
constexpr const char* kNotRunningTitle = "The Vorn Helper is not running";
constexpr const char* kOutdatedTitle = "The Vorn Helper needs to be updated";
constexpr const char* kReauthTitle = "Vorn needs to be reauthorized";
constexpr int kSpacing = 5;
// How long summing up runs may hold the event loop at a time: well below a noticeable stall.
constexpr qint64 kSummingSliceMs = 15;

// The first script, in the list's order, that has Stillpass on.
const model::Script* firstStillpassScript(const app::AppShell& shell) {
    // A script without settings is passed over, and a setting without a value reads as off.
    for (const model::Script* script : shell.scripts().arrangedObjects())
        if (script->settings() && script->settings()->value(u"useMonitorData").toBool())
            return script;
    return nullptr;
}

} // namespace

// The page is made without a parent. If the window it is put into deletes it first, the QPointers
// become null.
SummaryController::SummaryController(app::AppShell& shell, QObject* parent)
    : QObject(parent), shell_(shell),
      vornd_(std::make_unique<app::VorndController>(shell, QString())) {
    page_ = new QWidget();
    page_->setObjectName(QStringLiteral("summaryPage"));
    auto* layout = new QVBoxLayout(page_);
    mainCaption_ = new QLabel(localizedObjectFormat("Vorn Professional\nVersion %@",
                                                    {QCoreApplication::applicationVersion()}));
    mainCaption_->setObjectName(QStringLiteral("mainCaption"));
    QFont caption = mainCaption_->font();
    caption.setBold(true);
    mainCaption_->setFont(caption);
    layout->addWidget(mainCaption_);
    scrollView_ = new widgets::OverlayScrollView();
    scrollView_->setWidgetResizable(true);
    subItemsView_ = new QWidget();
    subItemsView_->setObjectName(QStringLiteral("subItemsView"));
    stack_ = new QVBoxLayout(subItemsView_);
    stack_->setContentsMargins(kSpacing, kSpacing, kSpacing, kSpacing);
    stack_->setSpacing(kSpacing);
    // The stretch stays the last entry and pushes the notices to the top. Notices are inserted at
    // an index no greater than their number, which is always before it.
    stack_->addStretch(1);
    scrollView_->setWidget(subItemsView_);
    layout->addWidget(scrollView_, 1);
    layoutItems();
}

SummaryController::~SummaryController() {
    // The notices live inside the page and hold a reference to this controller, so the page goes
    // while the controller's members still exist. If it is already gone, the pointer is null and
    // deleting it does nothing.
    delete page_.data();
}

QWidget* SummaryController::widget() {
    return page_;
}

SummarySubItem* SummaryController::addNotice(int severity, const QString& title,
                                             const QString& text) {
    return insertNotice(int(subItems_.size()), severity, title, text);
}

SummarySubItem* SummaryController::insertNotice(int position, int severity, const QString& title,
                                                const QString& text) {
    // With 2 notices, a position of 5 becomes 2 and -1 becomes 0, so the list and the layout get
    // the same valid index.
    position = std::clamp(position, 0, int(subItems_.size()));
    auto* item = new SummarySubItem(*this, severity, title, text);
    subItems_.insert(position, item);
    // The item was made without a parent widget; the layout gives it to subItemsView_, which then
    // owns it.
    stack_->insertWidget(position, item);
    layoutItems();
    return item;
}

void SummaryController::addItem(int severity, const QString& title, const QString& text) {
    addNotice(severity, title, text);
}

void SummaryController::removeItem(SummarySubItem* item) {
    // An item that has already been taken out but not yet deleted isn't in the list any more, so a
    // second request for it does nothing.
    if (!subItems_.removeOne(item)) return;
    stack_->removeWidget(item);
    // Deletion waits for the event loop, so the item is hidden to vanish at once.
    item->hide();
    // The close button that asked may still be on the stack.
    item->deleteLater();
    layoutItems();
}

void SummaryController::layoutItems() {
    // An empty list alone isn't enough for the overlay: while scripts are still queued, a notice
    // may yet come.
    scrollView_->setOverlay(subItems_.isEmpty() && !summingUpRuns()
                                ? std::optional<QString>(localizedString("Nothing new to report"))
                                : std::nullopt);
}

void SummaryController::linkClicked(const QUrl& link) {
    shell_.handleInternalURL(link);
}

void SummaryController::removeUpdateHelperWarning() {
    const QString outdated = localizedString(kOutdatedTitle);
    const QString notRunning = localizedString(kNotRunningTitle);
    for (SummarySubItem* item : subItems_)
        if (item->title() == outdated || item->title() == notRunning) {
            // removeItem changes the list being walked, so the loop has to be left right after it.
            removeItem(item);
            return;
        }
}

void SummaryController::appDidRepairAuth() {
    // Looked at on the event loop: the repair's pkexec has ended by now, nothing waits.
    QTimer::singleShot(0, this, [this] {
        // If the authorization still has to be reapplied, for instance after a repair that failed,
        // the notice stays.
        if (needsReauth()) return;
        const QString title = localizedString(kReauthTitle);
        // The loop walks a copy because removeItem takes entries out of subItems_.
        for (SummarySubItem* item : QList<SummarySubItem*>(subItems_))
            if (item->title() == title) removeItem(item);
    });
}

void SummaryController::addHelperNotice(const char* title, const QString& text) {
    // Each once, after the welcome when it is still there, as the list began.
    for (const SummarySubItem* item : std::as_const(subItems_))
        if (item->title() == localizedString(title)) return;
    // With the welcome at index 0 the notice goes to 1, and a second helper notice also goes to 1,
    // above the first. A welcome just closed but not yet deleted gives indexOf -1, hence 0, the
    // same as when it is gone.
    const int position = welcome_ ? int(subItems_.indexOf(welcome_.data())) + 1 : 0;
    insertNotice(position, SummarySubItem::kError, localizedString(title), text);
}

void SummaryController::checkHelper() {
    const QString here =
        app::makeVornLink(localizedString("here"), QStringLiteral("reinstallHelper"));
    const QString notRunningText =
        localizedString("You have settings enabled that require the use of the Helper, but it "
                        "is not running or not responding. You should reinstall it by clicking ") +
        here;
    const bool stillpass = firstStillpassScript(shell_) != nullptr;
    // Without an installed daemon there is no version to compare, and its absence matters only if
    // a script has Stillpass on.
    if (!app::vorndIsInstalled()) {
        if (stillpass) addHelperNotice(kNotRunningTitle, notRunningText);
        return;
    }
    if (stillpass)
        checkHelperRunning(
            this, [this, notRunningText] { addHelperNotice(kNotRunningTitle, notRunningText); });
    // Another version only when the daemon said which it is: silence says nothing.
    auto* once = new QObject(this);
    // The object once is the connection's context, so deleting it ends the connection and later
    // state changes of the same controller don't come back here.
    connect(vornd_.get(), &app::VorndController::stateChanged, once, [this, once, here] {
        once->deleteLater();
        if (!vornd_->state().answers || vornd_->vorndIsRightVersion()) return;
        addHelperNotice(kOutdatedTitle,
                        localizedString("The Helper currently installed belongs to an older "
                                        "version of Vorn. You should update it by clicking ") +
                            here);
    });
    // Asked for only after connecting, so the answer can't be missed.
    vornd_->refresh();
}

void SummaryController::populateItems() {
    UserDefaults& defaults = UserDefaults::standard();
    const QString version = QCoreApplication::applicationVersion();
    // A version that was never stored counts as a new one too. The stored version is only read
    // here, not updated.
    if (!defaults.hasExplicitValue(app::defaultsKey::kLastUiVersion) ||
        defaults.stringValue(app::defaultsKey::kLastUiVersion) != version) {
        // The welcome offers release notes only where there are some to open: none are set out
        // of the box, and a link that opens nothing is worse than none.
        const bool releaseNotes = app::isOpenableInBrowser(
            QUrl(defaults.stringValue(app::defaultsKey::kReleaseNotesURL).trimmed()));
        // Remembered so that helper notices arriving later can be placed right below it.
        welcome_ = addNotice(
            SummarySubItem::kInformation, localizedObjectFormat("Welcome to version %@", {version}),
            releaseNotes
                ? localizedString("Would you like to see what's new and updated in this version? ") +
                      app::makeVornLink(localizedString("(Release notes)"),
                                        QStringLiteral("releaseNotes"))
                : QString());
    }
    checkHelper();
    // Looked at once while the list is filled; appDidRepairAuth looks again after a repair and
    // takes this notice away.
    if (needsReauth())
        addNotice(SummarySubItem::kError, localizedString(kReauthTitle),
                  localizedString("At least one user has been granted authorization to run "
                                  "scripts as other users.  Due to a recent upgrade or similar "
                                  "action, this authorization needs to be reapplied. ") +
                      app::makeVornLink(localizedString("Click here to repair the authorization."),
                                        QStringLiteral("repairAuthorization")));
    if (!defaults.boolValue(kAskedAboutUpdateChecking)) {
        // Out of the box no update address is set; the notice doesn't claim checks that can't
        // happen.
        const QString text =
            app::updateFeedAddress(defaults)
                ? localizedString("By default, Vorn checks for updates when launched.  You can "
                                  "optionally include an anonymous system profile as well, "
                                  "which we'd sure appreciate as it helps a lot in guiding "
                                  "future development.  Visit the ")
                : localizedString("No update address is set, so Vorn doesn't check for new "
                                  "versions.  You can set one, and choose whether to include an "
                                  "anonymous system profile with the checks, in the ");
        addNotice(SummarySubItem::kInformation, localizedString("Checking for Updates"),
                  text + app::makeVornLink(localizedString("Updates preferences."),
                                           QStringLiteral("prefs/updates")));
        // Stored as soon as the notice is added, so it is shown once and not again at the next
        // launch, whether or not the user followed the link.
        defaults.setValue(kAskedAboutUpdateChecking, QStringLiteral("YES"));
    }
    // Without a stored date that can be read there is no period to sum up, and no script is
    // queued.
    if (const std::optional<QDateTime> since =
            app::dateFromText(defaults.stringValue(app::defaultsKey::kLastUiRun)))
        addRunSummaries(*since);
}

void SummaryController::addRunSummaries(const QDateTime& since) {
    // A script's runs are all read to be summed up: with many scripts of many runs that takes
    // seconds, so the window shows and answers while the notices come in a few at a time.
    const bool started = summingUpRuns();
    // One time serves the whole queue: a call made while scripts are still waiting sets it for
    // them as well.
    runsSince_ = since;
    for (const model::Script* script : shell_.scripts().arrangedObjects())
        unsummedScripts_.append(script->uuid());
    // The state from before the queue grew decides. If scripts were already waiting, a turn is
    // already on its way and will take the new ones too; a second timer would run two chains side
    // by side. With no scripts at all, nothing is started.
    if (!started && summingUpRuns()) QTimer::singleShot(0, this, &SummaryController::sumUpNextScripts);
}

void SummaryController::sumUpNextScripts() {
    QElapsedTimer slice;
    slice.start();
    // The time is checked between scripts, never within one. With scripts of 6 ms each, the checks
    // see 0, 6 and 12, so three are summed up and the slice ends at 18 ms. One slow script can
    // hold the loop for longer than the slice.
    while (!unsummedScripts_.isEmpty() && slice.elapsed() < kSummingSliceMs) {
        const QString uuid = unsummedScripts_.takeFirst();
        // The script is looked up afresh by its uuid because the user may have changed the list
        // between turns; a kept pointer could be dangling.
        for (const model::Script* script : shell_.scripts().arrangedObjects()) {
            if (script->uuid() != uuid) continue;
            // A script with no runs in the period has no summary and adds no notice.
            if (const std::optional<RunSummary> summary =
                    runSummary(script->name(), countRunsSince(*script, runsSince_)))
                addNotice(summary->severity, summary->title, summary->text);
            break;
        }
    }
    // A zero timer lets waiting events in before the next slice. At the end layoutItems has to run
    // even if no notice was added, since the overlay depends on the queue being empty.
    if (summingUpRuns())
        QTimer::singleShot(0, this, &SummaryController::sumUpNextScripts);
    else
        layoutItems();
}

} // namespace vorn::logs
