#pragma once

#include <QLocale>
#include <QString>
#include <QStringList>

namespace vorn::editor {

// Texts of the schedule editors.

// The short names of the weekdays from Sunday to Saturday: index d is weekday bit d.
QStringList weekdayLabels(const QLocale& locale);
// The full names, likewise.
QStringList weekdayNames(const QLocale& locale);
// The twelve hours from `firstHour` (0 or 12) as the locale writes an hour: "0".."11" where the
// day has 24 hours, "12", "1".."11" where it has two halves.
QStringList hourLabels(const QLocale& locale, int firstHour);
// The caption above those hours ("AM", "PM" or "0 – 11", "12 – 23").
QString hoursCaption(const QLocale& locale, int firstHour);
// The locale's short time format without seconds: schedules run on whole minutes.
QString minutesTimeFormat(const QLocale& locale);
// "A", "A and B", "A, B, and C": the names of the scripts a selection holds.
QString joinedScheduleNames(const QStringList& names);

} // namespace vorn::editor
