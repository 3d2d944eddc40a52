/*
 * Decodes and edits a fixed-size block of Finder information. Multi-byte fields are big-endian and
 * are taken apart and put together byte by byte, so results don't depend on the machine's byte
 * order.
 */
#include "core/fs/FinderInfo.h"

#include <cstring>

namespace vorn::fs {

FinderInfo FinderInfo::fromBytes(std::string_view bytes) {
    FinderInfo info;
    // Malformed input yields information that isn't marked present; the copy below takes kSize
    // bytes with no length check of its own.
    if (!isWellFormed(bytes)) return info;
    std::memcpy(info.bytes_.data(), bytes.data(), kSize);
    info.present_ = true;
    return info;
}

void FinderInfo::setInvisible(bool invisible) {
    const uint16_t flags = finderFlags();
    // Changes just the kIsInvisible bit and writes the other flags back as read.
    setFinderFlags(invisible ? uint16_t(flags | kIsInvisible) : uint16_t(flags & ~kIsInvisible));
}

uint32_t FinderInfo::read32(size_t at) const {
    return (uint32_t(bytes_[at]) << 24) | (uint32_t(bytes_[at + 1]) << 16) |
           (uint32_t(bytes_[at + 2]) << 8) | uint32_t(bytes_[at + 3]);
}

uint16_t FinderInfo::read16(size_t at) const {
    // For example, the bytes 0x40 and 0x01 give 0x4001.
    return uint16_t((bytes_[at] << 8) | bytes_[at + 1]);
}

// Any change makes the information present: a snapshot without it gets zeroed Finder
// information carrying just that change.
void FinderInfo::write32(size_t at, uint32_t value) {
    bytes_[at] = uint8_t(value >> 24);
    bytes_[at + 1] = uint8_t(value >> 16);
    bytes_[at + 2] = uint8_t(value >> 8);
    bytes_[at + 3] = uint8_t(value);
    present_ = true;
}

void FinderInfo::write16(size_t at, uint16_t value) {
    bytes_[at] = uint8_t(value >> 8);
    bytes_[at + 1] = uint8_t(value);
    present_ = true;
}

} // namespace vorn::fs
