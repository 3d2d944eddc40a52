#pragma once

namespace vorn::model {
class Rule;
class Script;
} // namespace vorn::model

namespace vorn::app {

// Asks the daemon to forget what it recorded of the changes under a run script's roots (their
// leaf roots'), so that its next run looks at every folder again: after any change that makes
// that record useless for the script (direction, run-as user, rules...). One-way; nothing
// without a daemon, and nothing for a script without roots.
void forgetMonitorData(const model::Script& script);

// The same for every script whose settings hold the rule, as an action or an archive rule.
void forgetMonitorDataOfRule(const model::Rule& rule);

} // namespace vorn::app
