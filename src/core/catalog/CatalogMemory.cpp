#include "core/catalog/CatalogMemory.h"

namespace vorn::catalogMemory {

BlockPool& pool() {
    // One for each thread, so that the threads reading a catalog don't wait on one another; a
    // block may be freed into any of them, and outlives the thread whose pool it came from.
    thread_local BlockPool* const made = new BlockPool;
    return *made;
}

} // namespace vorn::catalogMemory
