#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

// The layout of the run-log file and its details file (docs/run-log-format.md). Integers are
// little-endian and structures packed.
namespace vorn::engine::runlog {

inline constexpr std::uint32_t kLogMagic = 0x00AEEE02;
inline constexpr std::uint32_t kDetailsMagic = 0x3E283133;
// Magic, then the run-level details offset (always 0).
inline constexpr std::size_t kLogHeaderSize = 12;
// Code u16, error domain u8, error code i32, details offset u64.
inline constexpr std::size_t kEventSize = 15;

// An entry's event count is one byte and its path length two.
inline constexpr unsigned kMaxEventsPerEntry = 255;
inline constexpr std::size_t kMaxPathBytes = 65535;

// The action of an entry that belongs to no item (and of item entries that only carry errors),
// and of a folder. A folder-action entry changes nothing an item already has, which is why long
// climbs and the continuation of a full entry use it.
inline constexpr std::uint8_t kErrorAction = 5;
inline constexpr std::uint8_t kDirectoryAction = 6;

// The relative path of an item entry that stays at the previous entry's item.
inline constexpr char kStayHere = '.';

template <typename T> void appendLittleEndian(std::string& out, T value) {
    using U = std::make_unsigned_t<T>;
    const U bits = static_cast<U>(value);
    for (std::size_t i = 0; i < sizeof(T); ++i)
        out.push_back(static_cast<char>((bits >> (8 * i)) & 0xFF));
}

} // namespace vorn::engine::runlog
