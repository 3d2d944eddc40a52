#pragma once

#include "core/util/Result.h"

#include <chrono>
#include <functional>

namespace vorn::app {

// Tries a save up to retries + 1 times. Each failure is logged as "Error while saving (N
// retries remain): ..." with the count left, and followed by the pause (the last one too): a
// store another program holds is often free again a moment later. Answers the last outcome.
Status saveRetrying(int retries, std::chrono::milliseconds pause,
                    const std::function<Status()>& save);

// An error's user info as the save failures log it: "{key = value; ...}".
QString errorUserInfoText(const Error& error);

} // namespace vorn::app
