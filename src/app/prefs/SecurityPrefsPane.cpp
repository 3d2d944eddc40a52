/*
 * Shows two permissions as check boxes and changes them only through a separate engine process run
 * as administrator. A click goes to change, which locks both boxes, starts the engine and returns;
 * the callback then rereads the auth file, shows any refusal and unlocks the boxes. What the boxes
 * show after a change comes from the file and not from the click, after success and failure alike.
 */
#include "app/prefs/SecurityPrefsPane.h"

#include "ui_SecurityPrefsPane.h"

#include "app/base/LoginName.h"
#include "app/runs/PrivilegedEngineRun.h"
#include "core/auth/AuthFile.h"
#include "core/util/LocalizedString.h"
#include "core/util/Log.h"
#include "core/util/Paths.h"
#include "widgets/WindowFit.h"

namespace vorn::app {

namespace {
QString flag(bool on) {
    return on ? QStringLiteral("1") : QStringLiteral("0");
}
} // namespace

SecurityPrefsPane::SecurityPrefsPane(QWidget* parent)
    : QWidget(parent), ui_(std::make_unique<Ui::SecurityPrefsPane>()), loginName_(loginName()) {
    ui_->setupUi(this);
    ui_->thisUserAuthButton->setText(
        localizedObjectFormat("Allow %@ to run scripts as any user", {loginName_}));
    // clicked is emitted for the user's clicks but not for setChecked, so readAuthFile can set the
    // boxes without starting a change.
    connect(ui_->thisUserAuthButton, &QCheckBox::clicked, this, [this](bool on) {
        change({QStringLiteral("--setUserHasAuth"), loginName_, flag(on)});
    });
    connect(ui_->allUsersAuthButton, &QCheckBox::clicked, this, [this](bool on) {
        change({QStringLiteral("--setAllUsersHaveAuth"), flag(on)});
    });
    readAuthFile();
}

SecurityPrefsPane::~SecurityPrefsPane() = default;

void SecurityPrefsPane::readAuthFile() {
    // An empty login name leaves this box off without asking the auth file.
    ui_->thisUserAuthButton->setChecked(!loginName_.isEmpty() && auth::userHasAuth(loginName_));
    ui_->allUsersAuthButton->setChecked(auth::allUsersHaveAuth());
}

void SecurityPrefsPane::change(const QStringList& engineArguments) {
    changing_ = true;
    ui_->thisUserAuthButton->setEnabled(false);
    ui_->allUsersAuthButton->setEnabled(false);
    ui_->refusal->hide();
    const QString engine = paths::engineExecutable();
    runAsAdministratorAsync(
        engine, engineArguments, this, [this, engine, engineArguments](Result<int> ran) {
            // Status 0 leaves this empty, and an empty text shows no message below.
            QString refusal;
            if (!ran.ok()) {
                logMessage(QStringLiteral("%1 didn't run: %2")
                               .arg(engineArguments.constFirst(), ran.error().toString()));
                refusal = administratorRefusalText(ran.error(), engine, engineArguments);
            } else if (*ran != 0) {
                logMessage(QStringLiteral("%1 exited with status %2")
                               .arg(engineArguments.constFirst())
                               .arg(*ran));
                refusal = localizedObjectFormat("The engine couldn't change the file (status %@).",
                                                {QString::number(*ran)});
            }
            changing_ = false;
            // The click has already flipped its box, so after a refusal this puts it back to what
            // the file holds.
            readAuthFile();
            if (!refusal.isEmpty()) {
                ui_->refusal->setText(
                    localizedObjectFormat("The change wasn't made: %@", {refusal}));
                ui_->refusal->show();
                widgets::growToFitContents(*window());
            }
            ui_->thisUserAuthButton->setEnabled(true);
            ui_->allUsersAuthButton->setEnabled(true);
            // Sent last, when isChanging is already false and both boxes can be clicked again.
            emit changeFinished();
        });
}

} // namespace vorn::app
