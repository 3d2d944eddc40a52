/*
 * Finds the next free number for an untitled script by scanning the listed names once for the
 * largest number in use.
 */
#include "app/window/ScriptNaming.h"

#include "core/util/LocalizedString.h"

#include <algorithm>

namespace vorn::app {

std::optional<QString> nameForNewScript(const QStringList& listedNames) {
    const QString untitled = localizedString("Untitled");
    const QString numbered = untitled + QLatin1Char(' ');
    bool anyUntitled = false;
    int largest = 1;
    for (const QString& name : listedNames) {
        if (!name.startsWith(untitled)) continue;
        anyUntitled = true;
        // The leading digits of the rest, as a C reading of an integer takes them.
        if (!name.startsWith(numbered)) continue;
        const QString rest = name.mid(numbered.size()).trimmed();
        qsizetype digits = 0;
        // Nine digits at most keep the number within an int. "Untitled 12b" counts as 12; a rest
        // without leading digits reads as 0, which never beats the starting 1.
        while (digits < rest.size() && rest.at(digits).isDigit() && digits < 9)
            ++digits;
        largest = std::max(largest, rest.left(digits).toInt());
    }
    if (!anyUntitled) return std::nullopt;
    return numbered + QString::number(largest + 1);
}

} // namespace vorn::app
