#include "core/catalog/CatalogMemory.h"

namespace vorn::catalogMemory {

BlockPool& pool() {
    static BlockPool* const made = new BlockPool;
    return *made;
}

} // namespace vorn::catalogMemory
