#pragma once

#include "core/store/ManagedObject.h"

namespace vorn::model {

class Script;
class Settings;

// A before or after action of a script. The kinds override act() or actWithScript(); in the
// model (the application, the daemon) the kinds that touch the machine do nothing, and the
// engine registers classes that carry them out.
class Action : public store::ManagedObject {
public:
    double order() const { return value(u"order").toDouble(); }

    // The entry point of a run: the base calls act().
    virtual void actWithScript(Script& script);
    // The base is abstract: raises VornInternalErrorException.
    virtual void act();

    // The settings that hold the action: as a before-action, else as an after-action.
    Settings* owner() const;
    // One line for lists, in the user's language.
    virtual QString stringValue() const;
};

} // namespace vorn::model
