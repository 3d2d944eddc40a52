#include "core/model/Action.h"

#include "core/util/InternalError.h"

namespace vorn::model {

void Action::actWithScript(Script&) {
    act();
}

void Action::act() {
    throw InternalErrorException("Action is an abstract class");
}

} // namespace vorn::model
