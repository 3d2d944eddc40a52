#include "app/startup/ApplicationMain.h"

#include "app/base/ApplicationIdentity.h"
#include "app/roots/FileTypeIconTheme.h"
#include "app/startup/CommandLine.h"
#include "app/startup/CrashReports.h"
#include "app/startup/SingleInstance.h"
#include "app/startup/VornProAppDelegate.h"
#include "core/ipc/IpcError.h"
#include "core/util/Log.h"
#include "core/util/UserDefaults.h"

#include <QApplication>

#include <optional>

namespace vorn::app {

int applicationMain(int argc, char** argv, ApplicationParts parts) {
    // Help, the version and a missing display are answered before anything is made.
    if (const std::optional<int> answered = answerCommandLine(argc, argv)) return *answered;
    std::optional<DisplayFailureGuard> displayGuard(std::in_place);
    QApplication app(argc, argv);
    displayGuard.reset();
    ensureFileTypeIcons();
    QApplication::setApplicationName(kApplicationName);
    QApplication::setApplicationVersion(kApplicationVersion);
    QApplication::setOrganizationName(QStringLiteral("Vorn"));
    QGuiApplication::setDesktopFileName(kDesktopFileName);
    UserDefaults::setStandardProgram(kApplicationName);
    const QStringList arguments = QApplication::arguments().mid(1);

    auto instance = SingleInstance::claim();
    if (!instance) {
        if (ipc::isIpcError(instance.error(), ipc::kNameTaken)) {
            const Status handed = SingleInstance::handOver(arguments);
            if (handed.ok()) return 0;
            logMessage(QStringLiteral("The running Vorn Pro didn't answer: %1")
                           .arg(handed.error().toString()));
            return 1;
        }
        // Without a session bus there is no telling whether another instance runs.
        logMessage(instance.error().toString());
    }

    installCrashHandler(crashReportsFolder());
    VornProAppDelegate delegate(std::move(parts));
    // The alerts and the progress of launching come and go before the main window exists: none
    // of them may end the application as its last window.
    QApplication::setQuitOnLastWindowClosed(false);
    if (!delegate.applicationWillFinishLaunching()) return 0;
    delegate.applicationDidFinishLaunching();
    QApplication::setQuitOnLastWindowClosed(true);
    if (instance) {
        SingleInstance* running = instance->get();
        QObject::connect(running, &SingleInstance::activationRequested, &delegate,
                         &VornAppDelegate::activate);
        QObject::connect(running, &SingleInstance::urlReceived, &delegate, [&](const QUrl& url) {
            delegate.activate();
            delegate.openURL(url);
        });
    }
    if (const std::optional<QUrl> url = SingleInstance::urlArgument(arguments))
        delegate.openURL(*url);
    return QApplication::exec();
}

} // namespace vorn::app
