#pragma once

#include "core/util/Result.h"

#include <sys/types.h>

namespace vorn::engine {

// Takes an account for a run: its user id, group id and supplementary groups become the
// effective ones. The real ids stay and the saved user id is kept, so that the end of the run
// (or the next member of a batch) can return to the process's own user. Refused, with the ids
// left as they were, for a uid without an account or when the process may not switch.
Status takeRunAsUser(uid_t uid);

// Returns the effective user, group and supplementary groups to the process's own.
Status returnToRealUser();

} // namespace vorn::engine
