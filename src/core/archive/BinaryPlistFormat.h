#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>

// Markers and layout of the binary property-list format, shared by its reader and writer.
namespace vorn::archive::bplist {

inline constexpr char kHeader[] = "bplist00";
inline constexpr std::size_t kHeaderSize = 8;
inline constexpr std::size_t kTrailerSize = 32;

// High nibble of an object's marker byte.
enum Marker : std::uint8_t {
    kSimple = 0x00, // null, false, true
    kInteger = 0x10,
    kReal = 0x20,
    kDate = 0x30,
    kData = 0x40,
    kAsciiString = 0x50,
    kUtf16String = 0x60,
    kUid = 0x80,
    kArray = 0xA0,
    kSet = 0xC0,
    kDictionary = 0xD0,
};
inline constexpr std::uint8_t kFalse = 0x08;
inline constexpr std::uint8_t kTrue = 0x09;
inline constexpr std::uint8_t kNull = 0x00;
inline constexpr std::uint8_t kDateMarker = 0x33; // always an 8-byte float
// A low nibble of 0xF means the count follows as an integer object.
inline constexpr std::uint8_t kCountFollows = 0x0F;

// Bytes needed to hold value in big-endian form: 1, 2, 4 or 8.
inline int bytesFor(std::uint64_t value) {
    if (value <= 0xFF) return 1;
    if (value <= 0xFFFF) return 2;
    if (value <= 0xFFFFFFFFu) return 4;
    return 8;
}

template <typename T> T fromBigEndian(const unsigned char* p) {
    T v;
    std::memcpy(&v, p, sizeof v);
    if constexpr (std::endian::native == std::endian::little) {
        if constexpr (sizeof v == 2) return T(__builtin_bswap16(v));
        if constexpr (sizeof v == 4) return T(__builtin_bswap32(v));
        if constexpr (sizeof v == 8) return T(__builtin_bswap64(v));
    }
    return v;
}

// The widths references and offsets come in are read with one load each: a catalog's reading
// does little else.
inline std::uint64_t readBigEndian(const unsigned char* p, int size) {
    switch (size) {
    case 1:
        return p[0];
    case 2:
        return fromBigEndian<std::uint16_t>(p);
    case 4:
        return fromBigEndian<std::uint32_t>(p);
    case 8:
        return fromBigEndian<std::uint64_t>(p);
    default: {
        std::uint64_t v = 0;
        for (int i = 0; i < size; ++i)
            v = (v << 8) | p[i];
        return v;
    }
    }
}

} // namespace vorn::archive::bplist
