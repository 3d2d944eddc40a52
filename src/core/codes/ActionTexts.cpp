/*
 * Turns the action number of a scan-tree item into its localized name with a single switch and no
 * state.
 */
#include "core/codes/ActionTexts.h"

#include "core/util/LocalizedString.h"

#include <QCoreApplication>

namespace vorn {

QString descriptionForAction(std::uint32_t action) {
    switch (action) {
    case 0:
        return localizedString(QT_TRANSLATE_NOOP("Localizable", "Nothing"));
    case 1:
        return localizedString(QT_TRANSLATE_NOOP("Localizable", "Excluded"));
    case 2:
        return localizedString(QT_TRANSLATE_NOOP("Localizable", "Delete"));
    case 4:
        return localizedString(QT_TRANSLATE_NOOP("Localizable", "Conflict"));
    case 5:
        return localizedString(QT_TRANSLATE_NOOP("Localizable", "Error"));
    case 6:
        return localizedString(QT_TRANSLATE_NOOP("Localizable", "Directory"));
    // Action 3 has no case of its own and lands here, as do logged copies: with winning root 1 the
    // stored value is 99.
    default:
        return localizedString(QT_TRANSLATE_NOOP("Localizable", "Copy"));
    }
}

} // namespace vorn
