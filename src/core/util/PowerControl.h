#pragma once

#include "core/util/Result.h"

namespace vorn {

enum class PowerRequest { Shutdown, Sleep };

// Asks logind (through systemctl) to power the computer off or suspend it.
Status requestSystemPower(PowerRequest request);

} // namespace vorn
