#pragma once

#include "core/archive/BinaryPlistFormat.h"
#include "core/util/Result.h"

#include <QByteArray>
#include <QString>

#include <array>
#include <bit>
#include <cstdint>
#include <limits>
#include <optional>

namespace vorn::archive {

enum class PlistType { Null, Bool, Integer, Real, Date, Data, String, Uid, Array, Set, Dictionary };

// One object of a binary property list, read in place: scalars carry their value, strings and
// data point into the file's bytes, containers hold their member references. Valid as long as
// the reader that made it.
struct PlistObject {
    PlistType type = PlistType::Null;
    bool boolean = false;
    std::int64_t integer = 0;
    bool integerIsUnsigned = false; // a 16-byte integer above the signed range; bits in integer
    double real = 0;                // reals, and dates as seconds since 2001
    std::uint64_t uid = 0;
    const unsigned char* bytes = nullptr; // data, string characters, container references
    std::uint64_t count = 0;              // bytes of data, characters of a string, members
    bool utf16 = false;                   // string in UTF-16 big-endian, else ASCII
    int refSize = 0;

    QString string() const;
    QByteArray data() const;
    // Member i of an array or set; key i and value i of a dictionary.
    std::uint64_t member(std::uint64_t i) const {
        return bplist::readBigEndian(bytes + i * refSize, refSize);
    }
    std::uint64_t key(std::uint64_t i) const { return member(i); }
    std::uint64_t value(std::uint64_t i) const { return member(count + i); }

    // Whether this is a string equal to text (ASCII text, as keys and class names are).
    bool isString(const char* text) const;
};

// What kept an object from being read, if anything.
enum class ObjectFault : std::uint8_t { None, Reference, Offset, Extent, Marker, IntegerRange };

// Reads a binary property list lazily: nothing is built up front, and every object is checked
// against the file's bounds when it is asked for, so damaged or hostile input gives an error,
// never a read outside the buffer.
class BinaryPlistReader {
public:
    static Result<BinaryPlistReader> open(QByteArray bytes);

    std::uint64_t objectCount() const { return objectCount_; }
    std::uint64_t byteCount() const { return std::uint64_t(bytes_.size()); }
    std::uint64_t topObject() const { return top_; }

    Result<PlistObject> object(std::uint64_t ref) const;
    // The object as object() gives it, without an error made: false where object() gives one,
    // which it then says. For the loops that read every object of a large archive.
    bool read(std::uint64_t ref, PlistObject& o) const {
        return readObject(ref, o) == ObjectFault::None;
    }
    // The value under an ASCII key of a dictionary object; nothing when the key is absent.
    // The key is a string literal: keys found are remembered by their text's address, so text
    // that is freed or reused could later be taken for another key.
    Result<std::optional<PlistObject>> valueForKey(const PlistObject& dictionary,
                                                   const char* key) const;
    // The reference valueForKey last found key under, if any: a dictionary that holds it among
    // its keys holds the key there.
    bool knownKey(const char* key, std::uint64_t& ref) const {
        for (const KnownKey& known : knownKeys_)
            if (known.text == key) {
                ref = known.ref;
                return known.text != nullptr;
            }
        return false;
    }
    // The uid of a UID object, as read() reads it; false where it isn't one or doesn't read.
    bool readUid(std::uint64_t ref, std::uint64_t& uid) const {
        if (ref >= objectCount_) return false;
        const std::uint64_t offset =
            bplist::readBigEndian(data_ + tableOffset_ + ref * std::uint64_t(offsetSize_), offsetSize_);
        if (offset < bplist::kHeaderSize || offset >= tableOffset_) return false;
        const std::uint8_t marker = data_[offset];
        const std::uint64_t size = std::uint64_t(marker & 0x0F) + 1;
        if ((marker & 0xF0) != bplist::kUid || size > 8 || size > tableOffset_ - offset - 1)
            return false;
        uid = bplist::readBigEndian(data_ + offset + 1, int(size));
        return true;
    }

private:
    BinaryPlistReader() = default;
    // The index of the key among the dictionary's, looked up by reference in the cache first.
    Result<std::optional<std::uint64_t>> indexOfKey(const PlistObject& dictionary,
                                                    const char* key) const;
    inline ObjectFault readObject(std::uint64_t ref, PlistObject& o) const;

    QByteArray bytes_;
    const unsigned char* data_ = nullptr;
    std::uint64_t tableOffset_ = 0; // objects lie in [header, tableOffset_)
    std::uint64_t objectCount_ = 0;
    std::uint64_t top_ = 0;
    int offsetSize_ = 0;
    int refSize_ = 0;
    // Archives write each key once and refer to it from every dictionary: the reference a key
    // was last found under is tried before any key object is read. By the key text's address.
    struct KnownKey {
        const char* text = nullptr;
        std::uint64_t ref = 0;
    };
    mutable std::array<KnownKey, 8> knownKeys_{};
    mutable std::size_t nextKnownKey_ = 0;
};

ObjectFault BinaryPlistReader::readObject(std::uint64_t ref, PlistObject& o) const {
    using namespace bplist;
    if (ref >= objectCount_) return ObjectFault::Reference;
    const std::uint64_t offset =
        readBigEndian(data_ + tableOffset_ + ref * std::uint64_t(offsetSize_), offsetSize_);
    if (offset < kHeaderSize || offset >= tableOffset_) return ObjectFault::Offset;

    const unsigned char* p = data_ + offset;
    std::uint64_t avail = tableOffset_ - offset; // bytes from the marker to the end of the objects
    const std::uint8_t marker = p[0];
    const std::uint8_t type = marker & 0xF0;
    const std::uint8_t low = marker & 0x0F;
    ++p;
    --avail;

    o = PlistObject();
    switch (type) {
    case kSimple:
        if (marker == kNull)
            o.type = PlistType::Null;
        else if (marker == kFalse || marker == kTrue) {
            o.type = PlistType::Bool;
            o.boolean = marker == kTrue;
        } else
            break;
        return ObjectFault::None;
    case kInteger: {
        if (low > 4) break;
        const std::uint64_t size = 1u << low;
        if (size > avail) return ObjectFault::Extent;
        o.type = PlistType::Integer;
        if (size <= 8) {
            // 1, 2 and 4 bytes are unsigned; 8 bytes are signed.
            o.integer = static_cast<std::int64_t>(readBigEndian(p, int(size)));
            return ObjectFault::None;
        }
        const std::uint64_t high = readBigEndian(p, 8);
        const std::uint64_t value = readBigEndian(p + 8, 8);
        if (high == 0) {
            o.integer = static_cast<std::int64_t>(value);
            o.integerIsUnsigned = value > std::uint64_t(std::numeric_limits<std::int64_t>::max());
        } else if (high == ~std::uint64_t(0) && (value >> 63) != 0) {
            o.integer = static_cast<std::int64_t>(value);
        } else {
            return ObjectFault::IntegerRange;
        }
        return ObjectFault::None;
    }
    case kReal:
    case kDate: {
        if (type == kDate && marker != kDateMarker) break;
        if (low != 2 && low != 3) break;
        const std::uint64_t size = 1u << low;
        if (size > avail) return ObjectFault::Extent;
        o.type = type == kDate ? PlistType::Date : PlistType::Real;
        o.real = size == 4 ? double(std::bit_cast<float>(std::uint32_t(readBigEndian(p, 4))))
                           : std::bit_cast<double>(readBigEndian(p, 8));
        return ObjectFault::None;
    }
    case kUid: {
        const std::uint64_t size = std::uint64_t(low) + 1;
        if (size > 8) break;
        if (size > avail) return ObjectFault::Extent;
        o.type = PlistType::Uid;
        o.uid = readBigEndian(p, int(size));
        return ObjectFault::None;
    }
    case kData:
    case kAsciiString:
    case kUtf16String:
    case kArray:
    case kSet:
    case kDictionary: {
        std::uint64_t count = low;
        if (low == kCountFollows) {
            if (avail < 1 || (p[0] & 0xF0) != kInteger || (p[0] & 0x0F) > 3) break;
            const std::uint64_t size = 1u << (p[0] & 0x0F);
            if (size + 1 > avail) return ObjectFault::Extent;
            count = readBigEndian(p + 1, int(size));
            p += size + 1;
            avail -= size + 1;
        }
        std::uint64_t unit = 1;
        if (type == kUtf16String)
            unit = 2;
        else if (type == kArray || type == kSet)
            unit = std::uint64_t(refSize_);
        else if (type == kDictionary)
            unit = 2 * std::uint64_t(refSize_);
        if (count > avail / unit) return ObjectFault::Extent;
        o.bytes = p;
        o.count = count;
        o.refSize = refSize_;
        switch (type) {
        case kData:
            o.type = PlistType::Data;
            break;
        case kAsciiString:
            o.type = PlistType::String;
            break;
        case kUtf16String:
            o.type = PlistType::String;
            o.utf16 = true;
            break;
        case kArray:
            o.type = PlistType::Array;
            break;
        case kSet:
            o.type = PlistType::Set;
            break;
        default:
            o.type = PlistType::Dictionary;
            break;
        }
        return ObjectFault::None;
    }
    default:
        break;
    }
    return ObjectFault::Marker;
}

} // namespace vorn::archive
