/*
 * A run enters through actWithScript(), which drops the script and calls act(), so a kind that
 * needs no script overrides act() alone, while one that overrides neither throws.
 */
#include "core/model/Action.h"

#include "core/model/Settings.h"
#include "core/util/InternalError.h"
#include "core/util/LocalizedString.h"

namespace vorn::model {

void Action::actWithScript(Script&) {
    act();
}

void Action::act() {
    throw InternalErrorException("Action is an abstract class");
}

Settings* Action::owner() const {
    if (auto* before = toOneAs<Settings>(u"beforeActionOwner")) return before;
    return toOneAs<Settings>(u"afterActionOwner");
}

QString Action::stringValue() const {
    return localizedString("Abstract Action");
}

} // namespace vorn::model
