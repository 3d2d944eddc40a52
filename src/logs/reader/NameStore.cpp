/*
 * Copies names into the newest block by advancing a free pointer, adding a block when a name
 * doesn't fit.
 */
#include "logs/reader/NameStore.h"

#include "core/util/PoisonedMemory.h"

#include <algorithm>
#include <cstring>

namespace vorn::logs {

NameStore::~NameStore() {
    // The blocks are freed after this body, so their poison must go first.
    for (const Block& block : blocks_)
        unpoisonMemory(block.units.get(), block.size * sizeof(char16_t));
}

const char16_t* NameStore::keep(QStringView name) {
    char16_t* kept = take(std::size_t(name.size()));
    // For an empty name either pointer may be null, which memcpy doesn't allow.
    if (!name.isEmpty()) std::memcpy(kept, name.utf16(), std::size_t(name.size()) * sizeof(char16_t));
    return kept;
}

const char16_t* NameStore::keep(QLatin1StringView name) {
    char16_t* kept = take(std::size_t(name.size()));
    const char* bytes = name.data();
    for (qsizetype i = 0; i < name.size(); ++i)
        kept[i] = static_cast<unsigned char>(bytes[i]);
    return kept;
}

char16_t* NameStore::take(std::size_t units) {
    // The old block's rest is given up: with 10 units left, a 12-unit name starts a new block.
    if (units > left_) {
        // A name longer than a block gets a block of its own size.
        const std::size_t size = std::max(units, kBlockUnits);
        blocks_.push_back({std::make_unique_for_overwrite<char16_t[]>(size), size});
        free_ = blocks_.back().units.get();
        left_ = size;
        poisonMemory(free_, size * sizeof(char16_t));
    }
    char16_t* kept = free_;
    unpoisonMemory(kept, units * sizeof(char16_t));
    free_ += units;
    left_ -= units;
    return kept;
}

} // namespace vorn::logs
