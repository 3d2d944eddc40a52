/*
 * Turns the bytes of a binary property list into a tree of QVariants. The entry point opens a
 * reader and starts a decoder made for that one call at the top object; the decoder recurses
 * through arrays, sets and dictionaries, and the first error ends the whole decode. One byte
 * budget covers the entire tree and is charged as the recursion goes. Strings, data and dictionary
 * keys also share a cache keyed by object reference, so a repeated one costs less than its first
 * use.
 */
#include "core/archive/PropertyListDecoding.h"

#include "core/archive/AbsoluteTime.h"
#include "core/archive/ArchiveError.h"
#include "core/archive/BinaryPlistReader.h"

#include <QDateTime>
#include <QVariantList>
#include <QVariantMap>

#include <algorithm>
#include <unordered_map>

namespace vorn::archive {

namespace {

constexpr const char* kLocDepth = "420D3534-8604-444E-8B4C-74D2C538B890";
constexpr const char* kLocBudget = "F4D58034-972D-45CE-85F9-BFDA0E91EFB8";
constexpr const char* kLocKey = "ACE03B3A-338E-48F7-B9E3-E4EB62F57D58";
constexpr const char* kLocType = "8C24F5B1-FA2C-43C1-8007-ECD5DAEE72C0";
constexpr const char* kLocMemory = "A6418A5D-9E6D-42A1-926D-7AB555941F48";

// What the values cost besides their characters and bytes: the slot of each value, the heap
// block of a string or data made, a dictionary entry's key and tree node, a shared value's entry.
constexpr std::uint64_t kValueBytes = sizeof(QVariant);
constexpr std::uint64_t kBlockBytes = 32;
constexpr std::uint64_t kEntryBytes = sizeof(QString) + 32;
constexpr std::uint64_t kSharedBytes = sizeof(QVariant) + 32;

class Decoder {
public:
    // The budget grows with the input: 100 bytes allow 65536 + 64 * 100 = 71936 bytes of values.
    Decoder(const BinaryPlistReader& reader, int maxDepth)
        : reader_(reader),
          maxDepth_(maxDepth),
          left_(kPlistDecodeBudgetBase + kPlistDecodeBudgetPerByte * reader.byteCount()) {}

    // The top object is at depth 0 and the limit itself is allowed: with maxDepth 4 a value at
    // depth 4 decodes and one at depth 5 is refused. This test also ends the recursion for a
    // container that reaches itself.
    Result<QVariant> decode(std::uint64_t ref, int depth) {
        if (depth > maxDepth_)
            return corruptArchive(kLocDepth, QStringLiteral("nested more than %1 deep").arg(maxDepth_));
        if (Status s = charge(kValueBytes); !s) return s.error();
        Result<PlistObject> object = reader_.object(ref);
        if (!object) return object.error();
        const PlistObject& o = *object;
        switch (o.type) {
        case PlistType::Bool:
            return QVariant(o.boolean);
        case PlistType::Integer:
            // Kept unsigned so that a value above the signed 64-bit maximum doesn't turn negative.
            if (o.integerIsUnsigned) return QVariant(static_cast<qulonglong>(o.integer));
            return QVariant(static_cast<qlonglong>(o.integer));
        case PlistType::Real:
            return QVariant(o.real);
        case PlistType::Date: {
            Result<QDateTime> date = dateTimeFromAbsoluteTime(o.real);
            if (!date) return date.error();
            return QVariant(*date);
        }
        case PlistType::Data:
        case PlistType::String:
            return shared(ref, o);
        case PlistType::Array:
        case PlistType::Set: {
            QVariantList list;
            // The count comes from the input and the members are charged one at a time below, so
            // only a modest part is reserved up front; a longer list grows as its members are paid
            // for.
            list.reserve(qsizetype(std::min<std::uint64_t>(o.count, 4096)));
            for (std::uint64_t i = 0; i < o.count; ++i) {
                Result<QVariant> member = decode(o.member(i), depth + 1);
                if (!member) return member.error();
                list.append(*member);
            }
            return QVariant(list);
        }
        case PlistType::Dictionary: {
            QVariantMap map;
            for (std::uint64_t i = 0; i < o.count; ++i) {
                // Paid for each entry, even when its key is already cached; the value pays for its
                // own slot in decode.
                if (Status s = charge(kEntryBytes); !s) return s.error();
                Result<PlistObject> key = reader_.object(o.key(i));
                if (!key) return key.error();
                if (key->type != PlistType::String)
                    return corruptArchive(kLocKey, QStringLiteral("a dictionary key is no string"));
                Result<QVariant> text = shared(o.key(i), *key);
                if (!text) return text.error();
                Result<QVariant> value = decode(o.value(i), depth + 1);
                if (!value) return value.error();
                // A repeated key replaces the earlier value, so the last one wins. The map sorts
                // by key, so the stored order is lost.
                map.insert(text->toString(), *value);
            }
            return QVariant(map);
        }
        case PlistType::Null:
        case PlistType::Uid:
            break;
        }
        return corruptArchive(kLocType, QStringLiteral("holds a value of no property-list type"));
    }

private:
    Status charge(std::uint64_t bytes) {
        // Comparing with what is left, instead of adding to a running total, can't overflow and
        // keeps left_ from wrapping below zero.
        if (bytes > left_)
            return corruptArchive(kLocBudget,
                                  QStringLiteral("takes more than %1 bytes to decode from %2")
                                      .arg(kPlistDecodeBudgetBase +
                                           kPlistDecodeBudgetPerByte * reader_.byteCount())
                                      .arg(reader_.byteCount()));
        left_ -= bytes;
        return {};
    }

    // The string or data object at ref, made the first time and shared after: the writer stores
    // equal strings once, and a list may name one many times.
    Result<QVariant> shared(std::uint64_t ref, const PlistObject& o) {
        // A hit charges nothing here: a list naming one string again pays only the slot that
        // decode charged.
        if (const auto known = shared_.find(ref); known != shared_.end()) return known->second;
        // QString holds two bytes per character, so 10 characters count as 20 bytes and 10 bytes
        // of data as 10.
        const std::uint64_t bytes = o.type == PlistType::String ? 2 * o.count : o.count;
        if (Status s = charge(kBlockBytes + bytes + kSharedBytes); !s) return s.error();
        const QVariant value = o.type == PlistType::String ? QVariant(o.string()) : QVariant(o.data());
        shared_.emplace(ref, value);
        return value;
    }

    // Held by reference, so the reader must outlive the decoder.
    const BinaryPlistReader& reader_;
    const int maxDepth_;
    std::uint64_t left_;
    std::unordered_map<std::uint64_t, QVariant> shared_;
};

} // namespace

Result<QVariant> variantFromBinaryPlist(const QByteArray& bytes, int maxDepth) {
    return withinMemory(kLocMemory, [&]() -> Result<QVariant> {
        Result<BinaryPlistReader> reader = BinaryPlistReader::open(bytes);
        if (!reader) return reader.error();
        Decoder decoder(*reader, maxDepth);
        return decoder.decode(reader->topObject(), 0);
    });
}

} // namespace vorn::archive
