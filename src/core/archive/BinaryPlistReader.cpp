#include "core/archive/BinaryPlistReader.h"

#include "core/archive/ArchiveError.h"
#include "core/archive/BinaryPlistFormat.h"

#include <bit>
#include <cstring>
#include <limits>

namespace vorn::archive {

using namespace bplist;

namespace {

constexpr const char* kLocHeader = "BF9F386C-C949-412A-973F-85499156A811";
constexpr const char* kLocTable = "2FA9CA6A-5CB8-4341-8948-D542650A3402";
constexpr const char* kLocReference = "A8522684-989A-40FB-9273-C38B957F8E62";
constexpr const char* kLocExtent = "49A945CA-81A2-4F44-9583-FA636F76C2A9";
constexpr const char* kLocMarker = "F25D60C4-2A98-40D8-819F-19516FA8C819";

bool validWidth(int size) {
    return size == 1 || size == 2 || size == 4 || size == 8;
}

} // namespace

QString PlistObject::string() const {
    if (!utf16) return QString::fromLatin1(reinterpret_cast<const char*>(bytes), qsizetype(count));
    QString s(qsizetype(count), Qt::Uninitialized);
    for (std::uint64_t i = 0; i < count; ++i)
        s[qsizetype(i)] = QChar(static_cast<char16_t>((bytes[2 * i] << 8) | bytes[2 * i + 1]));
    return s;
}

QByteArray PlistObject::data() const {
    return QByteArray(reinterpret_cast<const char*>(bytes), qsizetype(count));
}

bool PlistObject::isString(const char* text) const {
    if (type != PlistType::String) return false;
    const std::size_t n = std::strlen(text);
    if (count != n) return false;
    if (!utf16) return std::memcmp(bytes, text, n) == 0;
    for (std::size_t i = 0; i < n; ++i)
        if (bytes[2 * i] != 0 || bytes[2 * i + 1] != static_cast<unsigned char>(text[i]))
            return false;
    return true;
}

Result<BinaryPlistReader> BinaryPlistReader::open(QByteArray bytes) {
    const auto size = static_cast<std::uint64_t>(bytes.size());
    if (size < kHeaderSize + kTrailerSize + 2 ||
        std::memcmp(bytes.constData(), kHeader, kHeaderSize) != 0)
        return corruptArchive(kLocHeader, QStringLiteral("not a binary property list"));

    BinaryPlistReader r;
    r.bytes_ = std::move(bytes);
    r.data_ = reinterpret_cast<const unsigned char*>(r.bytes_.constData());
    const unsigned char* trailer = r.data_ + size - kTrailerSize;
    r.offsetSize_ = trailer[6];
    r.refSize_ = trailer[7];
    r.objectCount_ = readBigEndian(trailer + 8, 8);
    r.top_ = readBigEndian(trailer + 16, 8);
    r.tableOffset_ = readBigEndian(trailer + 24, 8);

    if (!validWidth(r.offsetSize_) || !validWidth(r.refSize_) || r.objectCount_ == 0 ||
        r.top_ >= r.objectCount_)
        return corruptArchive(kLocHeader, QStringLiteral("bad trailer"));
    const std::uint64_t tableEnd = size - kTrailerSize;
    if (r.tableOffset_ <= kHeaderSize || r.tableOffset_ > tableEnd ||
        r.objectCount_ > (tableEnd - r.tableOffset_) / std::uint64_t(r.offsetSize_))
        return corruptArchive(kLocTable, QStringLiteral("offset table out of bounds"));
    return r;
}

Result<PlistObject> BinaryPlistReader::object(std::uint64_t ref) const {
    if (ref >= objectCount_)
        return corruptArchive(kLocReference, QStringLiteral("reference %1 out of range").arg(ref));
    const std::uint64_t offset =
        readBigEndian(data_ + tableOffset_ + ref * std::uint64_t(offsetSize_), offsetSize_);
    if (offset < kHeaderSize || offset >= tableOffset_)
        return corruptArchive(kLocReference, QStringLiteral("object %1 has a bad offset").arg(ref));

    const unsigned char* p = data_ + offset;
    std::uint64_t avail = tableOffset_ - offset; // bytes from the marker to the end of the objects
    const auto outOfBounds = [ref] {
        return corruptArchive(kLocExtent,
                              QStringLiteral("object %1 runs past its bounds").arg(ref));
    };
    const std::uint8_t marker = p[0];
    const std::uint8_t type = marker & 0xF0;
    const std::uint8_t low = marker & 0x0F;
    ++p;
    --avail;

    PlistObject o;
    switch (type) {
    case kSimple:
        if (marker == kNull)
            o.type = PlistType::Null;
        else if (marker == kFalse || marker == kTrue) {
            o.type = PlistType::Bool;
            o.boolean = marker == kTrue;
        } else
            break;
        return o;
    case kInteger: {
        if (low > 4) break;
        const std::uint64_t size = 1u << low;
        if (size > avail) return outOfBounds();
        o.type = PlistType::Integer;
        if (size <= 8) {
            // 1, 2 and 4 bytes are unsigned; 8 bytes are signed.
            o.integer = static_cast<std::int64_t>(readBigEndian(p, int(size)));
            return o;
        }
        const std::uint64_t high = readBigEndian(p, 8);
        const std::uint64_t value = readBigEndian(p + 8, 8);
        if (high == 0) {
            o.integer = static_cast<std::int64_t>(value);
            o.integerIsUnsigned = value > std::uint64_t(std::numeric_limits<std::int64_t>::max());
        } else if (high == ~std::uint64_t(0) && (value >> 63) != 0) {
            o.integer = static_cast<std::int64_t>(value);
        } else {
            return corruptArchive(kLocMarker, QStringLiteral("integer %1 out of range").arg(ref));
        }
        return o;
    }
    case kReal:
    case kDate: {
        if (type == kDate && marker != kDateMarker) break;
        if (low != 2 && low != 3) break;
        const std::uint64_t size = 1u << low;
        if (size > avail) return outOfBounds();
        o.type = type == kDate ? PlistType::Date : PlistType::Real;
        o.real = size == 4 ? double(std::bit_cast<float>(std::uint32_t(readBigEndian(p, 4))))
                           : std::bit_cast<double>(readBigEndian(p, 8));
        return o;
    }
    case kUid: {
        const std::uint64_t size = std::uint64_t(low) + 1;
        if (size > 8) break;
        if (size > avail) return outOfBounds();
        o.type = PlistType::Uid;
        o.uid = readBigEndian(p, int(size));
        return o;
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
            if (size + 1 > avail) return outOfBounds();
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
        if (count > avail / unit) return outOfBounds();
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
        return o;
    }
    default:
        break;
    }
    return corruptArchive(
        kLocMarker,
        QStringLiteral("object %1 has unknown marker 0x%2").arg(ref).arg(marker, 2, 16));
}

Result<std::optional<std::uint64_t>> BinaryPlistReader::indexOfKey(const PlistObject& dictionary,
                                                                   const char* key) const {
    for (const KnownKey& known : knownKeys_) {
        if (known.text != key) continue;
        for (std::uint64_t i = 0; i < dictionary.count; ++i)
            if (dictionary.key(i) == known.ref) return std::optional<std::uint64_t>(i);
        break;
    }
    for (std::uint64_t i = 0; i < dictionary.count; ++i) {
        const std::uint64_t ref = dictionary.key(i);
        Result<PlistObject> k = object(ref);
        if (!k) return k.error();
        if (!k->isString(key)) continue;
        KnownKey* slot = nullptr;
        for (KnownKey& known : knownKeys_)
            if (known.text == key) slot = &known;
        if (!slot) {
            slot = &knownKeys_[nextKnownKey_];
            nextKnownKey_ = (nextKnownKey_ + 1) % knownKeys_.size();
        }
        *slot = KnownKey{key, ref};
        return std::optional<std::uint64_t>(i);
    }
    return std::optional<std::uint64_t>();
}

Result<std::optional<PlistObject>> BinaryPlistReader::valueForKey(const PlistObject& dictionary,
                                                                  const char* key) const {
    Result<std::optional<std::uint64_t>> index = indexOfKey(dictionary, key);
    if (!index) return index.error();
    if (!index->has_value()) return std::optional<PlistObject>();
    Result<PlistObject> v = object(dictionary.value(**index));
    if (!v) return v.error();
    return std::optional<PlistObject>(*v);
}

} // namespace vorn::archive
