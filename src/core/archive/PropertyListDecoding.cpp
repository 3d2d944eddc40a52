#include "core/archive/PropertyListDecoding.h"

#include "core/archive/AbsoluteTime.h"
#include "core/archive/ArchiveError.h"
#include "core/archive/BinaryPlistReader.h"

#include <QDateTime>
#include <QVariantList>
#include <QVariantMap>

#include <algorithm>

namespace vorn::archive {

namespace {

constexpr const char* kLocDepth = "420D3534-8604-444E-8B4C-74D2C538B890";
constexpr const char* kLocBudget = "F4D58034-972D-45CE-85F9-BFDA0E91EFB8";
constexpr const char* kLocKey = "ACE03B3A-338E-48F7-B9E3-E4EB62F57D58";
constexpr const char* kLocType = "8C24F5B1-FA2C-43C1-8007-ECD5DAEE72C0";
constexpr const char* kLocMemory = "A6418A5D-9E6D-42A1-926D-7AB555941F48";

class Decoder {
public:
    explicit Decoder(const BinaryPlistReader& reader)
        : reader_(reader),
          // Each value costs at least a byte of the list, so far more values than bytes means
          // references shared many times over.
          budget_(std::max<std::uint64_t>(4096, 16 * reader.byteCount())) {}

    Result<QVariant> decode(std::uint64_t ref, int depth) {
        if (depth > kMaxPlistDepth)
            return corruptArchive(kLocDepth, QStringLiteral("nested too deeply"));
        if (budget_-- == 0)
            return corruptArchive(kLocBudget, QStringLiteral("more values than its size holds"));
        Result<PlistObject> object = reader_.object(ref);
        if (!object) return object.error();
        const PlistObject& o = *object;
        switch (o.type) {
        case PlistType::Bool:
            return QVariant(o.boolean);
        case PlistType::Integer:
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
            return QVariant(o.data());
        case PlistType::String:
            return QVariant(o.string());
        case PlistType::Array:
        case PlistType::Set: {
            QVariantList list;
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
                Result<PlistObject> key = reader_.object(o.key(i));
                if (!key) return key.error();
                if (key->type != PlistType::String)
                    return corruptArchive(kLocKey, QStringLiteral("a dictionary key is no string"));
                Result<QVariant> value = decode(o.value(i), depth + 1);
                if (!value) return value.error();
                map.insert(key->string(), *value);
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
    const BinaryPlistReader& reader_;
    std::uint64_t budget_;
};

} // namespace

Result<QVariant> variantFromBinaryPlist(const QByteArray& bytes) {
    return withinMemory(kLocMemory, [&]() -> Result<QVariant> {
        Result<BinaryPlistReader> reader = BinaryPlistReader::open(bytes);
        if (!reader) return reader.error();
        Decoder decoder(*reader);
        return decoder.decode(reader->topObject(), 0);
    });
}

} // namespace vorn::archive
