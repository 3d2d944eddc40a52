/*
 * Runs the application's life around one store. Launching opens the store through StoreOpening,
 * and the context it returns becomes the one that preferences, scripts and saves work on; until
 * then most methods return early with nothing. Launching has two steps, and the second connects to
 * the context made by the first. Saves from the timer and from commands meet in
 * saveWithNumRetries, which also asks the daemon to read the store again. Deleted roots are
 * reported to the daemon from the context's didSave signal.
 */
#include "app/startup/VornAppDelegate.h"

#include "app/base/Alerts.h"
#include "app/base/AppDefaults.h"
#include "app/base/ApplicationIdentity.h"
#include "app/daemon/DaemonMessages.h"
#include "app/daemon/VorndController.h"
#include "app/decryption/EncryptedFileDocument.h"
#include "app/prefs/PrefsController.h"
#include "app/startup/AppModelClasses.h"
#include "app/startup/CrashReports.h"
#include "app/startup/DamagedScripts.h"
#include "app/startup/SaveRetries.h"
#include "app/startup/ScriptChangeFollower.h"
#include "app/startup/StoreOpening.h"
#include "app/updates/FeedFetch.h"
#include "app/updates/Vorn7PitchWindowController.h"
#include "core/model/Root.h"
#include "core/model/RunScript.h"
#include "core/model/ScriptsModel.h"
#include "core/model/Settings.h"
#include "core/store/ObjectContext.h"
#include "core/util/Log.h"
#include "core/util/Paths.h"
#include "core/util/UserDefaults.h"

#include <QDateTime>
#include <QDesktopServices>

#include <unistd.h>

namespace vorn::app {

namespace {
// Set by the constructor and cleared by the destructor; holds no ownership.
VornAppDelegate* gShared = nullptr;
constexpr int kPeriodicSaveMs = 5000;
} // namespace

VornAppDelegate::VornAppDelegate(ApplicationParts parts, QObject* parent)
    : QObject(parent), parts_(std::move(parts)), messageBoxes_(new MessageBoxAlerts()),
      alerts_(messageBoxes_.get()) {
    gShared = this;
    // The application's own links open here, never through the desktop and back.
    QDesktopServices::setUrlHandler(kInternalURLScheme, this, "handleInternalURL");
    // A tick before the store is open finds no changes and does nothing.
    periodicSaveTimer_.setInterval(kPeriodicSaveMs);
    // The status is dropped: changes that a failed save leaves in the context are tried again at a
    // later tick, as long as the context still reports them.
    connect(&periodicSaveTimer_, &QTimer::timeout, this, [this] { (void)silentSaveAction(); });
    periodicSaveTimer_.start();
}

VornAppDelegate::~VornAppDelegate() {
    QDesktopServices::unsetUrlHandler(kInternalURLScheme);
    // A delegate constructed later has already put itself here, and destroying the older one must
    // not clear that.
    if (gShared == this) gShared = nullptr;
    // The preferences' panes ask the daemon's controller; they go first.
    prefs_.reset();
    vorndController_.reset();
    // window_ is a QPointer, so a window destroyed earlier reads as null here and the delete does
    // nothing.
    delete window_.data();
}

VornAppDelegate* VornAppDelegate::shared() {
    return gShared;
}

void VornAppDelegate::setAlertPresenter(AlertPresenter* presenter) {
    // Null goes back to the message boxes, so alerts_ always points to a presenter. A presenter
    // passed in stays the caller's and must outlive its use here.
    alerts_ = presenter ? presenter : messageBoxes_.get();
}

AlertPresenter& VornAppDelegate::alerts() const {
    return *alerts_;
}

bool VornAppDelegate::applicationWillFinishLaunching() {
    storeUpdateInProgress_ = true;
    // The model gets its classes before it is handed to StoreOpening, so the store is opened with
    // the finished model.
    model_ = model::scriptsModelWithClasses();
    setApplicationModelClasses(model_);
    if (parts_.setEntityClasses) parts_.setEntityClasses(model_);
    StoreOpening opening(storePath(), model_, parts_.migrationChain, alerts());
    opening.setRetryPause(retryPause_);
    std::optional<OpenedStore> opened = opening.open();
    storeUpdateInProgress_ = false;
    if (!opened) return false;
    store_ = std::move(opened->store);
    context_ = std::move(opened->context);
    // The follower keeps working on *context_, so it is made after the context. It is also
    // declared after it in the class, which makes it go first when the members are destroyed.
    changeFollower_ = std::make_unique<ScriptChangeFollower>(
        *context_, [this] { return storeUpdateInProgress_; });
    if (opened->stamped) daemonMessages::registerStoreLocation(storePath());

    // Called for its effect: the preferences object is looked up or made now, before the main
    // window is loaded.
    userPreferences();
    auto scripts = context_->fetch(QStringLiteral("Script"));
    // The list was fetched before this script is made, so the damage report below covers just the
    // scripts that were already stored.
    if (!scripts || scripts->isEmpty()) newRunScript();
    if (scripts) reportDamagedScripts(*scripts, alerts());

    setWindow(loadMainWindow());
    offerCrashReports(alerts());
    return true;
}

void VornAppDelegate::applicationDidFinishLaunching() {
    daemonMessages::registerAppLocation(paths::applicationExecutable());
    connect(context_.get(), &store::ObjectContext::didSave, this,
            &VornAppDelegate::managedObjectContextDidSave);
    if (!context_) return;
    nextVersionNotice_ = std::make_unique<Vorn7PitchWindowController>(context_->store());
    nextVersionNotice_->showWindowIfAppropriate();
}

store::ManagedObject* VornAppDelegate::userPreferences() {
    if (!context_) return nullptr;
    if (userPreferences_) return userPreferences_;
    // Made while being looked up, the object must not be looked up (and made) a second time.
    static bool lookingUp = false;
    if (lookingUp) return nullptr;
    lookingUp = true;
    const QString entity = QStringLiteral("UserPreferences");
    auto found = context_->fetch(entity);
    // If the store holds several such objects, the first one fetched is used and the others are
    // left as they are.
    userPreferences_ = found && !found->isEmpty() ? found->constFirst() : context_->insert(entity);
    lookingUp = false;
    // Emitted after the pointer is cached and the guard is lifted, so a slot that calls
    // userPreferences() gets the object at once. Later calls return early and don't emit again.
    emit userPreferencesChanged();
    return userPreferences_;
}

model::RunScript* VornAppDelegate::newRunScript() {
    if (!context_) return nullptr;
    // Counted before the insert, so the new script can't count itself: with three scripts stored
    // it gets order 3, after 0, 1 and 2. A failed count gives order 0.
    Result<int> count = context_->count(store::FetchRequest{QStringLiteral("Script")});
    auto* script = context_->insertAs<model::RunScript>(QStringLiteral("RunScript"));
    script->setValue(u"order", double(count ? *count : 0));
    store::ManagedObject* settings = context_->insert(QStringLiteral("Settings"));
    settings->setValue(u"runAsUser", qint64(::geteuid()));
    script->setToOne(u"settings", settings);
    QList<store::ManagedObject*> roots;
    for (int order = 0; order < 2; ++order) {
        store::ManagedObject* root = context_->insert(QStringLiteral("Root"));
        root->setValue(u"order", double(order));
        roots << root;
    }
    script->setToMany(u"roots", roots);
    // The loop has just added two roots, so there is a first one, the root with order 0.
    script->setToOne(u"masterRoot", roots.constFirst());
    (void)saveWithNumRetries(0);
    return script;
}

Status VornAppDelegate::saveWithNumRetries(int retries) {
    // Without a context or changes this counts as success, and the daemon isn't told anything.
    // That keeps the idle timer ticks quiet.
    if (!context_ || !context_->hasChanges()) return {};
    writeLastUiRun(UserDefaults::standard(), QDateTime::currentDateTime());
    const Status saved = saveRetrying(retries, retryPause_, [this] { return context_->save(); });
    daemonMessages::refreshStoreAtPath(storePath());
    return saved;
}

void VornAppDelegate::openURL(const QUrl& url) {
    if (url.isLocalFile()) {
        EncryptedFileDocument::open(url.toLocalFile());
        return;
    }
    // Links that arrive this way take the restricted path, not handleInternalURL directly.
    handleURLFromOutside(url);
}

void VornAppDelegate::activate() {
    if (!window_) return;
    // show() alone would leave a minimized window minimized.
    if (window_->isMinimized()) window_->showNormal();
    window_->show();
    window_->raise();
    window_->activateWindow();
}

void VornAppDelegate::managedObjectContextDidSave(const store::ChangeSet& changes) {
    for (store::ManagedObject* object : changes.deleted) {
        const auto* root = dynamic_cast<const model::Root*>(object);
        // The change set lists deleted objects of all kinds; just the roots matter to the daemon.
        if (!root) continue;
        QStringList uuids;
        // The leaves are read from a root that is already deleted, so this has to happen while the
        // signal is being handled, not later.
        for (const model::Root* leaf : root->leafRoots())
            uuids << leaf->uuid();
        daemonMessages::stopMonitoringRoots(uuids);
    }
}

} // namespace vorn::app
