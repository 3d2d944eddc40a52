/*
 * Formats a time held in a variant as locale text in whole minutes.
 */
#include "editor/schedules/WeeklyTimeTransformer.h"

#include "editor/schedules/ScheduleNames.h"

#include <QDateTime>
#include <QLocale>

namespace vorn::editor {

QString WeeklyTimeTransformer::transformedValue(const QVariant& value) {
    QTime time;
    // Types are matched exactly, so a string that QVariant could convert still leaves the time
    // invalid and gives an empty text.
    if (value.metaType() == QMetaType::fromType<QTime>())
        time = value.toTime();
    else if (value.metaType() == QMetaType::fromType<QDateTime>())
        time = value.toDateTime().time();
    if (!time.isValid()) return QString();
    return QLocale().toString(time, minutesTimeFormat(QLocale()));
}

} // namespace vorn::editor
