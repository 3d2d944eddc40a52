/*
 * Declares an empty class behind five active includes, with two more kept inactive inside line and
 * block comments.
 */
#pragma once

#include "app/base/AppShell.h"
#include "app/runs/RunQueueDisplay.h"
#include "app/window/MainWindow.h"
#include "app/decryption/Decryption.h"
#include "app/ScriptQueue.h"
// #include "app/startup/VornAppDelegate.h"
/*
#include "app/startup/VornStdAppDelegate.h"
*/

namespace vorn::app {

class RunQueue {};

} // namespace vorn::app
