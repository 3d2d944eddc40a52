#pragma once

#include "app/base/AppShell.h"
#include "app/startup/ApplicationParts.h"
#include "app/updates/UpdateFeed.h"
#include "app/updates/UsageProfile.h"
#include "core/store/ChangeSet.h"
#include "core/store/Model.h"
#include "core/util/Result.h"

#include <QObject>
#include <QPointer>
#include <QString>
#include <QTimer>
#include <QUrl>
#include <QWidget>

#include <chrono>
#include <memory>

namespace vorn::store {
class ManagedObject;
class ObjectContext;
class ObjectStore;
} // namespace vorn::store

namespace vorn::model {
class RunScript;
class Script;
} // namespace vorn::model

namespace vorn::app {

class AlertPresenter;
class FeedFetch;
class PrefsController;
class ScriptChangeFollower;
class Vorn7PitchWindowController;
class VorndController;

// The application's life: it opens (converting or resetting when needed) the user's script
// store, keeps the single preferences object, saves every 5 s and on demand, and tells the
// daemon where the application and the store are. Every other part of the application reaches
// the shell through the one delegate (shared()).
class VornAppDelegate : public QObject, public AppShell {
    Q_OBJECT
public:
    explicit VornAppDelegate(ApplicationParts parts, QObject* parent = nullptr);
    ~VornAppDelegate() override;

    // The application's delegate, while there is one.
    static VornAppDelegate* shared();

    // Opens the store, makes the preferences object and a first script when there is none, and
    // loads the main window. False when the application is to quit instead.
    virtual bool applicationWillFinishLaunching();
    // Tells the daemon where the application is and follows the saves of the store.
    virtual void applicationDidFinishLaunching();

    // The user's script store file.
    virtual QString storePath() const = 0;
    // True while the store is being opened or converted.
    bool storeUpdateInProgress() const { return storeUpdateInProgress_; }
    const store::Model& managedObjectModel() const { return model_; }
    // The one main context; nullptr until the store is open.
    store::ObjectContext* managedObjectContext() const override { return context_.get(); }

    // The single preferences object of the store, made when missing; nullptr before the store
    // is open.
    store::ManagedObject* userPreferences() override;
    // A new run script with its settings and two roots, the first its master root, saved.
    model::RunScript* newRunScript();
    // The script selected in the main window; none here.
    model::Script* currentScript() const override { return nullptr; }

    // Saves the main context when it has changes, retrying a failing save after a pause, and
    // then asks the daemon to read the store again (also when the save failed).
    Status saveWithNumRetries(int retries);
    // The explicit save of the commands (20 retries) and the quiet one of the timer (none).
    Status saveAction() override { return saveWithNumRetries(20); }
    Status silentSaveAction() { return saveWithNumRetries(0); }

    // --- Links of the application's own scheme ("vornpro://...") ---
    // A link of the application's own (a notice's, a help text's): opens a pane of the
    // preferences or a help page, reinstalls the daemon, checks for updates, shows the release
    // notes or repairs the authorization to run scripts as root. Links of another scheme or of
    // an unknown command do nothing. The application's links that are opened through
    // QDesktopServices come here directly, without leaving the process.
    Q_INVOKABLE void handleInternalURL(const QUrl& url) override;
    // A link from outside (a second start of the program, the desktop's handler of the scheme):
    // any web page can make one, so only preference panes and help pages open; any other
    // command is logged and ignored.
    void handleURLFromOutside(const QUrl& url);

    // The preferences window and the daemon's controller, made when first asked for.
    PrefsController& prefs();
    VorndController& vorndController();
    // What the program was asked to open from outside: a file opens in the decryption tool, a
    // link as handleURLFromOutside says.
    void openURL(const QUrl& url);
    // Brings the main window to the front (a second start of the program asks for this).
    virtual void activate();
    QWidget* window() const override { return window_; }

    // How the alerts of the shell are put to the user (message boxes unless set).
    void setAlertPresenter(AlertPresenter* presenter);
    AlertPresenter& alerts() const override;
    void setSaveRetryPause(std::chrono::milliseconds pause) { retryPause_ = pause; }

    // --- Update checks, against the feed of the "SUFeedURL" default; none while it is unset ---
    // At launch: a quiet check when the preferences' "checkForUpdates" allows it.
    void startupUpdateCheck();
    // The user's own check (menu, the "updater" link): its result is put to the user.
    void checkForUpdatesNow();
    // The preferences' "sendSystemProfile"; NO, and logged, without preferences.
    bool updaterShouldSendProfileInfo();
    // The profile with the application's name and the shape of every script of the store.
    QList<ProfileEntry> updaterCustomizeProfileInfo(QList<ProfileEntry> entries);
    // The quiet check's answer: no version (the feed couldn't be read), or the feed's newest
    // and whether it is newer than this one. Here a new version starts the user's own check.
    virtual void statusCheckerFoundVersion(const std::optional<FeedVersion>& version,
                                           bool isNewVersion);
    // Where both checks send and whether one of them waits for an answer.
    QUrl updateRequestAddress(const QUrl& feed);
    bool updateCheckUnderWay() const;

    // The next-version notice shown at launch; nullptr before.
    Vorn7PitchWindowController* nextVersionNotice() const { return nextVersionNotice_.get(); }

signals:
    // The preferences object was looked up or made.
    void userPreferencesChanged();
    // The authorization to run scripts as root was applied again; notices asking for that repair
    // can go.
    void repairedAuthorization();

protected:
    // Makes the main window; none in this class.
    virtual QWidget* loadMainWindow() { return nullptr; }
    // The daemon was installed: the notice asking for it goes. No notices in this class.
    virtual void removeUpdateHelperWarning() {}
    void setWindow(QWidget* window) { window_ = window; }
    const ApplicationParts& applicationParts() const { return parts_; }
    std::chrono::milliseconds saveRetryPause() const { return retryPause_; }

private:
    void managedObjectContextDidSave(const store::ChangeSet& changes);
    void checkForUpdates(bool interactive);
    void presentUpdateCheckResult(const Result<FeedVersion>& found);
    void repairAuthorization();

    ApplicationParts parts_;
    store::Model model_;
    std::shared_ptr<store::ObjectStore> store_;
    std::unique_ptr<store::ObjectContext> context_;
    std::unique_ptr<ScriptChangeFollower> changeFollower_;
    bool storeUpdateInProgress_ = false;
    store::ManagedObject* userPreferences_ = nullptr;
    QTimer periodicSaveTimer_;
    QPointer<QWidget> window_;
    std::unique_ptr<AlertPresenter> messageBoxes_;
    AlertPresenter* alerts_ = nullptr;
    std::chrono::milliseconds retryPause_{250};
    // The quiet and the user's update checks, made when first used.
    std::unique_ptr<FeedFetch> statusChecker_;
    std::unique_ptr<FeedFetch> verboseUpdater_;
    std::unique_ptr<Vorn7PitchWindowController> nextVersionNotice_;
    std::unique_ptr<VorndController> vorndController_;
    std::unique_ptr<PrefsController> prefs_;
};

} // namespace vorn::app
