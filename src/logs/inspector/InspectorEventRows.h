#pragma once

#include <QDateTime>
#include <QList>
#include <QString>
#include <QVariantMap>

namespace vorn::logs {

struct InspectorEventRow {
    QString key;
    QString value;
    bool operator==(const InspectorEventRow&) const = default;
};

// The rows of an event panel's details table, in the order a reader wants them: the error,
// the reason, an internal error id, a URL or path, the catalog's date, the paths (each with its
// date when both lists are there, as many pairs as the shorter list holds) and the location.
QList<InspectorEventRow> inspectorEventRows(const QVariantMap& details);

// A date as the inspector shows it: the short date and the time to the second, local time;
// empty for an invalid date.
QString inspectorDateText(const QDateTime& date);

} // namespace vorn::logs
