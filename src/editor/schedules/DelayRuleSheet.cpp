/*
 * Edits a rule's "value" and "unit" as a number and a menu choice. The caller runs showRule, opens
 * the sheet and calls writeRule after it was accepted; accept keeps the sheet open while the
 * number is too small.
 */
#include "editor/schedules/DelayRuleSheet.h"

#include "core/store/ManagedObject.h"
#include "core/util/LocalizedString.h"
#include "ui_DelayRuleSheet.h"

#include <QApplication>

namespace vorn::editor {

DelayRuleSheet::DelayRuleSheet(QWidget* parent)
    : QDialog(parent), ui_(std::make_unique<Ui::DelayRuleSheet>()) {
    ui_->setupUi(this);
    setWindowModality(Qt::WindowModal);
    // Menu order goes from short to long and differs from the codes: "minutes" is item 0 but
    // carries 4, so rules store the item's data and not its index.
    const struct {
        const char* title;
        int unit;
    } units[] = {{"minutes", 4}, {"hours", 0}, {"days", 1}, {"weeks", 2}, {"months", 3}};
    for (const auto& unit : units)
        ui_->delayUnitPopUp->addItem(localizedString(unit.title), unit.unit);
    connect(ui_->buttons, &QDialogButtonBox::accepted, this, &DelayRuleSheet::accept);
    connect(ui_->buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
}

DelayRuleSheet::~DelayRuleSheet() = default;

void DelayRuleSheet::showRule(const store::ManagedObject& rule) {
    ui_->delayTextField->setValue(rule.value(u"value").toInt());
    // An unknown code such as 9 makes findData return -1, and the menu falls back to its first
    // item, minutes.
    const int index = ui_->delayUnitPopUp->findData(rule.value(u"unit").toInt());
    ui_->delayUnitPopUp->setCurrentIndex(index >= 0 ? index : 0);
}

void DelayRuleSheet::writeRule(store::ManagedObject& rule) const {
    rule.setValue(u"value", ui_->delayTextField->value());
    rule.setValue(u"unit", ui_->delayUnitPopUp->currentData().toInt());
}

void DelayRuleSheet::accept() {
    if (ui_->delayTextField->value() <= 0) {
        QApplication::beep();
        return;
    }
    QDialog::accept();
}

} // namespace vorn::editor
