/*
 * Opens a binary property list and decodes its objects on request. open checks the header, the
 * trailer and the extent of the offset table, and readObject relies on those checks when it turns
 * a reference into an offset and then into a PlistObject. object adds an error message to its
 * faults, and valueForKey uses object to find dictionary members. Strings and data stay in the
 * reader's buffer until string or data copies them out.
 */
#include "core/archive/BinaryPlistReader.h"

#include "core/archive/ArchiveError.h"
#include "core/archive/BinaryPlistFormat.h"

#include <cstring>

namespace vorn::archive {

using namespace bplist;

namespace {

constexpr const char* kLocHeader = "BF9F386C-C949-412A-973F-85499156A811";
constexpr const char* kLocTable = "2FA9CA6A-5CB8-4341-8948-D542650A3402";
constexpr const char* kLocReference = "A8522684-989A-40FB-9273-C38B957F8E62";
constexpr const char* kLocExtent = "49A945CA-81A2-4F44-9583-FA636F76C2A9";
constexpr const char* kLocMarker = "F25D60C4-2A98-40D8-819F-19516FA8C819";

// Zero must fail here, since open divides the table's length by the offset width.
bool validWidth(int size) {
    return size == 1 || size == 2 || size == 4 || size == 8;
}

} // namespace

// count is in characters, so a UTF-16 string takes 2 * count bytes; readObject has checked that
// extent.
QString PlistObject::string() const {
    if (!utf16) return QString::fromLatin1(reinterpret_cast<const char*>(bytes), qsizetype(count));
    QString s(qsizetype(count), Qt::Uninitialized);
    for (std::uint64_t i = 0; i < count; ++i)
        s[qsizetype(i)] = QChar(static_cast<char16_t>((bytes[2 * i] << 8) | bytes[2 * i + 1]));
    return s;
}

// Copies the bytes, so the result may outlive the reader.
QByteArray PlistObject::data() const {
    return QByteArray(reinterpret_cast<const char*>(bytes), qsizetype(count));
}

bool PlistObject::isString(const char* text) const {
    if (type != PlistType::String) return false;
    const std::size_t n = std::strlen(text);
    // Equal lengths keep memcmp inside the string's bytes, which have no terminating zero.
    if (count != n) return false;
    if (!utf16) return std::memcmp(bytes, text, n) == 0;
    for (std::size_t i = 0; i < n; ++i)
        if (bytes[2 * i] != 0 || bytes[2 * i + 1] != static_cast<unsigned char>(text[i]))
            return false;
    return true;
}

Result<BinaryPlistReader> BinaryPlistReader::open(QByteArray bytes) {
    const auto size = static_cast<std::uint64_t>(bytes.size());
    // The smallest file accepted has 42 bytes: 8 of header, 32 of trailer, one for an object and
    // one for the table. The size is tested first so that memcmp and the trailer reads stay in the
    // buffer.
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
    // Dividing avoids the overflow that multiplying a huge object count could cause. With tableEnd
    // 100, tableOffset_ 80 and 2-byte offsets there is room for 10 objects.
    if (r.tableOffset_ <= kHeaderSize || r.tableOffset_ > tableEnd ||
        r.objectCount_ > (tableEnd - r.tableOffset_) / std::uint64_t(r.offsetSize_))
        return corruptArchive(kLocTable, QStringLiteral("offset table out of bounds"));
    return r;
}

Result<PlistObject> BinaryPlistReader::object(std::uint64_t ref) const {
    PlistObject o;
    switch (readObject(ref, o)) {
    case ObjectFault::None:
        return o;
    case ObjectFault::Reference:
        return corruptArchive(kLocReference, QStringLiteral("reference %1 out of range").arg(ref));
    case ObjectFault::Offset:
        return corruptArchive(kLocReference, QStringLiteral("object %1 has a bad offset").arg(ref));
    case ObjectFault::Extent:
        return corruptArchive(kLocExtent,
                              QStringLiteral("object %1 runs past its bounds").arg(ref));
    case ObjectFault::IntegerRange:
        return corruptArchive(kLocMarker, QStringLiteral("integer %1 out of range").arg(ref));
    // Handled below the switch, where the marker byte is read again for the message.
    case ObjectFault::Marker:
        break;
    }
    // The offset was good, or the fault would have been another.
    const std::uint8_t marker =
        data_[readBigEndian(data_ + tableOffset_ + ref * std::uint64_t(offsetSize_), offsetSize_)];
    return corruptArchive(
        kLocMarker,
        QStringLiteral("object %1 has unknown marker 0x%2").arg(ref).arg(marker, 2, 16));
}

Result<std::optional<std::uint64_t>> BinaryPlistReader::indexOfKey(const PlistObject& dictionary,
                                                                   const char* key) const {
    // Compares addresses, then references, without decoding a key. A miss doesn't prove the key
    // absent, as the same text may be stored as another object, so the full search follows.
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
        // A key seen before keeps its slot; a new one takes the next in turn, overwriting the
        // earliest filled once eight are in use.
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
    // Values follow the keys: with 3 pairs, the value of key 1 is member 4.
    Result<PlistObject> v = object(dictionary.value(**index));
    if (!v) return v.error();
    return std::optional<PlistObject>(*v);
}

} // namespace vorn::archive
