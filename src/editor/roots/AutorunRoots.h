#pragma once

namespace vorn::model {
class Root;
class RunScript;
} // namespace vorn::model

namespace vorn::editor {

// A root that takes another's place keeps the run-on-mount flag that the script's roots had for
// the same volume: the flags of the script's roots are read by mount path and given to the
// matching volume roots of `newRoot`. Nothing happens without a script.
void carryRunOnMountState(const model::RunScript* script, model::Root& newRoot);

} // namespace vorn::editor
