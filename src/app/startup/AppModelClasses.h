#pragma once

#include <functional>

namespace vorn::store {
class Model;
}

namespace vorn::model {
class Script;
}

namespace vorn::app {

// Sets the application's own forms of the model classes on the script model, before the store
// opens. In the application the engine's actions do nothing (the engine performs them) but one:
// a script's end can ask for the user's attention.
void setApplicationModelClasses(store::Model& model);

// Runs a script's after-actions in their order, all of them: unlike an engine, the application
// has no run of its own to cancel. Called when a run of the script has ended.
void doAfterActions(model::Script& script);

// How the application asks for the user's attention: QApplication::alert on the main window,
// once, unless set otherwise (an empty function restores it).
void setAttentionRequest(std::function<void()> request);

} // namespace vorn::app
