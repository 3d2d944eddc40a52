#pragma once

#include "core/util/Error.h"

#include <QString>

#include <cstdint>
#include <optional>

namespace vorn {

// Codes of the system's own domain that say why an item's name can't be used on a root.
namespace ownError {
inline constexpr std::int32_t kNameClash = 8;
inline constexpr std::int32_t kNameForbiddenCharacter = 9;
inline constexpr std::int32_t kNameControlCharacter = 10;
inline constexpr std::int32_t kNameNotUtf8 = 11;
inline constexpr std::int32_t kNameTrailingDotOrSpace = 12;
inline constexpr std::int32_t kNameNotAscii = 13;
inline constexpr std::int32_t kNameTooLongEncrypted = 14;
} // namespace ownError

// The text of an error code in a domain class (errorDomainCode): the system's own codes,
// OSStatus codes by group, POSIX codes as "<message> (<number>)". Nothing for no error, other
// domains and the Mach domain.
std::optional<QString> stringForErrorCode(std::int32_t code, std::uint8_t domainCode);

// stringForErrorCode of the error's code and domain (domainFromString); when that has no text,
// the error's own description.
QString stringForError(const Error& error);

} // namespace vorn
