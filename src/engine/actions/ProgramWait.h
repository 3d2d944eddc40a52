#pragma once

#include "core/util/Result.h"

#include <QString>

#include <functional>

namespace vorn::engine {

// Starts the program without arguments and without this process's open files (spawnQuietly)
// and waits until it exits, looking at shouldStop about
// once a second; when that answers true the wait ends and the program keeps running (it is
// reaped in the background). Fails only when the program can't be started.
Status runProgramAndWait(const QString& program, const std::function<bool()>& shouldStop);

} // namespace vorn::engine
