#pragma once

#include <QString>
#include <QVariant>

namespace vorn::editor {

// Shows a time of a weekly rule as the user's locale writes a time of day (hours and minutes).
// One way only: nothing reads a time back from its text.
class WeeklyTimeTransformer {
public:
    // The name the weekly rule's times list knows it by.
    static inline const QString kName = QStringLiteral("WeeklyTime");

    // A QTime, or the time of a QDateTime; empty for anything else.
    static QString transformedValue(const QVariant& value);
};

} // namespace vorn::editor
