#pragma once

#include <QString>

#include <cstdint>

namespace vorn {

// How bad an event is; run records count events per severity and the log window filters by it.
namespace severity {
inline constexpr std::uint8_t kSuccess = 0;
inline constexpr std::uint8_t kWarning = 1;
inline constexpr std::uint8_t kError = 2;
} // namespace severity

// "Success", "Warning", "Error"; any other value "Unknown (<value>)".
QString descriptionForSeverity(std::int32_t severity);

} // namespace vorn
