#pragma once

#include "core/util/Result.h"

namespace vorn::auth {

// Makes the running program's own executable root-owned and set-uid (mode 04755), so the engine
// can repair itself after a copy lost the bit. It acts on /proc/self/exe only: no caller can
// point it at another file. Succeeds when the bit was already set; fails without root.
Status setSUIDBit();

} // namespace vorn::auth
