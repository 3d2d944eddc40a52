/*
 * Fills the form from the root once, at construction, and afterwards writes each edit straight
 * back to the root, with no separate save step.
 */
#include "editor/roots/DmgRootSettingsView.h"

#include "core/auth/Obfuscation.h"
#include "core/model/Root.h"
#include "core/util/PathComponents.h"
#include "ui_DmgRootSettings.h"

namespace vorn::editor {

DmgRootSettingsView::DmgRootSettingsView(model::Root& root, const QString& location,
                                         QWidget* parent)
    : QWidget(parent), root_(root), ui_(std::make_unique<Ui::DmgRootSettings>()) {
    ui_->setupUi(this);
    ui_->dmgTitle->setText(lastPathComponent(root.value(u"volumeName").toString()));
    ui_->dmgPath->setText(location);
    const bool automount = root.value(u"useAutomount").toBool();
    ui_->dmgAutomount->setChecked(automount);
    ui_->dmgPassword->setEnabled(automount);
    const QVariant stored = root.value(u"passwordData");
    if (!stored.isNull())
        ui_->dmgPassword->setText(auth::deobfuscateString(stored.toByteArray()).value_or(QString()));
    // Connected after the fields are filled, so loading the stored values writes nothing back.
    connect(ui_->dmgAutomount, &QAbstractButton::toggled, this,
            &DmgRootSettingsView::changeDmgSaveType);
    connect(ui_->dmgPassword, &QLineEdit::textEdited, this, &DmgRootSettingsView::passwordEdited);
}

// Defined here, where Ui::DmgRootSettings is a complete type, as the unique_ptr needs to delete
// it.
DmgRootSettingsView::~DmgRootSettingsView() = default;

// Turning automount off only disables the password field; the stored passwordData stays in the
// root.
void DmgRootSettingsView::changeDmgSaveType(bool automount) {
    ui_->dmgPassword->setEnabled(automount);
    root_.setValue(u"useAutomount", automount);
}

void DmgRootSettingsView::passwordEdited(const QString& text) {
    root_.setValue(u"passwordData", auth::obfuscateString(text));
}

} // namespace vorn::editor
