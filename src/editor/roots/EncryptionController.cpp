/*
 * Runs the two window-modal sheets that come before a switch of a root's encryption: the password
 * sheet when encryption is wanted and no password is stored, else a confirmation. Both open
 * without blocking, so the answer arrives later through signals while a QPointer watches the well
 * that asked. The password path goes from setPasswordAction through closePasswordSheet to
 * passwordSheetDidEnd.
 */
#include "editor/roots/EncryptionController.h"

#include "app/base/Alerts.h"
#include "app/base/AppShell.h"
#include "core/auth/Obfuscation.h"
#include "core/model/Root.h"
#include "core/model/Script.h"
#include "core/model/Settings.h"
#include "core/util/LocalizedString.h"
#include "editor/roots/RootDropView2.h"
#include "ui_PasswordPanel.h"
#include "widgets/WindowFit.h"

#include <QApplication>
#include <QDialog>
#include <QMessageBox>
#include <QPushButton>

namespace vorn::editor {

EncryptionController::EncryptionController(app::AppShell& shell, QObject* parent)
    : QObject(parent), shell_(shell), ui_(std::make_unique<Ui::PasswordPanel>()) {}

// The panel is a child of the main window, which may delete it first; the QPointer is then null
// and this delete does nothing.
EncryptionController::~EncryptionController() {
    delete panel_.data();
}

QString EncryptionController::nextRunNote(bool encrypt, bool archive) {
    if (archive)
        return encrypt ? localizedString("Files archived from now on are archived encrypted. "
                                         "Those archived before stay as they are.")
                       : localizedString("Files archived from now on are archived unencrypted, "
                                         "except those from an encrypted folder, which stay "
                                         "encrypted. Those archived before stay as they are.");
    return encrypt ? localizedString(
                         "The next run replaces every unencrypted copy in this folder with its "
                         "encrypted copy; each unencrypted copy is removed only once its encrypted "
                         "copy is safely written. Files archived from this folder are archived "
                         "encrypted.")
                   : localizedString(
                         "The next run replaces every encrypted copy in this folder with its "
                         "unencrypted copy; each encrypted copy is removed only once its "
                         "unencrypted copy is safely written. Encrypted copies the run archives "
                         "stay encrypted, and only the password reads them.");
}

namespace {

// No well, or a well without a root, counts as no archive.
bool isArchive(const RootDropView2* well) {
    const model::Root* root = well ? well->representedRoot() : nullptr;
    return root && root->toOne(u"archiveOwner");
}

} // namespace

void EncryptionController::askToSwitch(RootDropView2* well, bool encrypt) {
    if (!well) return;
    const model::Script* script = shell_.currentScript();
    const bool hasPassword =
        script && script->settings() &&
        !script->settings()->value(u"encryptionPWData").toByteArray().isEmpty();
    // Only switching on needs a password; switching off goes on to the confirmation even when none
    // is stored.
    if (encrypt && !hasPassword) {
        setPasswordAction(well);
        return;
    }
    // One confirmation at a time: a request made while a sheet is open is dropped, not queued.
    if (switchSheet_) return;
    const app::Alert alert{
        localizedString(encrypt ? "Encrypt the copies in this folder?"
                                : "Stop encrypting the copies in this folder?"),
        nextRunNote(encrypt, isArchive(well)),
        {localizedString(encrypt ? "Encrypt" : "Stop Encrypting"), localizedString("Cancel")},
        QMessageBox::Information};
    // From here on the box deletes itself when closed, through WA_DeleteOnClose, so the smart
    // pointer has to let go of it.
    QMessageBox* box = app::makeAlertBox(alert, shell_.window()).release();
    box->setObjectName(QStringLiteral("encryptionSwitchSheet"));
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->setWindowModality(Qt::WindowModal);
    switchSheet_ = box;
    QPointer<QWidget> waiting(well);
    connect(box, &QMessageBox::buttonClicked, this, [waiting, encrypt](QAbstractButton* button) {
        // Index 0 stands for the first caption, Encrypt or Stop Encrypting; Cancel leaves the root
        // as it is.
        if (!waiting || button->property("alertIndex").toInt() != 0) return;
        static_cast<RootDropView2*>(waiting.data())->setRootEncrypted(encrypt);
    });
    // Answered, the sheet is gone for the next question though it is deleted later.
    connect(box, &QDialog::finished, this, [this] { switchSheet_.clear(); });
    box->open();
}

void EncryptionController::setPasswordAction(RootDropView2* waiting) {
    // Built at the first use and kept, so the signals are connected once per panel however often
    // the sheet opens.
    if (!panel_) {
        panel_ = new QDialog(shell_.window());
        ui_->setupUi(panel_);
        panel_->setWindowModality(Qt::WindowModal);
        connect(ui_->buttons, &QDialogButtonBox::accepted, this,
                [this] { closePasswordSheet(true); });
        connect(ui_->buttons, &QDialogButtonBox::rejected, this,
                [this] { closePasswordSheet(false); });
        connect(panel_, &QDialog::finished, this, &EncryptionController::passwordSheetDidEnd);
    }
    // Set at every opening, to null as well, so a well from an earlier request can't be switched
    // by this answer.
    waiting_ = waiting;
    QString stored;
    if (const model::Script* script = shell_.currentScript(); script && script->settings()) {
        const QVariant data = script->settings()->value(u"encryptionPWData");
        if (!data.isNull())
            stored = auth::deobfuscateString(data.toByteArray()).value_or(QString());
    }
    // Filled again each time, which drops whatever was typed into a sheet that was cancelled. A
    // password that can't be read back leaves both fields empty.
    ui_->passwordText->setText(stored);
    ui_->passwordConfirm->setText(stored);
    ui_->mismatchWarning->hide();
    ui_->nextRunNote->setText(nextRunNote(true, isArchive(waiting)));
    // Without a waiting well no folder is about to switch, so there is nothing to tell.
    ui_->nextRunNote->setVisible(waiting != nullptr);
    panel_->open();
}

// The fields are checked for OK only; Cancel closes whatever they hold. The comparison comes
// first: "abc" against an empty field is a mismatch, two empty fields are a missing password.
void EncryptionController::closePasswordSheet(bool ok) {
    if (!panel_) return;
    if (ok) {
        const QString password = ui_->passwordText->text();
        const char* problem = nullptr;
        if (password != ui_->passwordConfirm->text())
            problem = "The passwords don't match.";
        else if (password.isEmpty())
            problem = "Enter a password: copies encrypted without one could be read by anyone.";
        if (problem) {
            QApplication::beep();
            ui_->mismatchWarning->setText(localizedString(problem));
            ui_->mismatchWarning->show();
            widgets::growToFitContents(*panel_);
            return;
        }
    }
    // done() emits finished, which brings the result to passwordSheetDidEnd.
    panel_->done(ok ? QDialog::Accepted : QDialog::Rejected);
}

void EncryptionController::passwordSheetDidEnd(int result) {
    auto* waiting = static_cast<RootDropView2*>(waiting_.data());
    // Cleared before the result is looked at, so a cancelled sheet leaves no well waiting.
    waiting_ = nullptr;
    if (result != QDialog::Accepted) return;
    model::Script* script = shell_.currentScript();
    // With nowhere to store the password, the well isn't switched either.
    if (!script || !script->settings()) return;
    // Stored before the well switches, so the password is already in the settings when the root
    // turns encrypted.
    script->settings()->setValue(u"encryptionPWData",
                                 auth::obfuscateString(ui_->passwordText->text()));
    if (waiting) waiting->setRootEncrypted(true);
}

} // namespace vorn::editor
