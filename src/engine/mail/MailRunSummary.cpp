/*
 * Writes the body text of the run mail from the summary's times, counts and live log. The labels
 * come from the localized strings, while the dates follow the locale passed in.
 */
#include "engine/mail/MailRunSummary.h"

#include "core/util/LocalizedString.h"

#include <QRegularExpression>

namespace vorn::engine {

QString mediumDateLongTime(const QDateTime& moment, const QLocale& locale) {
    const QDateTime when = moment.toLocalTime();
    // The locale's long date without the weekday and with the short month name.
    QString dateFormat = locale.dateFormat(QLocale::LongFormat);
    // Takes the weekday together with the separators after it: "dddd, MMMM d, yyyy" becomes "MMMM
    // d, yyyy", and the next step makes it "MMM d, yyyy". Where the weekday comes last, the space
    // left before it is trimmed below.
    static const QRegularExpression weekday(QStringLiteral("d{4}[^dMy]*"));
    dateFormat.remove(weekday);
    dateFormat.replace(QStringLiteral("MMMM"), QStringLiteral("MMM"));
    const QString date = locale.toString(when, dateFormat.trimmed());
    const QString time = locale.toString(when, locale.timeFormat(QLocale::LongFormat));
    return date + QLatin1Char(' ') + time;
}

QString runSummaryText(const RunSummary& summary, const QLocale& locale) {
    QString text;
    text +=
        localizedObjectFormat("Started at: %@\n", {mediumDateLongTime(summary.startTime, locale)});
    text += localizedObjectFormat("Ended at: %@\n", {mediumDateLongTime(summary.endTime, locale)});
    text += QLatin1Char('\n');
    text += localizedFormat("Successes: %u\n", summary.counts[0]);
    text += localizedFormat("Warnings: %u\n", summary.counts[1]);
    text += localizedFormat("Errors: %u\n", summary.counts[2]);
    text += QLatin1Char('\n');
    // The log goes in unchanged; composeMailMessage later sees to line ends and encoding.
    text += summary.liveLog;
    return text;
}

} // namespace vorn::engine
