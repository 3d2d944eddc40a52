#pragma once

#include "core/util/Result.h"

#include <memory>

namespace vorn::engine {

class ConcreteItem;

// A file's copy in its root's form with a twin beside it in the root's former form: a plain
// copy under the plain name next to the encrypted copy of an encrypted root, or an encrypted
// copy under the suffixed name next to the plain copy of a formerly encrypted root. It is what
// a root holds where an older run copied the file again in the new form and left the old copy.
// The twin is a leftover the run takes away once the copy in the root's form is safe.

// Whether `object`, a copy in its root's form, has such a twin (a file, link or special object;
// never a folder). One lookup, made only where the root's encryption was switched.
bool hasLeftoverTwin(const ConcreteItem& object);
// The twin as an object of its own, taken as stored in the former form; null when there is
// none.
Result<std::unique_ptr<ConcreteItem>> leftoverTwinOf(const ConcreteItem& object);

} // namespace vorn::engine
