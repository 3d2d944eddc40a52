#pragma once

#include "app/startup/ApplicationParts.h"

namespace vorn::app {

// The application: one instance per session over the user's store. A second start hands its
// link to the first and ends with 0.
int applicationMain(int argc, char** argv, ApplicationParts parts);

} // namespace vorn::app
