/*
 * Builds an archive as a flat table of objects that refer to each other by index, handing the
 * pieces to a binary property list writer. Encoding a value returns the index of its entry, newly
 * appended or found in a cache, and the caller stores that index in the containing object.
 * Strings, class entries, member keys and reference objects are cached, so repeats share one
 * entry. An object that was only reserved has to be defined before finish, which wraps the table
 * in the top-level dictionary.
 */
#include "core/archive/KeyedArchiver.h"

#include "core/archive/AbsoluteTime.h"
#include "core/archive/KeyedArchiveFormat.h"
#include "core/util/InternalError.h"
#include "core/util/Log.h"

#include <QMetaType>

namespace vorn::archive {

using namespace keyed;

KeyedArchiver::KeyedArchiver() {
    // This has to be the first append: it takes index 0, which kNullUid stands for.
    objects_.push_back(writer_.addString(QString::fromLatin1(kNullObject)));
}

Uid KeyedArchiver::append(PlistRef ref) {
    objects_.push_back(ref);
    return objects_.size() - 1;
}

PlistRef KeyedArchiver::keyRef(const char* key) {
    // The lookup compares addresses, not text. Two equal literals at different addresses cost a
    // second string but do no harm; a key in a reused buffer would return the wrong string.
    auto it = keyRefs_.find(key);
    if (it != keyRefs_.end()) return it->second;
    const PlistRef ref = writer_.addString(QString::fromLatin1(key));
    keyRefs_.emplace(key, ref);
    return ref;
}

PlistRef KeyedArchiver::uidRef(Uid uid) {
    VORN_ASSERT(uid < objects_.size(), "reference to an object that was never encoded");
    // One reference object per UID: class entries and "$null" are referred to by every object.
    constexpr PlistRef kNone = ~PlistRef(0);
    // The table grows between calls, so the cache is widened to match before it is indexed. New
    // slots hold kNone, meaning no reference object has been made yet.
    if (uidRefs_.size() < objects_.size()) uidRefs_.resize(objects_.size(), kNone);
    PlistRef& ref = uidRefs_[uid];
    if (ref == kNone) ref = writer_.addUid(uid);
    return ref;
}

Uid KeyedArchiver::encodeString(const QString& value) {
    auto it = stringUids_.constFind(value);
    if (it != stringUids_.constEnd()) return it.value();
    const Uid uid = append(writer_.addString(value));
    stringUids_.insert(value, uid);
    return uid;
}

Uid KeyedArchiver::encodeData(const QByteArray& value) {
    // Unlike strings, data is not shared: the same bytes encoded twice take two entries.
    return append(writer_.addData(value));
}

Uid KeyedArchiver::classUid(const QStringList& classChain) {
    VORN_ASSERT(!classChain.isEmpty(), "a class entry needs a class name");
    // The whole chain is the cache key, so classes with the same name but different ancestors get
    // separate entries. The line break keeps {"A", "B"} apart from {"AB"}.
    const QString cacheKey = classChain.join(QLatin1Char('\n'));
    auto it = classUids_.constFind(cacheKey);
    if (it != classUids_.constEnd()) return it.value();

    std::vector<PlistRef> names;
    for (const QString& name : classChain)
        names.push_back(writer_.addString(name));
    const PlistRef keys[] = {keyRef(kClassNameKey), keyRef(kClassesKey)};
    // The first name's string object serves twice, as the class name and as the head of the chain.
    const PlistRef values[] = {names.front(), writer_.addArray(names)};
    const Uid uid = append(writer_.addDictionary(keys, values));
    classUids_.insert(cacheKey, uid);
    return uid;
}

Uid KeyedArchiver::reserve() {
    // The UID is usable at once, but the slot has no contents until defineObject or setDictionary
    // fills it.
    return append(writer_.reserve());
}

void KeyedArchiver::defineObject(Uid uid, Uid classUid, std::initializer_list<KeyedField> fields) {
    VORN_ASSERT(uid < objects_.size(), "defining an object that was never reserved");
    // Reused buffers: this runs once per archived object.
    std::vector<PlistRef>& keys = fieldKeys_;
    std::vector<PlistRef>& values = fieldValues_;
    // Keys and values must stay parallel: each starts with the class entry, and each field then
    // adds one element to both.
    keys.assign(1, keyRef(kClassKey));
    values.assign(1, uidRef(classUid));
    for (const KeyedField& f : fields) {
        keys.push_back(keyRef(f.key));
        switch (f.kind) {
        case KeyedField::Kind::Object:
            // For an object field integerValue carries a UID, which uidRef checks against the
            // table.
            values.push_back(uidRef(Uid(f.integerValue)));
            break;
        case KeyedField::Kind::Integer:
            values.push_back(writer_.addInteger(f.integerValue));
            break;
        case KeyedField::Kind::Real:
            values.push_back(writer_.addReal(f.realValue));
            break;
        case KeyedField::Kind::Bool:
            values.push_back(writer_.addBool(f.boolValue));
            break;
        }
    }
    writer_.setDictionary(objects_[uid], keys, values);
}

Uid KeyedArchiver::encodeDate(const QDateTime& value) {
    if (!value.isValid()) return kNullUid;
    static const QStringList chain{QString::fromLatin1(kNSDate), QString::fromLatin1(kNSObject)};
    const Uid uid = reserve();
    defineObject(uid, classUid(chain),
                 {KeyedField::real(kTimeKey, absoluteTimeFromDateTime(value))});
    return uid;
}

Uid KeyedArchiver::encodeDictionary(std::span<const Uid> keys, std::span<const Uid> values,
                                    bool isMutable) {
    static const QStringList plain{QString::fromLatin1(kNSDictionary),
                                   QString::fromLatin1(kNSObject)};
    static const QStringList mut{QString::fromLatin1(kNSMutableDictionary),
                                 QString::fromLatin1(kNSDictionary),
                                 QString::fromLatin1(kNSObject)};
    VORN_ASSERT(keys.size() == values.size(), "dictionary keys and values differ in number");
    std::vector<PlistRef> keyRefs, valueRefs;
    keyRefs.reserve(keys.size());
    valueRefs.reserve(values.size());
    for (Uid k : keys)
        keyRefs.push_back(uidRef(k));
    for (Uid v : values)
        valueRefs.push_back(uidRef(v));
    const PlistRef fieldKeys[] = {keyRef(kClassKey), keyRef(kKeysKey), keyRef(kObjectsMemberKey)};
    const PlistRef fieldValues[] = {uidRef(classUid(isMutable ? mut : plain)),
                                    writer_.addArray(keyRefs), writer_.addArray(valueRefs)};
    // Keys and values were encoded before the call, so nothing is reserved and the dictionary
    // lands after its members in the table.
    return append(writer_.addDictionary(fieldKeys, fieldValues));
}

Uid KeyedArchiver::encodeList(const QVariantList& list) {
    static const QStringList chain{QString::fromLatin1(kNSArray), QString::fromLatin1(kNSObject)};
    // Reserving first puts the array ahead of its new members. In a fresh archiver, a list of one
    // string gives the array UID 1, the string 2 and the class entry 3.
    const Uid uid = reserve();
    std::vector<PlistRef> members;
    members.reserve(std::size_t(list.size()));
    for (const QVariant& v : list)
        members.push_back(uidRef(encodeValue(v)));
    const PlistRef keys[] = {keyRef(kClassKey), keyRef(kObjectsMemberKey)};
    const PlistRef values[] = {uidRef(classUid(chain)), writer_.addArray(members)};
    writer_.setDictionary(objects_[uid], keys, values);
    return uid;
}

Uid KeyedArchiver::encodeMap(const QVariantMap& map) {
    std::vector<Uid> keys, values;
    keys.reserve(std::size_t(map.size()));
    values.reserve(std::size_t(map.size()));
    for (auto it = map.constBegin(); it != map.constEnd(); ++it) {
        keys.push_back(encodeString(it.key()));
        values.push_back(encodeValue(it.value()));
    }
    return encodeDictionary(keys, values, false);
}

Uid KeyedArchiver::encodeError(const Error& error) {
    static const QStringList chain{QString::fromLatin1(kNSError), QString::fromLatin1(kNSObject)};
    const Uid uid = reserve();
    // Both members are written in either case, as a reference to "$null" when there is nothing to
    // store. A domain that is empty but not null is still stored as a string.
    const Uid domain = error.domain().isNull() ? kNullUid : encodeString(error.domain());
    const Uid userInfo = error.userInfo().isEmpty() ? kNullUid : encodeMap(error.userInfo());
    defineObject(uid, classUid(chain),
                 {KeyedField::object(kErrorDomainKey, domain),
                  KeyedField::integer(kErrorCodeKey, error.code()),
                  KeyedField::object(kErrorUserInfoKey, userInfo)});
    return uid;
}

Uid KeyedArchiver::encodeValue(const QVariant& value) {
    // In Qt 6 isNull does not look inside the held value, so a null QString passes this test and
    // is stored as a string.
    if (!value.isValid() || value.isNull()) return kNullUid;
    const QMetaType type = value.metaType();
    // The id of a custom type is not a compile-time constant, so Error can't be a case label
    // below.
    if (type == QMetaType::fromType<Error>()) return encodeError(value.value<Error>());
    switch (type.id()) {
    case QMetaType::QString:
        return encodeString(value.toString());
    case QMetaType::Bool:
        // Booleans and numbers go into the table as bare values without a class entry, a new one
        // for each call.
        return append(writer_.addBool(value.toBool()));
    case QMetaType::Char:
    case QMetaType::SChar:
    case QMetaType::Short:
    case QMetaType::Int:
    case QMetaType::Long:
    case QMetaType::LongLong:
        return append(writer_.addInteger(value.toLongLong()));
    case QMetaType::UChar:
    case QMetaType::UShort:
    case QMetaType::UInt:
    case QMetaType::ULong:
    case QMetaType::ULongLong:
        // Separate from the signed case because values above 2^63 - 1 don't fit a signed integer.
        return append(writer_.addUnsigned(value.toULongLong()));
    case QMetaType::Float:
    case QMetaType::Double:
        return append(writer_.addReal(value.toDouble()));
    case QMetaType::QDateTime:
        return encodeDate(value.toDateTime());
    case QMetaType::QByteArray:
        return encodeData(value.toByteArray());
    case QMetaType::QStringList:
    case QMetaType::QVariantList:
        return encodeList(value.toList());
    case QMetaType::QVariantMap:
    case QMetaType::QVariantHash:
        return encodeMap(value.toMap());
    default:
        break;
    }
    // Types without a case above are kept as text if Qt can convert them: a QUrl becomes its
    // string and reads back as a string, not as a QUrl.
    if (value.canConvert<QString>()) return encodeString(value.toString());
    logMessage(
        QStringLiteral("Archiving a value of type %1 that has no archived form; stored as null")
            .arg(QString::fromLatin1(type.name())));
    return kNullUid;
}

QByteArray KeyedArchiver::finish(Uid root) {
    VORN_ASSERT(root < objects_.size(), "archive root was never encoded");
    const PlistRef topKeys[] = {writer_.addString(QString::fromLatin1(kRootKey))};
    const PlistRef topValues[] = {uidRef(root)};
    const PlistRef keys[] = {keyRef(kVersionKey), keyRef(kArchiverKey), keyRef(kTopKey),
                             keyRef(kObjectsKey)};
    // The table is written as it stands now, so all encoding must be done before this point.
    const PlistRef values[] = {
        writer_.addInteger(kVersion), writer_.addString(QString::fromLatin1(kArchiverName)),
        writer_.addDictionary(topKeys, topValues), writer_.addArray(objects_)};
    return writer_.finish(writer_.addDictionary(keys, values));
}

} // namespace vorn::archive
