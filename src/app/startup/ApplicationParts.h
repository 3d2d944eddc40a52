#pragma once

#include "app/migration/StoreMigrationChain.h"
#include "app/panes/PaneFactories.h"

#include <functional>

namespace vorn::store {
class Model;
}

namespace vorn::app {

// What the program hands the application that src/app must not know itself.
struct ApplicationParts {
    // Sets the program's own classes on the script model before the store opens (the log
    // reader's class for "RunLog", say). Empty: the shared classes stay.
    std::function<void(store::Model&)> setEntityClasses;
    // Converts a store of an earlier format to the current one. Empty: no conversion is known,
    // and a store of an earlier format can't be opened.
    StoreMigrationChain migrationChain;
    // The main window's panes that the editor and the logs build.
    PaneFactories panes = {};
};

} // namespace vorn::app
