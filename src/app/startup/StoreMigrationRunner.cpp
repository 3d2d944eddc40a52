#include "app/startup/StoreMigrationRunner.h"

#include "app/runs/PrivilegedEngineRun.h"
#include "app/startup/StartupProgress.h"
#include "core/util/LocalizedString.h"
#include "core/util/Log.h"

#include <QCoreApplication>
#include <QProgressDialog>

namespace vorn::app {

namespace {

// Hands the chain's stages from its thread to the dialog on the main thread, and keeps the
// scripts it left out (read once the chain's thread has ended).
class DialogProgress : public MigrationProgress {
public:
    DialogProgress(QProgressDialog* dialog, QList<Error>& refused)
        : dialog_(dialog), refused_(refused) {}
    void scriptRefused(const Error& why) override { refused_.append(why); }
    void stageBegan(int stage, int stageCount, const QString& title) override {
        QMetaObject::invokeMethod(
            dialog_,
            [dialog = dialog_, stage, stageCount, title] {
                // A modal dialog handles events inside setValue(): the title goes first.
                dialog->setLabelText(title);
                dialog->setRange(0, stageCount);
                dialog->setValue(stage);
            },
            Qt::QueuedConnection);
    }

private:
    // Outlive the chain: the runner waits for the chain's thread before they go.
    QProgressDialog* dialog_;
    QList<Error>& refused_;
};

// Runs an engine maintenance option and waits for its exit; true when it ran as root (the
// administrator agreed), whatever its exit status, which is logged when it isn't 0.
bool runDaemonStep(const QString& option) {
    Result<int> ran = runEngineAsRootAwaitingExit({option});
    if (!ran) {
        logMessage(QStringLiteral("%1 didn't run: %2").arg(option, ran.error().toString()));
        return false;
    }
    if (*ran != 0) logMessage(QStringLiteral("%1 exited with status %2").arg(option).arg(*ran));
    return true;
}

} // namespace

StoreMigrationRunner::StoreMigrationRunner(StoreMigrationChain chain) : chain_(std::move(chain)) {}

Status StoreMigrationRunner::run(const QString& storePath, const QString& storeVersion,
                                 bool daemonInstalled) {
    StartupProgressDialog dialog(localizedString("Upgrading Scripts"));
    dialog.show();

    // Granted once, the administrator's consent also covers the installation after.
    bool consented = false;
    if (daemonInstalled) {
        dialog.setLabelText(localizedString("Removing the old Vorn Helper..."));
        consented = runDaemonStep(kRemoveDaemonOption);
    }

    Status converted = Error::vorn(1, QStringLiteral("316B6225-3A13-49FD-A9AC-CBB8E92CC9BF"),
                                   QStringLiteral("No conversion is known for stores of the "
                                                  "format %1")
                                       .arg(storeVersion));
    if (chain_) {
        dialog.setLabelText(localizedString("Upgrading your scripts..."));
        refused_.clear();
        DialogProgress progress(&dialog, refused_);
        runOffThread([&] {
            try {
                converted = chain_(storePath, storeVersion, progress);
            } catch (const std::exception& e) {
                converted = Error::vorn(2, QStringLiteral("63891EE2-9E87-45A7-B6F7-6900E6DB5985"),
                                        QStringLiteral("The conversion failed: %1")
                                            .arg(QString::fromLocal8Bit(e.what())));
            }
        });
        // Stage changes still queued for the dialog are shown before it goes.
        QCoreApplication::sendPostedEvents();
    }

    if (consented && converted.ok()) {
        dialog.setRange(0, 0);
        dialog.setLabelText(localizedString("Installing the Vorn Helper..."));
        runDaemonStep(kInstallDaemonOption);
    }
    return converted;
}

} // namespace vorn::app
