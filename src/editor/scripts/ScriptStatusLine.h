#pragma once

#include <QString>

namespace vorn::app {
class ScriptQueue;
}

namespace vorn::model {
class Script;
}

namespace vorn::editor {

// The second line of a script's row in the scripts list, "\n" first: its place in the run queue,
// or when it last ran.
QString secondRowForScript(const model::Script& script, const app::ScriptQueue& queue);

} // namespace vorn::editor
