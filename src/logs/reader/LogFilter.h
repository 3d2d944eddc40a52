#pragma once

#include "app/base/LogFilterState.h"

#include <QString>

#include <cstdint>

namespace vorn::logs {

// Bits 3 to 8 of an action mask stand for the actions Nothing, Excluded, Delete, Copy,
// Conflict and Error; bits 0 to 2 are the engines' own.
namespace actionBit {
inline constexpr std::uint16_t kNothing = 8;
inline constexpr std::uint16_t kExcluded = 16;
inline constexpr std::uint16_t kDelete = 32;
inline constexpr std::uint16_t kCopy = 64;
inline constexpr std::uint16_t kConflict = 128;
inline constexpr std::uint16_t kError = 256;
inline constexpr std::uint16_t kAllActions = 0x1F8;
} // namespace actionBit

// What the log window shows: the switches it keeps between launches and a search text
// (empty: no search).
struct LogFilter : app::LogFilterState {
    QString searchString;

    bool showsSeverity(int severity) const {
        switch (severity) {
        case 0:
            return showSuccess;
        case 1:
            return showWarning;
        case 2:
            return showError;
        default:
            return false;
        }
    }
};

// The switches of the log window, which sets them whenever the user changes them; everything
// shown until then. Main thread only.
const LogFilter& currentLogFilter();
void setCurrentLogFilter(const LogFilter& filter);

} // namespace vorn::logs
