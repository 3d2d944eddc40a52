#pragma once

namespace vorn::model {
class Script;
}

namespace vorn::engine {

enum class RunRequest { Preview, Run };

// Accepts a preview or run request for a script and carries it out on a worker thread of its
// own; returns at once. False when the script is not one this engine can run.
bool startInNewThread(model::Script& script, RunRequest request);

} // namespace vorn::engine
