#pragma once

#include "core/util/Result.h"

#include <memory>

namespace vorn::engine {

class ConcreteItem;

// An encrypted copy with a plain copy beside it under the plain name: what an encrypted root
// holds where an older run copied the file again encrypted and left the plain copy readable.
// The plain copy is a leftover the run takes away once the encrypted copy is safe.

// Whether `object`, an encrypted copy, has such a plain twin (a file, link or special object;
// never a folder). One lookup, made only for encrypted copies.
bool hasPlainTwin(const ConcreteItem& object);
// The plain twin as an object of its own, taken as stored plain; null when there is none.
Result<std::unique_ptr<ConcreteItem>> plainTwinOf(const ConcreteItem& object);

} // namespace vorn::engine
