/*
 * Edits the "date" value of a rule in a date and time picker. The owner calls showRule before
 * opening the sheet and writeRule once it was accepted; the sheet itself stores nothing on OK.
 */
#include "editor/schedules/DateRuleSheet.h"

#include "core/store/ManagedObject.h"
#include "editor/schedules/ScheduleNames.h"
#include "ui_DateRuleSheet.h"

#include <QLocale>

namespace vorn::editor {

DateRuleSheet::DateRuleSheet(QWidget* parent)
    : QDialog(parent), ui_(std::make_unique<Ui::DateRuleSheet>()) {
    ui_->setupUi(this);
    setWindowModality(Qt::WindowModal);
    const QLocale locale;
    ui_->datePicker->setDisplayFormat(locale.dateFormat(QLocale::ShortFormat) + QLatin1Char(' ') +
                                      minutesTimeFormat(locale));
    connect(ui_->buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(ui_->buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
}

DateRuleSheet::~DateRuleSheet() = default;

void DateRuleSheet::showRule(const store::ManagedObject& rule) {
    // A rule with no valid date starts the picker at the present moment; a valid one is shown in
    // local time.
    const QDateTime date = rule.value(u"date").toDateTime();
    ui_->datePicker->setDateTime(date.isValid() ? date.toLocalTime()
                                                : QDateTime::currentDateTime());
}

void DateRuleSheet::writeRule(store::ManagedObject& rule) const {
    QDateTime date = ui_->datePicker->dateTime();
    const QTime time = date.time();
    // A QTime of hour and minute alone has zero seconds, so 14:35:48 is stored as 14:35:00.
    date.setTime(QTime(time.hour(), time.minute()));
    rule.setValue(u"date", date);
}

} // namespace vorn::editor
