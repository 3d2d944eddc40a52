/*
 * Builds the schedule editor's texts from a locale: day names, hour labels, captions for half a
 * day, a time format without seconds and a joined list of names. Hour labels and captions both ask
 * usesHalfDays(), so they agree on a 12 or 24 hour clock.
 */
#include "editor/schedules/ScheduleNames.h"

#include "core/util/LocalizedString.h"

#include <QRegularExpression>

namespace vorn::editor {

namespace {

bool usesHalfDays(const QLocale& locale) {
    // Qt marks half days in a format with "AP" or "ap", hence the search without regard to case.
    return locale.timeFormat(QLocale::ShortFormat)
        .contains(QLatin1String("ap"), Qt::CaseInsensitive);
}

QStringList dayNames(const QLocale& locale, QLocale::FormatType format) {
    QStringList names;
    // QLocale numbers Monday 1 to Sunday 7, so day 0 is asked for as 7 to put Sunday first.
    for (int day = 0; day < 7; ++day)
        names.append(locale.dayName(day == 0 ? 7 : day, format));
    return names;
}

} // namespace

QStringList weekdayLabels(const QLocale& locale) {
    return dayNames(locale, QLocale::ShortFormat);
}

QStringList weekdayNames(const QLocale& locale) {
    return dayNames(locale, QLocale::LongFormat);
}

QStringList hourLabels(const QLocale& locale, int firstHour) {
    QStringList labels;
    const bool halves = usesHalfDays(locale);
    // With half days, hours 0 and 12 both read 12 and hour 13 reads 1; without them 13 stays 13.
    for (int hour = firstHour; hour < firstHour + 12; ++hour)
        labels.append(QString::number(halves && hour % 12 == 0 ? 12 : (halves ? hour % 12 : hour)));
    return labels;
}

QString hoursCaption(const QLocale& locale, int firstHour) {
    if (usesHalfDays(locale)) return firstHour < 12 ? locale.amText() : locale.pmText();
    return QStringLiteral("%1 – %2").arg(firstHour).arg(firstHour + 11);
}

QString minutesTimeFormat(const QLocale& locale) {
    QString format = locale.timeFormat(QLocale::ShortFormat);
    // The seconds go with the separator before them ("HH:mm:ss" becomes "HH:mm").
    static const QRegularExpression seconds(QStringLiteral("[^hHmaApPt\\s]?s+"));
    format.remove(seconds);
    return format.trimmed();
}

QString joinedScheduleNames(const QStringList& names) {
    if (names.size() <= 1) return names.value(0);
    if (names.size() == 2) return localizedObjectFormat("%@ and %@", {names[0], names[1]});
    QString text = names.first();
    // The last name is kept for the final pattern: A, B, C and D become "A, B, C, and D" in
    // English.
    for (int i = 1; i < names.size() - 1; ++i)
        text = localizedObjectFormat("%@, %@", {text, names[i]});
    return localizedObjectFormat("%@, and %@", {text, names.last()});
}

} // namespace vorn::editor
