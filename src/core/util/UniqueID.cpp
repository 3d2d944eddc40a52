/*
 * Makes random UUID text in upper case and checks text for the same dashed layout, in either case,
 * so what newUniqueID returns passes isCanonicalUuid.
 */
#include "core/util/UniqueID.h"

#include <QUuid>

namespace vorn {

QString newUniqueID() {
    return QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper();
}

bool isCanonicalUuid(const QString& text) {
    if (text.size() != 36) return false;
    for (int i = 0; i < 36; ++i) {
        const QChar c = text.at(i);
        // The dashes follow 8, 4, 4 and 4 digits.
        if (i == 8 || i == 13 || i == 18 || i == 23) {
            if (c != QLatin1Char('-')) return false;
        } else if (!((c >= QLatin1Char('0') && c <= QLatin1Char('9')) ||
                     (c >= QLatin1Char('a') && c <= QLatin1Char('f')) ||
                     (c >= QLatin1Char('A') && c <= QLatin1Char('F')))) {
            return false;
        }
    }
    return true;
}

} // namespace vorn
