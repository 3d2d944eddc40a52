#include "core/util/NameHash.h"

#include <cstring>

namespace vorn {

namespace {

// Four UTF-16 units at a time, each round multiplied and folded down, so that every unit
// reaches the low bits that pick a slot.
std::uint64_t mixWord(std::uint64_t h, std::uint64_t word) {
    h = (h ^ word) * 0xFF51AFD7ED558CCDULL;
    return h ^ (h >> 32);
}

std::uint32_t finish(std::uint64_t h, std::uint64_t tail) {
    h = (h ^ tail) * 0xC4CEB9FE1A85EC53ULL;
    h ^= h >> 29;
    h *= 0x94D049BB133111EBULL;
    return std::uint32_t(h >> 32);
}

// Four bytes spread into the four UTF-16 units they are as Latin-1, as memory holds them.
std::uint64_t spread(std::uint32_t bytes) {
    std::uint64_t x = bytes;
    x = (x | (x << 16)) & 0x0000FFFF0000FFFFULL;
    return (x | (x << 8)) & 0x00FF00FF00FF00FFULL;
}

// A name of `units` UTF-16 units, taken as the words of four units that memory holds them in:
// `four(at)` is the word of the units from `at`, `tail(at, left)` the last few, zero-filled.
template <typename Four, typename Tail>
std::uint32_t hashWords(std::size_t units, std::uint64_t seed, Four four, Tail tail) {
    std::uint64_t h = seed ^ units;
    std::size_t at = 0;
    for (; units - at >= 4; at += 4)
        h = mixWord(h, four(at));
    return finish(h, tail(at, units - at));
}

} // namespace

std::uint32_t nameHash(QStringView name, std::uint64_t seed) {
    const char16_t* p = name.utf16();
    return hashWords(
        std::size_t(name.size()), seed,
        [p](std::size_t at) {
            std::uint64_t word;
            std::memcpy(&word, p + at, sizeof word);
            return word;
        },
        [p](std::size_t at, std::size_t left) {
            std::uint64_t word = 0;
            std::memcpy(&word, p + at, left * sizeof(char16_t));
            return word;
        });
}

std::uint32_t nameHash(QLatin1StringView name, std::uint64_t seed) {
    const char* p = name.data();
    return hashWords(
        std::size_t(name.size()), seed,
        [p](std::size_t at) {
            std::uint32_t bytes;
            std::memcpy(&bytes, p + at, sizeof bytes);
            return spread(bytes);
        },
        [p](std::size_t at, std::size_t left) {
            std::uint32_t bytes = 0;
            std::memcpy(&bytes, p + at, left);
            return spread(bytes);
        });
}

} // namespace vorn
