#pragma once

#include <array>
#include <cstdint>
#include <string_view>

namespace vorn::fs {

// The 32 bytes of Finder information as they travel in the "user.com.apple.FinderInfo"
// attribute: 16 bytes of Finder information (for files: type, creator, flags, location,
// folder; for folders: window rectangle, flags, location, view) and 16 of extended Finder
// information. Numbers are big-endian. A snapshot without the attribute has none at all.
class FinderInfo {
public:
    static constexpr size_t kSize = 32;

    // Finder flags (at byte 8 for files and folders alike).
    static constexpr uint16_t kIsInvisible = 0x4000;
    static constexpr uint16_t kIsAlias = 0x8000;
    static constexpr uint16_t kHasBundle = 0x2000;
    static constexpr uint16_t kLabelMask = 0x000E;

    FinderInfo() = default;
    // Well-formed Finder information is exactly 32 bytes; anything else is no Finder information.
    static bool isWellFormed(std::string_view bytes) { return bytes.size() == kSize; }
    static FinderInfo fromBytes(std::string_view bytes);

    bool isPresent() const { return present_; }
    void clear() { *this = FinderInfo(); }
    const std::array<uint8_t, kSize>& bytes() const { return bytes_; }
    std::string_view view() const {
        return {reinterpret_cast<const char*>(bytes_.data()), bytes_.size()};
    }

    uint32_t fileType() const { return read32(0); }
    uint32_t fileCreator() const { return read32(4); }
    void setFileType(uint32_t type) { write32(0, type); }
    void setFileCreator(uint32_t creator) { write32(4, creator); }

    uint16_t finderFlags() const { return read16(8); }
    void setFinderFlags(uint16_t flags) { write16(8, flags); }
    bool isInvisible() const { return (finderFlags() & kIsInvisible) != 0; }
    void setInvisible(bool invisible);
    // The colour label 0-7 from bits 1-3 of the Finder flags.
    int label() const { return (finderFlags() & kLabelMask) >> 1; }

    bool operator==(const FinderInfo&) const = default;

private:
    uint32_t read32(size_t at) const;
    uint16_t read16(size_t at) const;
    void write32(size_t at, uint32_t value);
    void write16(size_t at, uint16_t value);

    std::array<uint8_t, kSize> bytes_{};
    bool present_ = false;
};

// A four-character code as a number ('TEXT' -> 0x54455854).
constexpr uint32_t fourCharCode(const char (&code)[5]) {
    return (uint32_t(uint8_t(code[0])) << 24) | (uint32_t(uint8_t(code[1])) << 16) |
           (uint32_t(uint8_t(code[2])) << 8) | uint32_t(uint8_t(code[3]));
}

} // namespace vorn::fs
