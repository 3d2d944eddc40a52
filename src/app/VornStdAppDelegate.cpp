#include "app/VornStdAppDelegate.h"

#include "app/Alerts.h"
#include "app/AppDefaults.h"
#include "app/MainWindow.h"
#include "app/RunQueueControl.h"
#include "app/SaveRetries.h"
#include "app/WindowBounds.h"
#include "core/store/ObjectContext.h"
#include "core/util/LocalizedString.h"
#include "core/util/Log.h"
#include "core/util/UserDefaults.h"

#include <QAction>
#include <QCloseEvent>
#include <QDateTime>
#include <QGuiApplication>

namespace vorn::app {

namespace {

class IdleRunQueue : public RunQueueControl {
public:
    bool busy() const override { return false; }
    void clearQueue() override {}
};

// The next launch counts runs that ended after this as new; the margin covers the quit itself.
constexpr qint64 kQuitRunMarginSeconds = 10;

} // namespace

VornStdAppDelegate::VornStdAppDelegate(ApplicationParts parts, QObject* parent)
    : VornAppDelegate(std::move(parts), parent), idleQueue_(new IdleRunQueue()),
      runQueue_(idleQueue_.get()) {
    registerDefaultUserSettings(UserDefaults::standard());
}

VornStdAppDelegate::~VornStdAppDelegate() = default;

void VornStdAppDelegate::setRunQueue(RunQueueControl* queue) {
    runQueue_ = queue ? queue : idleQueue_.get();
}

RunQueueControl& VornStdAppDelegate::runQueue() const {
    return *runQueue_;
}

QWidget* VornStdAppDelegate::loadMainWindow() {
    auto* window = new MainWindow();
    restoreWindowBounds(
        *window, UserDefaults::standard().value(defaultsKey::kMainWindowBounds).toByteArray(),
        QGuiApplication::platformName());
    auto* quit = new QAction(localizedString("Quit"), window);
    quit->setShortcut(QKeySequence::Quit);
    quit->setShortcutContext(Qt::ApplicationShortcut);
    connect(quit, &QAction::triggered, window, &QWidget::close);
    window->addAction(quit);
    window->installEventFilter(this);
    window->show();
    return window;
}

bool VornStdAppDelegate::eventFilter(QObject* watched, QEvent* event) {
    if (watched == window() && event->type() == QEvent::Close &&
        applicationShouldTerminate() == TerminateReply::Cancel) {
        event->ignore();
        return true;
    }
    return VornAppDelegate::eventFilter(watched, event);
}

void VornStdAppDelegate::writeInterfaceDefaults(UserDefaults& defaults) {
    if (window()) defaults.setValue(defaultsKey::kMainWindowBounds, window()->saveGeometry());
}

VornStdAppDelegate::TerminateReply VornStdAppDelegate::applicationShouldTerminate() {
    if (runQueue().busy()) {
        alerts().present({localizedString("Can't quit while a script is active."),
                          localizedString("Please cancel the script or allow it to finish first."),
                          {localizedString("OK")}});
        return TerminateReply::Cancel;
    }
    runQueue().clearQueue();

    UserDefaults& defaults = UserDefaults::standard();
    writeLastUiRun(defaults, QDateTime::currentDateTime().addSecs(kQuitRunMarginSeconds));
    writeInterfaceDefaults(defaults);
    defaults.synchronize();

    store::ObjectContext* context = managedObjectContext();
    if (!context) return TerminateReply::Now;
    const Status saved = context->hasChanges() ? context->save() : Status();
    if (saved.ok()) return TerminateReply::Now;
    logMessage(QStringLiteral("Error while saving: %1, %2")
                   .arg(saved.error().toString(), errorUserInfoText(saved.error())));
    const int answer =
        alerts().present({QString(),
                          localizedString("Could not save changes while quitting. "
                                          "Quit anyway?") +
                              QStringLiteral("\n\n") + saved.error().description(),
                          {localizedString("Quit Anyway"), localizedString("Cancel")}});
    return answer == 0 ? TerminateReply::Now : TerminateReply::Cancel;
}

} // namespace vorn::app
