#pragma once

#include "core/util/Result.h"

#include <QString>

namespace vorn::model {

// The folder `name` beside the store file ("Runs", "Catalogs"), which only the store's owner may
// enter. When missing it is made with mode 0700 and given the owner of the store file (links
// followed), set on its open descriptor so that a process running as root can't be led
// elsewhere. An existing one is left as it is, but must be a folder of the store's owner, not a
// link: anything else is an error. Failures carry errorLoc.
Result<QString> privateFolderBesideStore(const QString& storePath, const QString& name,
                                         const QString& errorLoc);

} // namespace vorn::model
