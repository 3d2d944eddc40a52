/*
 * Edits a monthly rule by translating between its bit masks and a grid of day buttons plus two
 * menus. showRule loads a rule into the controls and writeRule reads them back, so both must agree
 * on the bits that the constructor gives the menu items. The mode buttons only choose which half
 * can be used: the half that is switched off keeps its values and is written too.
 */
#include "editor/schedules/MonthlyRuleSheet.h"

#include "core/store/ManagedObject.h"
#include "core/util/LocalizedString.h"
#include "editor/schedules/ScheduleNames.h"
#include "ui_MonthlyRuleSheet.h"

#include <QApplication>
#include <QButtonGroup>
#include <QLocale>
#include <QToolButton>

namespace vorn::editor {

namespace {

constexpr int kDaysPerRow = 7;

// Matches a whole tag, not single bits: a mask such as 6, with two bits set, equals no item's data
// and selects the first item, as does 0.
void selectItemWithTag(QComboBox& menu, quint32 tag) {
    const int index = menu.findData(tag);
    menu.setCurrentIndex(index >= 0 ? index : 0);
}

} // namespace

MonthlyRuleSheet::MonthlyRuleSheet(QWidget* parent)
    : QDialog(parent), ui_(std::make_unique<Ui::MonthlyRuleSheet>()),
      modeGroup_(new QButtonGroup(this)) {
    ui_->setupUi(this);
    setWindowModality(Qt::WindowModal);
    // The ids are the mode numbers that mode() and setMode work with.
    modeGroup_->addButton(ui_->byDaysButton, 0);
    modeGroup_->addButton(ui_->byWeekButton, 1);
    // idClicked comes from clicks and not from setChecked, which is why setMode calls
    // setMonthlyModeUI itself.
    connect(modeGroup_, &QButtonGroup::idClicked, this, &MonthlyRuleSheet::setMonthlyModeUI);
    for (int day = 1; day <= 31; ++day) {
        auto* cell = new QToolButton(this);
        cell->setText(QString::number(day));
        cell->setCheckable(true);
        cell->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        // Seven days to a row: day 10 gives 9 / 7 = 1 and 9 % 7 = 2, the third cell of the second
        // row.
        ui_->monthlyDays->addWidget(cell, (day - 1) / kDaysPerRow, (day - 1) % kDaysPerRow);
        dayCells_.append(cell);
    }
    // The tags are the bits of "weekType": bit 0 the last, bits 1 to 5 the first to fifth.
    const struct {
        const char* title;
        quint32 tag;
    } weeks[] = {{"first", 2},   {"second", 4}, {"third", 8},
                 {"fourth", 16}, {"fifth", 32}, {"last", 1}};
    for (const auto& week : weeks)
        ui_->monthlyWeekType->addItem(localizedString(week.title), week.tag);
    // Bit d of "dayOfWeek" is weekday d, 0 Sunday.
    const QStringList names = weekdayNames(QLocale());
    // weekdayNames must give seven names from Sunday on; Friday, day 5, then carries 1u << 5 = 32.
    for (int day = 0; day < 7; ++day)
        ui_->monthlyDayOfWeek->addItem(names[day], 1u << day);
    ui_->monthlyTime->setDisplayFormat(minutesTimeFormat(QLocale()));
    connect(ui_->buttons, &QDialogButtonBox::accepted, this, &MonthlyRuleSheet::accept);
    connect(ui_->buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
}

MonthlyRuleSheet::~MonthlyRuleSheet() = default;

int MonthlyRuleSheet::mode() const {
    // With no button checked checkedId is -1, which counts as mode 0.
    return modeGroup_->checkedId() == 1 ? 1 : 0;
}

void MonthlyRuleSheet::setMode(int mode) {
    modeGroup_->button(mode == 0 ? 0 : 1)->setChecked(true);
    setMonthlyModeUI();
}

void MonthlyRuleSheet::setMonthlyModeUI() {
    const bool byDays = mode() == 0;
    for (QToolButton* cell : std::as_const(dayCells_))
        cell->setEnabled(byDays);
    ui_->monthlyWeekType->setEnabled(!byDays);
    ui_->monthlyDayOfWeek->setEnabled(!byDays);
}

void MonthlyRuleSheet::showRule(const store::ManagedObject& rule) {
    ui_->monthlyStart->setText(localizedFormat("months (starting %d/%d)",
                                               rule.value(u"startingMonth").toInt(),
                                               rule.value(u"startingYear").toInt()));
    setMode(rule.value(u"byWeek").toBool() ? 1 : 0);
    const quint32 days = rule.value(u"days").toUInt();
    // Bit d stands for day d and bit 0 is unused, so the 1st and the 15th make 2 + 32768 = 32770.
    // Day 31 needs bit 31, hence the unsigned 1u.
    for (int day = 1; day <= 31; ++day)
        dayCells_[day - 1]->setChecked(days & (1u << day));
    ui_->monthlySkip->setValue(rule.value(u"stride").toInt());
    selectItemWithTag(*ui_->monthlyWeekType, rule.value(u"weekType").toUInt());
    selectItemWithTag(*ui_->monthlyDayOfWeek, rule.value(u"dayOfWeek").toUInt());
    ui_->monthlyTime->setTime(QTime(rule.value(u"hour").toInt(), rule.value(u"minute").toInt(), 0));
}

void MonthlyRuleSheet::writeRule(store::ManagedObject& rule) const {
    rule.setValue(u"byWeek", mode() != 0);
    quint32 days = 0;
    for (int day = 1; day <= 31; ++day)
        if (dayCells_[day - 1]->isChecked()) days |= 1u << day;
    rule.setValue(u"days", days);
    rule.setValue(u"stride", ui_->monthlySkip->value());
    rule.setValue(u"weekType", ui_->monthlyWeekType->currentData().toUInt());
    rule.setValue(u"dayOfWeek", ui_->monthlyDayOfWeek->currentData().toUInt());
    rule.setValue(u"hour", ui_->monthlyTime->time().hour());
    rule.setValue(u"minute", ui_->monthlyTime->time().minute());
}

void MonthlyRuleSheet::accept() {
    if (ui_->monthlySkip->value() <= 0) {
        QApplication::beep();
        return;
    }
    QDialog::accept();
}

} // namespace vorn::editor
