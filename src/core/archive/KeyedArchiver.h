#pragma once

#include "core/archive/BinaryPlistWriter.h"
#include "core/util/Error.h"

#include <QByteArray>
#include <QDateTime>
#include <QHash>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <cstdint>
#include <initializer_list>
#include <span>
#include <unordered_map>
#include <vector>

namespace vorn::archive {

// Reference to an archived object: its index in the archive's object table. 0 is "$null".
using Uid = std::uint64_t;
inline constexpr Uid kNullUid = 0;

// One member of a keyed-coded object: an object reference or a plain number stored in place.
struct KeyedField {
    enum class Kind { Object, Integer, Real, Bool };

    static KeyedField object(const char* key, Uid uid) {
        return {key, Kind::Object, std::int64_t(uid), 0, false};
    }
    static KeyedField integer(const char* key, std::int64_t v) {
        return {key, Kind::Integer, v, 0, false};
    }
    static KeyedField real(const char* key, double v) { return {key, Kind::Real, 0, v, false}; }
    static KeyedField boolean(const char* key, bool v) { return {key, Kind::Bool, 0, 0, v}; }

    const char* key; // a string literal: keys are remembered by address
    Kind kind;
    std::int64_t integerValue;
    double realValue;
    bool boolValue;
};

// Writes a keyed archive: a binary property list with "$archiver" "NSKeyedArchiver", "$version"
// 100000, "$top" {"root": UID} and "$objects", whose first entry is "$null". Objects refer to
// each other by UID; a coded object is a dictionary with "$class" naming a class entry
// ("$classname", "$classes"). Strings are stored once per distinct value.
//
// Objects whose members come later (trees, containers) reserve a UID first and are defined once
// their members are encoded.
class KeyedArchiver {
public:
    KeyedArchiver();

    // A property-list-like value: strings, booleans, integers, reals, dates, data, lists and
    // string-keyed maps of these, and errors. A null or invalid variant encodes as "$null";
    // another type is stored as its string form, or as "$null" (logged) when it has none.
    Uid encodeValue(const QVariant& value);
    Uid encodeString(const QString& value);
    // An invalid date encodes as "$null".
    Uid encodeDate(const QDateTime& value);
    Uid encodeData(const QByteArray& value);
    // "NSError" with "NSDomain", "NSCode" and "NSUserInfo".
    Uid encodeError(const Error& error);
    // A string-keyed dictionary whose keys and values are encoded already.
    Uid encodeDictionary(std::span<const Uid> keys, std::span<const Uid> values, bool isMutable);

    // The entry for a class and its ancestors, most derived first ({"CatalogNode", "NSObject"}).
    Uid classUid(const QStringList& classChain);

    Uid reserve();
    void defineObject(Uid uid, Uid classUid, std::initializer_list<KeyedField> fields);

    // The archive's bytes with root as "$top"'s "root".
    QByteArray finish(Uid root);

private:
    Uid append(PlistRef ref);
    PlistRef keyRef(const char* key);
    PlistRef uidRef(Uid uid);
    Uid encodeList(const QVariantList& list);
    Uid encodeMap(const QVariantMap& map);

    BinaryPlistWriter writer_;
    std::vector<PlistRef> objects_; // UID -> the object's representation
    std::vector<PlistRef> uidRefs_; // UID -> its reference object, once one was made
    QHash<QString, Uid> stringUids_;
    QHash<QString, Uid> classUids_;
    std::unordered_map<const char*, PlistRef> keyRefs_;
    std::vector<PlistRef> fieldKeys_, fieldValues_;
};

} // namespace vorn::archive
