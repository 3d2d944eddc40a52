#include "logs/NameStore.h"

#include <algorithm>
#include <cstring>

namespace vorn::logs {

const char16_t* NameStore::keep(QStringView name) {
    const auto units = std::size_t(name.size());
    if (units > left_) {
        // A name longer than a block gets a block of its own size.
        const std::size_t size = std::max(units, kBlockUnits);
        blocks_.push_back(std::make_unique_for_overwrite<char16_t[]>(size));
        free_ = blocks_.back().get();
        left_ = size;
    }
    char16_t* kept = free_;
    if (units > 0) std::memcpy(kept, name.utf16(), units * sizeof(char16_t));
    free_ += units;
    left_ -= units;
    return kept;
}

} // namespace vorn::logs
