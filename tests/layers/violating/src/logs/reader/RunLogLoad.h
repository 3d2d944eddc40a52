/*
 * Declares an empty class after including three other logs headers.
 */
#pragma once

#include "logs/reader/Event.h"
#include "logs/tree/LogTreeModel.h"
#include "logs/LogPanes.h"

namespace vorn::logs {

class RunLogLoad {};

} // namespace vorn::logs
