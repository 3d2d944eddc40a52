/*
 * Edits the settings of a mail action in a window-modal sheet. showAction fills the fields from an
 * action and writeAction copies them back; the sheet holds no action itself, so its owner has to
 * call both, the second once the sheet was accepted. OK goes through accept, which keeps the sheet
 * open until the required fields are filled.
 */
#include "editor/actions/MailActionSheet.h"

#include "app/base/Alerts.h"
#include "core/store/ManagedObject.h"
#include "core/util/LocalizedString.h"
#include "ui_MailActionSheet.h"

namespace vorn::editor {

MailActionSheet::MailActionSheet(app::AlertPresenter& alerts, QWidget* parent)
    : QDialog(parent), ui_(std::make_unique<Ui::MailActionSheet>()), alerts_(alerts) {
    ui_->setupUi(this);
    setWindowModality(Qt::WindowModal);
    connect(ui_->emailUseAuth, &QCheckBox::toggled, this, &MailActionSheet::changeUseSMTPAuth);
    connect(ui_->buttons, &QDialogButtonBox::accepted, this, &MailActionSheet::accept);
    connect(ui_->buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
}

MailActionSheet::~MailActionSheet() = default;

void MailActionSheet::showAction(const store::ManagedObject& action) {
    ui_->emailFrom->setText(action.value(u"from").toString());
    ui_->emailTo->setText(action.value(u"to").toString());
    ui_->emailServer->setText(action.value(u"smtpServer").toString());
    // Any nonzero authType ticks the box, and writeAction stores a ticked box as 1.
    ui_->emailUseAuth->setChecked(action.value(u"authType").toInt() != 0);
    ui_->emailProblemsOnly->setChecked(action.value(u"onlyEmailOnProblems").toBool());
    ui_->emailUsername->setText(action.value(u"authUsername").toString());
    ui_->emailPassword->setText(action.value(u"authPassword").toString());
    // Called directly because toggled is emitted only on a change: if the box already had this
    // state, the credential fields would not be updated.
    changeUseSMTPAuth();
}

// Checks nothing itself; the required fields are tested only in accept. The credentials are
// written even with the login off, so they are there when it is switched on again.
void MailActionSheet::writeAction(store::ManagedObject& action) const {
    action.setValue(u"from", ui_->emailFrom->text());
    action.setValue(u"to", ui_->emailTo->text());
    action.setValue(u"smtpServer", ui_->emailServer->text());
    action.setValue(u"authUsername", ui_->emailUsername->text());
    action.setValue(u"authPassword", ui_->emailPassword->text());
    action.setValue(u"onlyEmailOnProblems", ui_->emailProblemsOnly->isChecked());
    action.setValue(u"authType", ui_->emailUseAuth->isChecked() ? 1 : 0);
}

void MailActionSheet::changeUseSMTPAuth() {
    // The typed credentials stay when the login is switched off.
    const bool useAuth = ui_->emailUseAuth->isChecked();
    ui_->emailUsername->setEnabled(useAuth);
    ui_->emailPassword->setEnabled(useAuth);
}

void MailActionSheet::accept() {
    const QString title = localizedString("Invalid parameters");
    if (ui_->emailFrom->text().isEmpty() || ui_->emailTo->text().isEmpty() ||
        ui_->emailServer->text().isEmpty()) {
        alerts_.present({title,
                         localizedString("From address, destination address, and SMTP server "
                                         "are required."),
                         {localizedString("OK")}});
        // Returning without QDialog::accept() leaves the sheet open with the user's input intact.
        return;
    }
    // Credentials are required only with the login on; otherwise empty ones pass.
    if (ui_->emailUseAuth->isChecked() &&
        (ui_->emailUsername->text().isEmpty() || ui_->emailPassword->text().isEmpty())) {
        alerts_.present({title,
                         localizedString("Both username and password are required."),
                         {localizedString("OK")}});
        return;
    }
    QDialog::accept();
}

} // namespace vorn::editor
