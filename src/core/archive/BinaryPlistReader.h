#pragma once

#include "core/archive/BinaryPlistFormat.h"
#include "core/util/Result.h"

#include <QByteArray>
#include <QString>

#include <array>
#include <cstdint>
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
    // The value under an ASCII key of a dictionary object; nothing when the key is absent.
    // The key is a string literal: keys found are remembered by their text's address, so text
    // that is freed or reused could later be taken for another key.
    Result<std::optional<PlistObject>> valueForKey(const PlistObject& dictionary,
                                                   const char* key) const;

private:
    BinaryPlistReader() = default;
    // The index of the key among the dictionary's, looked up by reference in the cache first.
    Result<std::optional<std::uint64_t>> indexOfKey(const PlistObject& dictionary,
                                                    const char* key) const;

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

} // namespace vorn::archive
