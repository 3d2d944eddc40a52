/*
 * Stores attributes as records laid end to end in one string. Lookups walk the records from the
 * start, each header giving the distance to the next, so their cost grows with the set. Setting a
 * value removes the old record and appends a new one, which keeps names unique; the comparison
 * relies on that. Entries are views into the string and hold only until the set is next changed.
 */
#include "core/fs/XattrSet.h"

#include "core/util/InternalError.h"

#include <cstring>

namespace vorn::fs {

namespace {
struct Header {
    uint16_t nameSize;
    uint32_t valueSize;
};

Header readHeader(const char* at) {
    // Records follow each other without padding, so a header may be unaligned: its fields are
    // copied out, not read through a cast pointer.
    Header h;
    std::memcpy(&h.nameSize, at, sizeof h.nameSize);
    std::memcpy(&h.valueSize, at + sizeof h.nameSize, sizeof h.valueSize);
    return h;
}

constexpr size_t kRecordHeader = sizeof(uint16_t) + sizeof(uint32_t);

// A six-byte name with a three-byte value takes 6 + 6 + 3 = 15 bytes, so the next record starts 15
// bytes further on.
size_t recordSize(const char* at) {
    const Header h = readHeader(at);
    return kRecordHeader + h.nameSize + h.valueSize;
}
} // namespace

XattrSet::Entry XattrSet::Iterator::operator*() const {
    const Header h = readHeader(at_);
    const char* name = at_ + kRecordHeader;
    return Entry{std::string_view(name, h.nameSize),
                 std::string_view(name + h.nameSize, h.valueSize)};
}

XattrSet::Iterator& XattrSet::Iterator::operator++() {
    at_ += recordSize(at_);
    return *this;
}

void XattrSet::clear() {
    data_.clear();
    count_ = 0;
}

const char* XattrSet::find(std::string_view name) const {
    for (auto it = begin(); it != end(); ++it)
        if ((*it).name == name) return it.at_;
    return nullptr;
}

std::optional<std::string_view> XattrSet::value(std::string_view name) const {
    const char* at = find(name);
    if (!at) return std::nullopt;
    return (*Iterator(at)).value;
}

void XattrSet::set(std::string_view name, std::string_view value) {
    // Neither view may point into this set's own buffer, whose bytes move when the old record
    // goes.
    remove(name);
    append(name, value);
}

void XattrSet::append(std::string_view name, std::string_view value) {
    VORN_ASSERT(name.size() <= UINT16_MAX && value.size() <= UINT32_MAX,
                "extended attribute name or value too large");
    const uint16_t nameSize = uint16_t(name.size());
    const uint32_t valueSize = uint32_t(value.size());
    const size_t at = data_.size();
    data_.resize(at + kHeaderSize + name.size() + value.size());
    char* p = data_.data() + at;
    std::memcpy(p, &nameSize, sizeof nameSize);
    std::memcpy(p + sizeof nameSize, &valueSize, sizeof valueSize);
    if (!name.empty()) std::memcpy(p + kHeaderSize, name.data(), name.size());
    if (!value.empty()) std::memcpy(p + kHeaderSize + name.size(), value.data(), value.size());
    ++count_;
}

bool XattrSet::remove(std::string_view name) {
    const char* at = find(name);
    if (!at) return false;
    const size_t offset = size_t(at - data_.data());
    data_.erase(offset, recordSize(at));
    --count_;
    return true;
}

bool XattrSet::operator==(const XattrSet& other) const {
    if (count_ != other.count_ || data_.size() != other.data_.size()) return false;
    for (const Entry e : *this) {
        // With equal counts and unique names one direction is enough: if each name here is found
        // there, the other set has no extra one.
        const auto v = other.value(e.name);
        if (!v || *v != e.value) return false;
    }
    return true;
}

QMap<QString, QByteArray> XattrSet::toMap() const {
    QMap<QString, QByteArray> map;
    for (const Entry e : *this)
        map.insert(QString::fromUtf8(e.name.data(), qsizetype(e.name.size())),
                   QByteArray(e.value.data(), qsizetype(e.value.size())));
    return map;
}

XattrSet XattrSet::fromMap(const QMap<QString, QByteArray>& map) {
    XattrSet set;
    for (auto it = map.begin(); it != map.end(); ++it) {
        const QByteArray name = it.key().toUtf8();
        // Goes through set, not append, because different strings with invalid UTF-16 can encode
        // to the same bytes; the later one then wins.
        set.set(std::string_view(name.constData(), size_t(name.size())),
                std::string_view(it.value().constData(), size_t(it.value().size())));
    }
    return set;
}

} // namespace vorn::fs
