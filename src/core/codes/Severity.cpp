/*
 * Maps a severity number to its translated name. The parameter is wider than the 8-bit constants,
 * so an unlisted value such as -1 arrives unchanged and reads "Unknown (-1)".
 */
#include "core/codes/Severity.h"

#include "core/util/LocalizedString.h"

#include <QCoreApplication>

namespace vorn {

QString descriptionForSeverity(std::int32_t value) {
    switch (value) {
    case severity::kSuccess:
        return localizedString(QT_TRANSLATE_NOOP("Localizable", "Success"));
    case severity::kWarning:
        return localizedString(QT_TRANSLATE_NOOP("Localizable", "Warning"));
    case severity::kError:
        return localizedString(QT_TRANSLATE_NOOP("Localizable", "Error"));
    default:
        return localizedFormat(QT_TRANSLATE_NOOP("Localizable", "Unknown (%d)"), int(value));
    }
}

} // namespace vorn
