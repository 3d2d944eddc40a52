#pragma once

#include <optional>

namespace vorn {
class Error;
}

namespace vorn::engine {

// The failures of a copy that end the whole run, since every later item would fail the same
// way: a full disk or quota (ENOSPC, EDQUOT, or the copier's -34) gives event 17 ("Disk full"),
// no memory (ENOMEM, or the copier's -108) event 45 ("Out of memory"). Others: none.
std::optional<int> runStoppingEventFor(const Error& error);

} // namespace vorn::engine
