#pragma once

namespace vorn::model {
class Script;
} // namespace vorn::model

namespace vorn::app {

// Asks the daemon to forget what it recorded of the changes under a run script's roots (their
// leaf roots'), so that its next run looks at every folder again: after any change that makes
// that record useless for the script (direction, run-as user, rules...). One-way; nothing
// without a daemon, and nothing for a script without roots.
void forgetMonitorData(const model::Script& script);

} // namespace vorn::app
