#pragma once

#include "core/util/Result.h"

namespace vorn::auth {

// Makes the running program's own executable set-uid root (mode 04755), so an installed engine
// can repair itself after its bit was lost. It acts on /proc/self/exe only (no caller can point
// it at another file), and only when that file is already root's in a root-owned install place
// (requireRootOwnedInstallPath) outside any build tree: an engine in a build tree or a user's
// folder is never made set-uid. Succeeds when the bit was already set; fails without root.
Status setSUIDBit();

} // namespace vorn::auth
