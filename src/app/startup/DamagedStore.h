#pragma once

#include "core/util/Result.h"

#include <QString>

namespace vorn::app {

// Moves a store that can't be read out of the way of a fresh one: to "<store>.corrupt", or
// when that name is taken to ".corrupt-1", "-2" and so on, so no earlier copy is ever lost. Its
// rollback journal goes along, so it can't be played into the fresh store. Answers the new path.
Result<QString> moveDamagedStoreAside(const QString& storePath);

} // namespace vorn::app
