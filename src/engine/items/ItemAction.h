#pragma once

#include <cstdint>

namespace vorn::engine {

// What the run does with an item; the codes are stored in run logs and sent to the application.
enum class ItemAction : int32_t {
    Nothing = 0,
    Excluded = 1,
    Delete = 2,
    Copy = 3,
    Conflict = 4,
    Error = 5,
    Directory = 6,
};

inline constexpr int kItemActionCount = 7;
// The reason code of an action the user chose in the preview.
inline constexpr int32_t kReasonChosenByUser = 1;
// A per-root index that names no root (a script has at most this many roots).
inline constexpr uint8_t kNoRootIndex = 255;

constexpr bool isValidItemAction(int32_t action) {
    return action >= 0 && action < kItemActionCount;
}

} // namespace vorn::engine
