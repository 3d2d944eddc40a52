#pragma once

#include <QByteArray>
#include <QMap>
#include <QString>

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace vorn::fs {

// A set of extended attributes: name -> bytes, names in their full form ("user.x"). Kept in
// one contiguous buffer so that capturing many items into a reused set allocates nothing once
// the buffer has grown; most objects have no attributes and then no buffer at all.
class XattrSet {
public:
    struct Entry {
        std::string_view name;
        std::string_view value;
    };

    class Iterator {
    public:
        using value_type = Entry;
        using difference_type = std::ptrdiff_t;
        Iterator() = default;
        Entry operator*() const;
        Iterator& operator++();
        Iterator operator++(int) {
            Iterator old = *this;
            ++*this;
            return old;
        }
        bool operator==(const Iterator& other) const { return at_ == other.at_; }

    private:
        friend class XattrSet;
        explicit Iterator(const char* at) : at_(at) {}
        const char* at_ = nullptr;
    };

    bool isEmpty() const { return count_ == 0; }
    size_t size() const { return count_; }
    Iterator begin() const { return Iterator(data_.data()); }
    Iterator end() const { return Iterator(data_.data() + data_.size()); }

    // Empties the set and keeps its buffer.
    void clear();
    std::optional<std::string_view> value(std::string_view name) const;
    bool contains(std::string_view name) const { return value(name).has_value(); }
    // Adds the attribute or replaces its value.
    void set(std::string_view name, std::string_view value);
    bool remove(std::string_view name);

    // Equal as dictionaries: the same names with the same values, in any order.
    bool operator==(const XattrSet& other) const;

    QMap<QString, QByteArray> toMap() const;
    static XattrSet fromMap(const QMap<QString, QByteArray>& map);

private:
    // Each record: name length (16 bits), value length (32 bits), name bytes, value bytes.
    static constexpr size_t kHeaderSize = sizeof(uint16_t) + sizeof(uint32_t);
    const char* find(std::string_view name) const;
    void append(std::string_view name, std::string_view value);

    std::string data_;
    size_t count_ = 0;
};

} // namespace vorn::fs
