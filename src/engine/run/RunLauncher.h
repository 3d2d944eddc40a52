#pragma once

#include <functional>

class QObject;

namespace vorn::model {
class Script;
}

namespace vorn::engine {

enum class RunRequest { Preview, Run };

// Accepts a preview or run request for a script and carries it out on a worker thread of its
// own; returns at once. False when the script is not one this engine can run. When given,
// whenFinished runs in the thread of `receiver` (which needs an event loop) once the worker has
// ended.
bool startInNewThread(model::Script& script, RunRequest request, QObject* receiver = nullptr,
                      std::function<void()> whenFinished = {});

} // namespace vorn::engine
