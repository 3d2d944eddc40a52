#pragma once

#include <QLatin1StringView>
#include <QStringView>

#include <cstdint>

namespace vorn {

// A fast hash of a name's UTF-16 units, for the tables that find a child by name among
// thousands: Qt's own hash of text costs several times as much. The same name gives the same
// hash from its UTF-16 form and, where every character fits one byte, from its Latin-1 bytes,
// so that a name read as bytes (most are ASCII) is found without a UTF-16 copy of it. `seed`
// starts it off: a table that holds names anyone may choose seeds it per process.
std::uint32_t nameHash(QStringView name, std::uint64_t seed);
std::uint32_t nameHash(QLatin1StringView name, std::uint64_t seed);

} // namespace vorn
