#pragma once

#include "core/store/ManagedObject.h"

namespace vorn::model {

class Script;

// A before or after action of a script. The kinds override act() or actWithScript().
class Action : public store::ManagedObject {
public:
    double order() const { return value(u"order").toDouble(); }

    // The entry point of a run: the base calls act().
    virtual void actWithScript(Script& script);
    // The base is abstract: raises VornInternalErrorException.
    virtual void act();
};

} // namespace vorn::model
