#pragma once

#include "core/util/Result.h"
#include "engine/items/CopyFacts.h"

#include <QStringList>

#include <functional>

namespace vorn::engine {

// Called for each object below a folder with its names from the folder down (as the stores keep
// names, NameBytes.h; the last is the object's own) and its facts (the path left empty);
// answers false to stop the walk.
using DescendantVisitor =
    std::function<bool(const QStringList& components, const CopyFacts& descendant)>;

// Walks everything below a copy that is a folder, each folder before what it holds.
using DescendantWalker =
    std::function<Status(const CopyFacts& folder, const DescendantVisitor& visit)>;

// Walks the real folder at folderPath without following links. A package inside is one object
// with its content's date and is not entered. Objects that vanish during the walk are passed
// over; any other failure to read a folder or an object ends the walk with its error.
Status walkFolderDescendants(const QString& folderPath, const DescendantVisitor& visit);

} // namespace vorn::engine
