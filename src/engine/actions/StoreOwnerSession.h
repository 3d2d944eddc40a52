#pragma once

#include "core/util/ToolRunner.h"

#include <optional>

namespace vorn::model {
class Script;
}

namespace vorn::engine {

// Desktop tools (opening files, playing sounds) belong in the session of the user whose store is
// run, never in a root process's. How to start them there, and whose processes are the user's.
struct StoreOwnerSession {
    uid_t uid = 0;
    // Runs the tool as the owner with the owner's session surroundings; when this process
    // already is the owner, its own surroundings are kept.
    ToolOptions toolOptions;
};

// The owner of the script's store file, or the run-as user while the run acts as one (tools are
// then that user's whole, as the run's programs are); none when the store or its owner can't be
// read, or the user has no account.
std::optional<StoreOwnerSession> storeOwnerSession(const model::Script& script);

} // namespace vorn::engine
