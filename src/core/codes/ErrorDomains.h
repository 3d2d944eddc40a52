#pragma once

#include <QString>

#include <cstdint>

namespace vorn {

// The one-byte class of an event's error domain, as the run log stores it.
namespace errorDomainCode {
inline constexpr std::uint8_t kNone = 0;  // no error
inline constexpr std::uint8_t kOther = 1; // any domain not named below
inline constexpr std::uint8_t kOwn = 2;   // the system's own domain
inline constexpr std::uint8_t kPosix = 3;
inline constexpr std::uint8_t kOSStatus = 4;
inline constexpr std::uint8_t kMach = 5;
} // namespace errorDomainCode

// The code of a domain string; a null string (no error) gives 0.
std::uint8_t errorDomainCodeForDomainString(const QString& domain);

// As errorDomainCodeForDomainString, except that the Mach domain falls under "other" (1): the
// texts of errors know no Mach codes.
std::uint8_t domainFromString(const QString& domain);

} // namespace vorn
