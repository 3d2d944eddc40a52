#include "editor/roots/EncryptionController.h"

#include "app/base/AppShell.h"
#include "core/auth/Obfuscation.h"
#include "core/model/Script.h"
#include "core/model/Settings.h"
#include "core/util/LocalizedString.h"
#include "editor/roots/RootDropView2.h"
#include "ui_PasswordPanel.h"

#include <QApplication>
#include <QDialog>
#include <QPushButton>

namespace vorn::editor {

EncryptionController::EncryptionController(app::AppShell& shell, QObject* parent)
    : QObject(parent), shell_(shell), ui_(std::make_unique<Ui::PasswordPanel>()) {}

EncryptionController::~EncryptionController() {
    delete panel_.data();
}

void EncryptionController::setPasswordAction(RootDropView2* waiting) {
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
    waiting_ = waiting;
    QString stored;
    if (const model::Script* script = shell_.currentScript(); script && script->settings()) {
        const QVariant data = script->settings()->value(u"encryptionPWData");
        if (!data.isNull())
            stored = auth::deobfuscateString(data.toByteArray()).value_or(QString());
    }
    ui_->passwordText->setText(stored);
    ui_->passwordConfirm->setText(stored);
    ui_->mismatchWarning->hide();
    panel_->open();
}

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
            return;
        }
    }
    panel_->done(ok ? QDialog::Accepted : QDialog::Rejected);
}

void EncryptionController::passwordSheetDidEnd(int result) {
    auto* waiting = static_cast<RootDropView2*>(waiting_.data());
    waiting_ = nullptr;
    if (result != QDialog::Accepted) return;
    model::Script* script = shell_.currentScript();
    if (!script || !script->settings()) return;
    script->settings()->setValue(u"encryptionPWData",
                                 auth::obfuscateString(ui_->passwordText->text()));
    if (waiting) waiting->toggleEncryption();
}

} // namespace vorn::editor
