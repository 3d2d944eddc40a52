/*
 * Builds a binary property list from a QVariant or a map. An encoder walks the value depth first
 * and adds each piece to its writer, which hands back a reference; containers are added after
 * their members, from the references collected. A value with no property-list form stops the walk,
 * and its error is kept in the encoder until the last step returns either that error or the
 * finished bytes.
 */
#include "core/archive/PropertyListEncoding.h"

#include "core/archive/AbsoluteTime.h"
#include "core/archive/BinaryPlistWriter.h"

#include <QDateTime>
#include <QMetaType>

#include <optional>
#include <vector>

namespace vorn::archive {

namespace {

constexpr const char* kLocNotAPlist = "834BC023-B8A5-45FE-BB6A-35657E7BC0BA";

class Encoder {
public:
    // The reference of the encoded value, or nothing after recording why it has no plist form.
    std::optional<PlistRef> encode(const QVariant& value) {
        if (!value.isValid() || value.isNull()) return refuse(value);
        // The stored type decides, not what the value could convert to: the string "1" stays a
        // string.
        switch (value.metaType().id()) {
        case QMetaType::QString:
            return writer.addString(value.toString());
        case QMetaType::Bool:
            return writer.addBool(value.toBool());
        case QMetaType::Char:
        case QMetaType::SChar:
        case QMetaType::Short:
        case QMetaType::Int:
        case QMetaType::Long:
        case QMetaType::LongLong:
            return writer.addInteger(value.toLongLong());
        case QMetaType::UChar:
        case QMetaType::UShort:
        case QMetaType::UInt:
        case QMetaType::ULong:
        case QMetaType::ULongLong:
            // Kept apart from the signed types so that values above the signed 64-bit maximum
            // survive.
            return writer.addUnsigned(value.toULongLong());
        case QMetaType::Float:
        case QMetaType::Double:
            return writer.addReal(value.toDouble());
        case QMetaType::QDateTime: {
            const QDateTime date = value.toDateTime();
            // A variant holding an invalid date is itself valid and passes the first test, so the
            // date needs its own.
            if (!date.isValid()) return refuse(value);
            return writer.addDate(absoluteTimeFromDateTime(date));
        }
        case QMetaType::QByteArray:
            return writer.addData(value.toByteArray());
        case QMetaType::QStringList:
        case QMetaType::QVariantList:
            return encodeList(value.toList());
        case QMetaType::QVariantMap:
        case QMetaType::QVariantHash:
            // A hash becomes a sorted map first, so its entries are written in key order whatever
            // the hash's own order.
            return encodeMap(value.toMap());
        default:
            return refuse(value);
        }
    }

    std::optional<PlistRef> encodeMap(const QVariantMap& map) {
        // Parallel lists: the key at an index belongs to the value at the same index, so both grow
        // together, once the value has encoded.
        std::vector<PlistRef> keys, values;
        keys.reserve(std::size_t(map.size()));
        values.reserve(std::size_t(map.size()));
        for (auto it = map.constBegin(); it != map.constEnd(); ++it) {
            const std::optional<PlistRef> v = encode(it.value());
            if (!v) return std::nullopt;
            keys.push_back(writer.addString(it.key()));
            values.push_back(*v);
        }
        return writer.addDictionary(keys, values);
    }

    BinaryPlistWriter writer;
    // Set by refuse, the source of every empty reference; encodeMap and encodeList only pass one
    // on.
    std::optional<Error> failure;

private:
    std::optional<PlistRef> encodeList(const QVariantList& list) {
        std::vector<PlistRef> members;
        members.reserve(std::size_t(list.size()));
        for (const QVariant& v : list) {
            const std::optional<PlistRef> member = encode(v);
            if (!member) return std::nullopt;
            members.push_back(*member);
        }
        return writer.addArray(members);
    }

    // Records the innermost culprit: for a map holding a list with an invalid variant in it, the
    // message names "null", not the list or the map.
    std::optional<PlistRef> refuse(const QVariant& value) {
        const QString type =
            value.isValid() ? QString::fromLatin1(value.metaType().name()) : QStringLiteral("null");
        failure =
            Error::vorn(kNotAPropertyListCode, QString::fromLatin1(kLocNotAPlist),
                        QStringLiteral("A value of type %1 has no property-list form").arg(type));
        return std::nullopt;
    }
};

// An empty root must come from this same encoder, since failure is read without a check. The
// writer is finished only on success, so objects added before a refusal never reach the caller.
Result<QByteArray> finish(Encoder& encoder, std::optional<PlistRef> root) {
    if (!root) return *encoder.failure;
    return encoder.writer.finish(*root);
}

} // namespace

Result<QByteArray> binaryPlistFromVariant(const QVariant& value) {
    Encoder encoder;
    const std::optional<PlistRef> root = encoder.encode(value);
    return finish(encoder, root);
}

Result<QByteArray> binaryPlistFromMap(const QVariantMap& map) {
    Encoder encoder;
    const std::optional<PlistRef> root = encoder.encodeMap(map);
    return finish(encoder, root);
}

} // namespace vorn::archive
