#pragma once

#include "core/util/Error.h"

#include <QString>

#include <cstdint>
#include <optional>

namespace vorn {

// The text of an error code in a domain class (errorDomainCode): the system's own codes,
// OSStatus codes by group, POSIX codes as "<message> (<number>)". Nothing for no error, other
// domains and the Mach domain.
std::optional<QString> stringForErrorCode(std::int32_t code, std::uint8_t domainCode);

// stringForErrorCode of the error's code and domain (domainFromString); when that has no text,
// the error's own description.
QString stringForError(const Error& error);

} // namespace vorn
