#pragma once

namespace vorn::model {
class Script;
}

namespace vorn::app {

// Two whole-volume roots of one run script that claim the same volume UUID while last seen at
// different mount paths can't both be right: both lose the UUID and are found by their mount
// paths instead. Leaf roots are compared; any other script is left alone.
void scrubDuplicateUUIDs(model::Script* script);

} // namespace vorn::app
