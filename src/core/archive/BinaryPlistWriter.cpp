/*
 * Collects encoded scalars and container references in flat buffers and lays them out as one file
 * at the end. The add methods for scalars encode a whole object, marker included, and pass it to
 * addScalar, which stores it or returns the reference of an equal shared one. Containers keep
 * their references in refs_, and entries_ records the range and kind behind each PlistRef. finish
 * walks the entries twice, first to measure and then to write, so reserved slots must be filled
 * before it runs.
 */
#include "core/archive/BinaryPlistWriter.h"

#include "core/archive/BinaryPlistFormat.h"
#include "core/util/InternalError.h"

#include <QHashFunctions>

#include <bit>
#include <cstring>
#include <limits>

namespace vorn::archive {

using namespace bplist;

namespace {

// appendEntry refuses to hand out this value, so it can't be mistaken for a real reference.
constexpr PlistRef kEmptySlot = std::numeric_limits<PlistRef>::max();

template <typename Bytes> void appendBigEndian(Bytes& out, std::uint64_t value, int size) {
    for (int i = size - 1; i >= 0; --i)
        out.push_back(static_cast<char>((value >> (8 * i)) & 0xFF));
}

// Integer markers hold the width as a power of two, so 4 bytes give 2. Expects a width from
// bytesFor.
int log2Size(int size) {
    return size == 1 ? 0 : size == 2 ? 1 : size == 4 ? 2 : 3;
}

// Counts up to 14 fit in the marker itself. An ASCII string of 200 characters starts with 5F 10
// C8: count follows, one-byte integer, 200.
template <typename Bytes> void appendMarker(Bytes& out, std::uint8_t type, std::uint64_t count) {
    if (count < kCountFollows) {
        out.push_back(static_cast<char>(type | count));
        return;
    }
    out.push_back(static_cast<char>(type | kCountFollows));
    const int size = bytesFor(count);
    out.push_back(static_cast<char>(kInteger | log2Size(size)));
    appendBigEndian(out, count, size);
}

// Must agree with putMarker in finish, or the buffer there gets the wrong size. A count of 300
// takes 4 bytes: two markers and a 2-byte count.
std::size_t markerSize(std::uint64_t count) {
    return count < kCountFollows ? 1 : 2 + bytesFor(count);
}

} // namespace

BinaryPlistWriter::BinaryPlistWriter() {
    // The size must be a power of two because positions are found by masking with size - 1;
    // growIndex doubles it, which keeps that true.
    index_.assign(1024, kEmptySlot);
}

QByteArrayView BinaryPlistWriter::scalarBytes(const Entry& entry) const {
    return QByteArrayView(scalars_.data() + entry.start, entry.length);
}

void BinaryPlistWriter::growIndex() {
    std::vector<PlistRef> bigger(index_.size() * 2, kEmptySlot);
    const std::size_t mask = bigger.size() - 1;
    for (PlistRef ref : index_) {
        if (ref == kEmptySlot) continue;
        // The index holds no hashes, so each is computed again from the stored bytes. The scalars
        // are known to differ, so the probe looks for a free slot without comparing them.
        std::size_t pos = qHash(scalarBytes(entries_[ref])) & mask;
        while (bigger[pos] != kEmptySlot)
            pos = (pos + 1) & mask;
        bigger[pos] = ref;
    }
    index_.swap(bigger);
}

PlistRef BinaryPlistWriter::appendEntry(Entry entry) {
    if (entries_.size() >= kEmptySlot)
        throw InternalErrorException("property list has too many objects");
    entries_.push_back(entry);
    return static_cast<PlistRef>(entries_.size() - 1);
}

PlistRef BinaryPlistWriter::addScalar(QByteArrayView encoded, bool shared) {
    if (!shared) {
        const std::uint64_t start = static_cast<std::uint64_t>(scalars_.size());
        scalars_.append(encoded.data(), std::size_t(encoded.size()));
        return appendEntry({start, static_cast<std::uint32_t>(encoded.size()), Kind::Scalar});
    }
    // Keeping at least half the slots empty ensures that the probe below ends. Growing must come
    // before mask and pos are computed, since it changes both. With 1024 slots, the first shared
    // add after 512 distinct scalars triggers it.
    if ((indexed_ + 1) * 2 > index_.size()) growIndex();
    const std::size_t mask = index_.size() - 1;
    std::size_t pos = qHash(encoded) & mask;
    while (index_[pos] != kEmptySlot) {
        const PlistRef candidate = index_[pos];
        // The marker is part of the compared bytes, so objects of different types don't merge: the
        // integer 1 is 10 01, true is 09.
        if (scalarBytes(entries_[candidate]) == encoded) return candidate;
        pos = (pos + 1) & mask;
    }
    const std::uint64_t start = static_cast<std::uint64_t>(scalars_.size());
    scalars_.append(encoded.data(), std::size_t(encoded.size()));
    const PlistRef ref =
        appendEntry({start, static_cast<std::uint32_t>(encoded.size()), Kind::Scalar});
    // pos is still the empty slot where the probe stopped, as index_ hasn't changed since.
    index_[pos] = ref;
    ++indexed_;
    return ref;
}

// One character from 0x80 up puts the whole string in UTF-16: "A" followed by U+00E9 becomes 62 00
// 41 00 E9. The count is in UTF-16 units, so a surrogate pair counts as two.
PlistRef BinaryPlistWriter::addString(const QString& value) {
    scratch_.clear();
    bool ascii = true;
    for (QChar c : value)
        if (c.unicode() >= 0x80) {
            ascii = false;
            break;
        }
    if (ascii) {
        appendMarker(scratch_, kAsciiString, static_cast<std::uint64_t>(value.size()));
        for (QChar c : value)
            scratch_.push_back(static_cast<char>(c.unicode()));
    } else {
        appendMarker(scratch_, kUtf16String, static_cast<std::uint64_t>(value.size()));
        for (QChar c : value)
            appendBigEndian(scratch_, c.unicode(), 2);
    }
    return addScalar(QByteArrayView(scratch_.data(), qsizetype(scratch_.size())), true);
}

// The reader takes widths below 8 bytes as unsigned, so 200 fits in one byte (10 C8), while -1
// needs all eight to keep its sign.
PlistRef BinaryPlistWriter::addInteger(std::int64_t value) {
    scratch_.clear();
    // Negative values and those past 32 bits take the signed 8-byte form.
    const int size = value < 0 ? 8 : bytesFor(static_cast<std::uint64_t>(value));
    scratch_.push_back(static_cast<char>(kInteger | log2Size(size)));
    appendBigEndian(scratch_, static_cast<std::uint64_t>(value), size);
    return addScalar(QByteArrayView(scratch_.data(), qsizetype(scratch_.size())), true);
}

PlistRef BinaryPlistWriter::addUnsigned(std::uint64_t value) {
    // Sending these through addInteger gives equal numbers the same encoding, and so one object,
    // whichever method adds them.
    if (value <= static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max()))
        return addInteger(static_cast<std::int64_t>(value));
    scratch_.clear();
    scratch_.push_back(static_cast<char>(kInteger | 4));
    // The zero upper half tells the reader that the value is positive although its top bit is set.
    appendBigEndian(scratch_, 0, 8);
    appendBigEndian(scratch_, value, 8);
    return addScalar(QByteArrayView(scratch_.data(), qsizetype(scratch_.size())), true);
}

PlistRef BinaryPlistWriter::addReal(double value) {
    scratch_.clear();
    scratch_.push_back(static_cast<char>(kReal | 3));
    appendBigEndian(scratch_, std::bit_cast<std::uint64_t>(value), 8);
    return addScalar(QByteArrayView(scratch_.data(), qsizetype(scratch_.size())), false);
}

PlistRef BinaryPlistWriter::addBool(bool value) {
    const char marker = static_cast<char>(value ? kTrue : kFalse);
    return addScalar(QByteArrayView(&marker, 1), true);
}

PlistRef BinaryPlistWriter::addDate(double secondsSince2001) {
    scratch_.clear();
    scratch_.push_back(static_cast<char>(kDateMarker));
    appendBigEndian(scratch_, std::bit_cast<std::uint64_t>(secondsSince2001), 8);
    return addScalar(QByteArrayView(scratch_.data(), qsizetype(scratch_.size())), false);
}

PlistRef BinaryPlistWriter::addData(QByteArrayView value) {
    scratch_.clear();
    appendMarker(scratch_, kData, static_cast<std::uint64_t>(value.size()));
    scratch_.append(value.data(), std::size_t(value.size()));
    return addScalar(QByteArrayView(scratch_.data(), qsizetype(scratch_.size())), false);
}

// The low nibble is the byte count less one, not a power of two as for integers: 300 becomes 81 01
// 2C.
PlistRef BinaryPlistWriter::addUid(std::uint64_t value) {
    scratch_.clear();
    const int size = bytesFor(value);
    scratch_.push_back(static_cast<char>(kUid | (size - 1)));
    appendBigEndian(scratch_, value, size);
    return addScalar(QByteArrayView(scratch_.data(), qsizetype(scratch_.size())), false);
}

// The Reserved kind lets fillContainer accept the slot once and makes finish throw if it is still
// unfilled.
PlistRef BinaryPlistWriter::reserve() {
    return appendEntry({0, 0, Kind::Reserved});
}

void BinaryPlistWriter::fillContainer(PlistRef slot, Kind kind, std::span<const PlistRef> first,
                                      std::span<const PlistRef> second) {
    VORN_ASSERT(slot < entries_.size() && entries_[slot].kind == Kind::Reserved,
                "container slot was not reserved or is filled already");
    VORN_ASSERT(kind != Kind::Dictionary || first.size() == second.size(),
                "dictionary keys and values differ in number");
    const std::uint64_t start = refs_.size();
    // A member need only exist, not be filled, so containers may refer to slots that are still
    // reserved, themselves included.
    for (PlistRef r : first)
        VORN_ASSERT(r < entries_.size(), "reference to a missing object");
    for (PlistRef r : second)
        VORN_ASSERT(r < entries_.size(), "reference to a missing object");
    // Keys go first, then values in the same order, as PlistObject::value expects.
    refs_.insert(refs_.end(), first.begin(), first.end());
    refs_.insert(refs_.end(), second.begin(), second.end());
    // length counts references, not pairs: a dictionary of 3 pairs has length 6, which finish
    // halves for the marker.
    entries_[slot] = {start, static_cast<std::uint32_t>(first.size() + second.size()), kind};
}

void BinaryPlistWriter::setArray(PlistRef slot, std::span<const PlistRef> members) {
    fillContainer(slot, Kind::Array, members, {});
}

void BinaryPlistWriter::setDictionary(PlistRef slot, std::span<const PlistRef> keys,
                                      std::span<const PlistRef> values) {
    fillContainer(slot, Kind::Dictionary, keys, values);
}

PlistRef BinaryPlistWriter::addArray(std::span<const PlistRef> members) {
    const PlistRef slot = reserve();
    setArray(slot, members);
    return slot;
}

PlistRef BinaryPlistWriter::addDictionary(std::span<const PlistRef> keys,
                                          std::span<const PlistRef> values) {
    const PlistRef slot = reserve();
    setDictionary(slot, keys, values);
    return slot;
}

QByteArray BinaryPlistWriter::finish(PlistRef top) const {
    VORN_ASSERT(top < entries_.size(), "root object is missing");
    // The width follows from the highest reference, not the count: 256 objects still fit in one
    // byte, 257 need two.
    const int refSize = bytesFor(entries_.empty() ? 0 : entries_.size() - 1);

    // Sizes first, so the offset table's width is known before anything is written.
    std::uint64_t objectBytes = 0;
    for (const Entry& e : entries_) {
        switch (e.kind) {
        case Kind::Scalar:
            objectBytes += e.length;
            break;
        case Kind::Array:
            objectBytes += markerSize(e.length) + std::uint64_t(e.length) * refSize;
            break;
        case Kind::Dictionary:
            objectBytes += markerSize(e.length / 2) + std::uint64_t(e.length) * refSize;
            break;
        case Kind::Reserved:
            throw InternalErrorException("property list has an unfilled container");
        }
    }
    const std::uint64_t tableOffset = kHeaderSize + objectBytes;
    // Objects start below tableOffset, so a width that holds it holds their offsets too.
    const int offsetSize = bytesFor(tableOffset);
    const std::uint64_t total =
        tableOffset + entries_.size() * std::uint64_t(offsetSize) + kTrailerSize;
    if (total > static_cast<std::uint64_t>(std::numeric_limits<qsizetype>::max()))
        throw InternalErrorException("property list too large");

    // Written through a pointer into a buffer of the final size: byte-wise appends to a
    // QByteArray cost more than everything else together on a catalog of a million nodes.
    QByteArray out(static_cast<qsizetype>(total), Qt::Uninitialized);
    char* p = out.data();
    // Neither this nor putMarker checks for room; they depend on the sizes summed above.
    const auto put = [&p](std::uint64_t value, int size) {
        for (int i = size - 1; i >= 0; --i)
            *p++ = static_cast<char>((value >> (8 * i)) & 0xFF);
    };
    const auto putMarker = [&](std::uint8_t type, std::uint64_t count) {
        if (count < kCountFollows) {
            *p++ = static_cast<char>(type | count);
            return;
        }
        *p++ = static_cast<char>(type | kCountFollows);
        const int size = bytesFor(count);
        *p++ = static_cast<char>(kInteger | log2Size(size));
        put(count, size);
    };
    std::memcpy(p, kHeader, kHeaderSize);
    p += kHeaderSize;
    std::vector<std::uint64_t> offsets;
    offsets.reserve(entries_.size());
    for (const Entry& e : entries_) {
        // Offsets are taken in entry order, so the table's position i belongs to PlistRef i.
        offsets.push_back(static_cast<std::uint64_t>(p - out.data()));
        if (e.kind == Kind::Scalar) {
            // Scalars were stored with their markers, so they are copied as they are.
            std::memcpy(p, scalars_.data() + e.start, e.length);
            p += e.length;
            continue;
        }
        const bool dict = e.kind == Kind::Dictionary;
        putMarker(dict ? kDictionary : kArray, dict ? e.length / 2 : e.length);
        for (std::uint32_t i = 0; i < e.length; ++i)
            put(refs_[e.start + i], refSize);
    }
    for (std::uint64_t offset : offsets)
        put(offset, offsetSize);
    // The trailer's 32 bytes are these 6, two widths of one byte and three 8-byte numbers, at the
    // positions where BinaryPlistReader::open reads them.
    std::memset(p, 0, 6); // five unused bytes and the sort version
    p += 6;
    *p++ = static_cast<char>(offsetSize);
    *p++ = static_cast<char>(refSize);
    put(entries_.size(), 8);
    put(top, 8);
    put(tableOffset, 8);
    // Ties the two passes together: a change to how an entry is written must be matched in the
    // size sum.
    VORN_ASSERT(p == out.data() + out.size(), "property list size was miscounted");
    return out;
}

} // namespace vorn::archive
