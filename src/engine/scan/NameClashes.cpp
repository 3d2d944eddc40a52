/*
 * Finds names that fold to the same key by sorting indices by key and comparing neighbours.
 */
#include "engine/scan/NameClashes.h"

#include "core/fs/NameRules.h"

#include <algorithm>
#include <numeric>

namespace vorn::engine {

void markNameClashes(std::span<const std::string> names, std::vector<bool>& clashing) {
    clashing.assign(names.size(), false);
    std::vector<std::string> keys(names.size());
    for (std::size_t i = 0; i < names.size(); ++i)
        fs::foldedNameKey(names[i], keys[i]);
    std::vector<std::size_t> order(names.size());
    std::iota(order.begin(), order.end(), std::size_t(0));
    std::sort(order.begin(), order.end(),
              [&](std::size_t a, std::size_t b) { return keys[a] < keys[b]; });
    // Keys a, b, a bring indices 0 and 2 side by side, so both are marked and 1 stays false.
    for (std::size_t i = 1; i < order.size(); ++i)
        if (keys[order[i]] == keys[order[i - 1]]) clashing[order[i]] = clashing[order[i - 1]] = true;
}

} // namespace vorn::engine
