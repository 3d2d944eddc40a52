/*
 * Opens a binary property list, checks its keyed-archive layout and decodes objects from its table
 * on request. Opening leaves a reader, the object table and the root UID; the decode methods
 * follow UIDs from there, using KeyedObjectView for typed access to the members of one coded
 * object. Decoded values and class chains are cached, also by const methods. Decoded sizes are
 * charged to a budget derived from the input size, and coded objects are checked for depth and
 * cycles, which bounds what a small archive can expand to.
 */
#include "core/archive/KeyedUnarchiver.h"

#include "core/archive/AbsoluteTime.h"
#include "core/archive/ArchiveError.h"
#include "core/archive/KeyedArchiveFormat.h"

#include <limits>

namespace vorn::archive {

using namespace keyed;

namespace {

// Identifiers passed along with a failure to tell its kind. Checks of the same kind share one, as
// the range checks on references do.
constexpr const char* kLocLayout = "EBEE86EE-0A79-4D29-B0C2-6533BBB12BCF";
constexpr const char* kLocUidRange = "BDEF3330-DF40-411F-82CC-99C19AEE1797";
constexpr const char* kLocMemberType = "552FD234-807A-4227-9E2A-6988E89053B1";
constexpr const char* kLocNotKeyed = "35A4A952-BF4B-44CC-8499-6FF68FECAF74";
constexpr const char* kLocClass = "4E8214E3-8716-4A97-AA24-933CF481F4C3";
constexpr const char* kLocCycle = "460601F7-98D3-4B70-AAC7-800064803B87";
constexpr const char* kLocDepth = "E2D76F4C-9C5C-4E73-8375-18834AE96020";
constexpr const char* kLocValueType = "12B30272-8CC5-45C6-A4E1-925DD3A0D696";
constexpr const char* kLocUnknownClass = "97FDA6BB-2011-46DE-81D7-822BC7E87E5A";
constexpr const char* kLocErrorCode = "35BE7F54-20CE-4313-9BCE-356DD34E7390";
constexpr const char* kLocBudget = "72823FFA-9CF4-4B9F-9837-BB192E8CE789";
constexpr const char* kLocMemory = "83EFF1D4-F0C7-43A3-A964-A8C61FD72153";

// What one member of a decoded array or dictionary costs besides its value.
constexpr std::uint64_t kSlotBytes = sizeof(QVariant);

Error wrongType(const char* key) {
    return corruptArchive(
        kLocMemberType, QStringLiteral("member \"%1\" has the wrong type").arg(QLatin1String(key)));
}

} // namespace

bool KeyedObjectView::isKindOf(const char* className) const {
    // The chain holds the class and its listed ancestors, so an NSMutableArray also counts as an
    // NSArray when its class entry names that.
    return owner_->chainIsKindOf(classes_, className);
}

Result<std::optional<PlistObject>> KeyedObjectView::member(const char* key) const {
    return owner_->reader_->valueForKey(dict_, key);
}

Result<Uid> KeyedObjectView::objectMember(const char* key) const {
    Result<std::optional<PlistObject>> m = member(key);
    if (!m) return m.error();
    // A missing member reads the same as a reference to "$null"; callers can't tell the two apart.
    // A value stored in place, such as a bare string, is a wrong type.
    if (!m->has_value()) return kNullUid;
    if ((*m)->type != PlistType::Uid) return wrongType(key);
    const Uid uid = (*m)->uid;
    if (uid >= owner_->objectCount())
        return corruptArchive(kLocUidRange, QStringLiteral("reference %1 out of range").arg(uid));
    return uid;
}

Result<std::optional<std::int64_t>> KeyedObjectView::integerMember(const char* key) const {
    Result<std::optional<PlistObject>> m = member(key);
    if (!m) return m.error();
    if (!m->has_value()) return std::optional<std::int64_t>();
    // Integers flagged as unsigned are refused, because their bits could read as a negative number
    // in the signed field.
    if ((*m)->type != PlistType::Integer || (*m)->integerIsUnsigned) return wrongType(key);
    return std::optional<std::int64_t>((*m)->integer);
}

Result<std::optional<double>> KeyedObjectView::realMember(const char* key) const {
    Result<std::optional<PlistObject>> m = member(key);
    if (!m) return m.error();
    if (!m->has_value()) return std::optional<double>();
    const PlistObject& o = **m;
    if (o.type == PlistType::Real) return std::optional<double>(o.real);
    // A whole number may be stored as an integer, so 5 is read as 5.0. Beyond 2^53 the conversion
    // may round.
    if (o.type == PlistType::Integer && !o.integerIsUnsigned)
        return std::optional<double>(double(o.integer));
    return wrongType(key);
}

Result<std::vector<Uid>> KeyedObjectView::referenceArrayMember(const char* key) const {
    Result<std::optional<PlistObject>> m = member(key);
    if (!m) return m.error();
    std::vector<Uid> uids;
    // A missing array counts as empty. A dictionary lacking both its arrays therefore decodes as
    // empty, while one lacking only its keys is refused later if it has values.
    if (!m->has_value()) return uids;
    const PlistObject& array = **m;
    if (array.type != PlistType::Array) return wrongType(key);
    uids.reserve(std::size_t(array.count));
    for (std::uint64_t i = 0; i < array.count; ++i) {
        Result<PlistObject> ref = owner_->reader_->object(array.member(i));
        if (!ref) return ref.error();
        if (ref->type != PlistType::Uid) return wrongType(key);
        // Checked here so that the UIDs returned are valid indexes into the object table.
        if (ref->uid >= owner_->objectCount())
            return corruptArchive(kLocUidRange,
                                  QStringLiteral("reference %1 out of range").arg(ref->uid));
        uids.push_back(ref->uid);
    }
    return uids;
}

// Cached chain pointers survive a move because each chain lives in its own heap allocation. A view
// keeps the address of its owner, so views have to be made after the unarchiver has reached its
// final place.
KeyedUnarchiver::KeyedUnarchiver(KeyedUnarchiver&&) noexcept = default;
KeyedUnarchiver& KeyedUnarchiver::operator=(KeyedUnarchiver&&) noexcept = default;
KeyedUnarchiver::~KeyedUnarchiver() = default;

Result<KeyedUnarchiver> KeyedUnarchiver::open(QByteArray bytes) {
    return withinMemory(kLocMemory, [&bytes] { return openBytes(std::move(bytes)); });
}

Result<KeyedUnarchiver> KeyedUnarchiver::openBytes(QByteArray bytes) {
    // Taken before the bytes are moved into the reader, after which their size can no longer be
    // relied on.
    const auto inputSize = static_cast<std::uint64_t>(bytes.size());
    Result<BinaryPlistReader> reader = BinaryPlistReader::open(std::move(bytes));
    if (!reader) return reader.error();
    KeyedUnarchiver u;
    // The allowance grows with the input. With a base of 1000 and 10 per byte, for instance, a
    // 50-byte archive could decode to 1500 bytes.
    u.decodeBudget_ = kDecodeBudgetBase + kDecodeBudgetPerByte * inputSize;
    u.reader_ = std::make_unique<BinaryPlistReader>(std::move(reader).value());
    const BinaryPlistReader& r = *u.reader_;
    const auto layout = [](const QString& what) { return corruptArchive(kLocLayout, what); };

    // Only the frame is checked while opening: the top dictionary, the archiver name and version,
    // the first table entry and the root reference. Other objects are read when they are decoded,
    // so an archive that opens can still fail later.
    Result<PlistObject> top = r.object(r.topObject());
    if (!top) return top.error();
    if (top->type != PlistType::Dictionary)
        return layout(QStringLiteral("top object is not a dictionary"));

    Result<std::optional<PlistObject>> archiver = r.valueForKey(*top, kArchiverKey);
    if (!archiver) return archiver.error();
    if (!archiver->has_value() || !(*archiver)->isString(kArchiverName))
        return layout(QStringLiteral("not a keyed archive"));

    Result<std::optional<PlistObject>> version = r.valueForKey(*top, kVersionKey);
    if (!version) return version.error();
    if (!version->has_value() || (*version)->type != PlistType::Integer ||
        (*version)->integer != kVersion)
        return layout(QStringLiteral("unknown archive version"));

    Result<std::optional<PlistObject>> objects = r.valueForKey(*top, kObjectsKey);
    if (!objects) return objects.error();
    // An empty table is refused here because the next step reads member 0.
    if (!objects->has_value() || (*objects)->type != PlistType::Array || (*objects)->count == 0)
        return layout(QStringLiteral("no object table"));
    u.objects_ = **objects;
    Result<PlistObject> null = r.object(u.objects_.member(0));
    if (!null) return null.error();
    // The decoders take UID 0 as null without reading the entry, which is right only if the table
    // starts with "$null".
    if (!null->isString(kNullObject))
        return layout(QStringLiteral("object table does not start with $null"));

    Result<std::optional<PlistObject>> topDict = r.valueForKey(*top, kTopKey);
    if (!topDict) return topDict.error();
    if (!topDict->has_value() || (*topDict)->type != PlistType::Dictionary)
        return layout(QStringLiteral("no $top dictionary"));
    Result<std::optional<PlistObject>> root = r.valueForKey(**topDict, kRootKey);
    if (!root) return root.error();
    if (!root->has_value() || (*root)->type != PlistType::Uid)
        return layout(QStringLiteral("no root object"));
    // Valid indexes end at count - 1: with 5 objects, a root of 5 is refused. A root of 0 passes
    // and means "$null".
    if ((*root)->uid >= u.objects_.count)
        return corruptArchive(kLocUidRange, QStringLiteral("root reference out of range"));
    u.root_ = (*root)->uid;
    return u;
}

Result<PlistObject> KeyedUnarchiver::objectAt(Uid uid) const {
    // References to class entries reach this point unchecked, so this test is what keeps them
    // inside the table.
    if (uid >= objects_.count)
        return corruptArchive(kLocUidRange, QStringLiteral("reference %1 out of range").arg(uid));
    return reader_->object(objects_.member(uid));
}

Result<const QStringList*> KeyedUnarchiver::classesOf(Uid classUid) const {
    // Runs of objects of one class are the rule.
    if (lastClasses_ && lastClassUid_ == classUid) return lastClasses_;
    // Entries are looked up in the map before they are read. The pointer returned stays valid
    // while the map keeps the entry, since the chain has its own allocation; chainIsKindOf depends
    // on that stable address.
    auto it = classes_.find(classUid);
    if (it != classes_.end()) {
        lastClassUid_ = classUid;
        lastClasses_ = &it->second->chain;
        return lastClasses_;
    }

    Result<PlistObject> entry = objectAt(classUid);
    if (!entry) return entry.error();
    if (entry->type != PlistType::Dictionary)
        return corruptArchive(kLocClass,
                              QStringLiteral("class entry %1 is not a dictionary").arg(classUid));
    auto info = std::make_unique<ClassInfo>();
    Result<std::optional<PlistObject>> name = reader_->valueForKey(*entry, kClassNameKey);
    if (!name) return name.error();
    if (!name->has_value() || (*name)->type != PlistType::String)
        return corruptArchive(kLocClass,
                              QStringLiteral("class entry %1 has no name").arg(classUid));
    // Charged before the string is made: one list slot plus two bytes per character, so a
    // 10-character name costs kSlotBytes + 20.
    if (Status s = charge(kSlotBytes + 2 * (*name)->count); !s) return s.error();
    info->chain.append((*name)->string());
    Result<std::optional<PlistObject>> chain = reader_->valueForKey(*entry, kClassesKey);
    if (!chain) return chain.error();
    // The list of ancestors is optional. Without it the chain holds just the class's own name, and
    // the object matches no base class.
    if (chain->has_value() && (*chain)->type == PlistType::Array) {
        // Each class entry has its own list of names, which every entry may share: the names
        // are counted as made, and a chain longer than any class hierarchy is refused before
        // its names are compared with each other.
        if ((*chain)->count > kMaxClassChain)
            return corruptArchive(kLocClass, QStringLiteral("class entry %1 names more than %2 classes")
                                                 .arg(classUid)
                                                 .arg(kMaxClassChain));
        for (std::uint64_t i = 0; i < (*chain)->count; ++i) {
            Result<PlistObject> c = reader_->object((*chain)->member(i));
            if (!c) return c.error();
            if (c->type != PlistType::String)
                return corruptArchive(kLocClass,
                                      QStringLiteral("class entry %1 is malformed").arg(classUid));
            if (Status s = charge(kSlotBytes + 2 * c->count); !s) return s.error();
            // The list normally repeats the class's own name, which is in the chain already. For
            // NSMutableArray, listing itself, NSArray and NSObject gives a chain of three names,
            // not four.
            if (const QString s = c->string(); !info->chain.contains(s)) info->chain.append(s);
        }
    }
    const QStringList* result = &info->chain;
    // Stored only once the entry has been read in full, so a malformed one is read and refused
    // again on the next request.
    classes_.emplace(classUid, std::move(info));
    return result;
}

bool KeyedUnarchiver::chainIsKindOf(const QStringList* chain, const char* className) const {
    // Recent answers are matched by the addresses of the chain and the class name, not by text.
    // Callers should pass literals: a buffer reused for another name could get the answer for the
    // old one.
    for (const KindAnswer& answer : kindAnswers_)
        if (answer.chain == chain && answer.className == className) return answer.kind;
    const QLatin1StringView name(className);
    bool kind = false;
    for (const QString& c : *chain)
        if (c == name) kind = true;
    // The slots are filled in turn and the oldest answer is overwritten; with four slots, the
    // fifth answer would replace the first.
    kindAnswers_[nextKindAnswer_] = {chain, className, kind};
    nextKindAnswer_ = (nextKindAnswer_ + 1) % kindAnswers_.size();
    return kind;
}

Result<KeyedObjectView> KeyedUnarchiver::keyedObject(Uid uid) const {
    Result<PlistObject> o = objectAt(uid);
    if (!o) return o.error();
    return keyedObjectRead(uid, *o);
}

Result<KeyedObjectView> KeyedUnarchiver::keyedObjectRead(Uid uid, const PlistObject& o) const {
    // Takes an object the caller has read already, so it isn't read a second time. The "$class"
    // reference is what tells a coded object from a plain dictionary.
    if (o.type != PlistType::Dictionary)
        return corruptArchive(kLocNotKeyed,
                              QStringLiteral("object %1 is not a coded object").arg(uid));
    KeyedObjectView view;
    // The view points back to this unarchiver for its reader and caches, so it must not outlive
    // it.
    view.owner_ = this;
    view.uid_ = uid;
    view.dict_ = o;
    Result<std::optional<PlistObject>> cls = reader_->valueForKey(o, kClassKey);
    if (!cls) return cls.error();
    if (!cls->has_value() || (*cls)->type != PlistType::Uid)
        return corruptArchive(kLocNotKeyed, QStringLiteral("object %1 has no class").arg(uid));
    Result<const QStringList*> classes = classesOf((*cls)->uid);
    if (!classes) return classes.error();
    view.classes_ = *classes;
    return view;
}

// Marks an object as being decoded on the current path. Meeting a marked UID means a cycle, while
// an object that was left may be met again, so a list may hold the same object twice. The UID must
// be within the table, which reading the object first ensures. Each success needs a matching
// leave; a failure sets no mark.
Status KeyedUnarchiver::enter(Uid uid, int depth) {
    if (depth > kMaxValueDepth)
        return corruptArchive(kLocDepth, QStringLiteral("objects nested too deeply"));
    // Allocated with the first coded object that is entered, one flag per table entry.
    if (inProgress_.empty()) inProgress_.assign(std::size_t(objects_.count), false);
    if (inProgress_[uid])
        return corruptArchive(kLocCycle, QStringLiteral("object %1 contains itself").arg(uid));
    inProgress_[uid] = true;
    return {};
}

void KeyedUnarchiver::leave(Uid uid) {
    inProgress_[uid] = false;
}

Status KeyedUnarchiver::charge(std::uint64_t bytes) const {
    // Tested before adding, so a refused charge leaves the total unchanged. The total carries over
    // from one call to the next: the budget covers the unarchiver's whole life, not a single
    // decode.
    if (!withinBudget(bytes))
        return corruptArchive(kLocBudget, QStringLiteral("decodes to more than %1 bytes from %2")
                                              .arg(decodeBudget_)
                                              .arg(reader_->byteCount()));
    decodedBytes_ += bytes;
    return {};
}

Result<std::optional<QVariant>> KeyedUnarchiver::reuse(Uid uid) const {
    const auto it = decoded_.find(uid);
    if (it == decoded_.end()) return std::optional<QVariant>();
    // A cached value is charged again at its full size. An object of 1000 bytes referred to 50
    // times counts as 50000, so lists that refer to each other repeatedly can't multiply the
    // result for free.
    if (Status s = charge(it->second.size); !s) return s.error();
    return std::optional<QVariant>(it->second.value);
}

void KeyedUnarchiver::remember(Uid uid, const QVariant& value, std::uint64_t size) const {
    // An existing entry is kept. A coded string is remembered twice, first by decodeStringUncached
    // and then by decodeValueAt, and the first size stays.
    decoded_.emplace(uid, Decoded{value, size});
}

Result<QString> KeyedUnarchiver::decodeString(Uid uid) const {
    return withinMemory(kLocMemory, [this, uid]() -> Result<QString> {
        // The type is tested because the same cache holds lists, maps and data. Those fall through
        // to the uncached path, which refuses them as not being strings.
        if (auto it = decoded_.find(uid);
            it != decoded_.end() && it->second.value.typeId() == QMetaType::QString) {
            if (Status s = charge(it->second.size); !s) return s.error();
            return it->second.value.toString();
        }
        return decodeStringUncached(uid);
    });
}

// Accepts a bare string or a coded object of the NSString kind with a bare string inside. UID 0
// isn't special here and would read as the text "$null", so a caller that allows null tests for it
// first, as decodeErrorAt does for the domain.
Result<QString> KeyedUnarchiver::decodeStringUncached(Uid uid) const {
    Result<PlistObject> o = objectAt(uid);
    if (!o) return o.error();
    std::optional<PlistObject> text;
    if (o->type == PlistType::String) {
        text = *o;
    } else if (o->type == PlistType::Dictionary) {
        Result<KeyedObjectView> view = keyedObjectRead(uid, *o);
        if (!view) return view.error();
        if (view->isKindOf(kNSString)) {
            Result<std::optional<PlistObject>> s = view->member(kStringKey);
            if (!s) return s.error();
            if (s->has_value() && (*s)->type == PlistType::String) text = **s;
        }
    }
    if (!text)
        return corruptArchive(kLocValueType, QStringLiteral("object %1 is not a string").arg(uid));
    // Counted before the characters are made, so a refused string is never built.
    const std::uint64_t size = 2 * text->count;
    if (Status s = charge(size); !s) return s.error();
    const QString value = text->string();
    remember(uid, value, size);
    return value;
}

bool KeyedUnarchiver::readIsKindOf(Uid classUid, const char* className) const {
    Result<const QStringList*> classes = classesOf(classUid);
    // A class entry that can't be read gives false, the same answer as a different class.
    return classes && chainIsKindOf(*classes, className);
}

bool KeyedUnarchiver::readString(Uid uid, PlistObject& o) const {
    // Gives the caller the property list object without building a QString, and reports failure as
    // false rather than an error. On false, o may already have been overwritten. The size is
    // tested before it is added, as in charge.
    if (!readObject(uid, o) || o.type != PlistType::String || !withinBudget(2 * o.count))
        return false;
    decodedBytes_ += 2 * o.count;
    return true;
}

Result<QDateTime> KeyedUnarchiver::decodeDate(Uid uid) const {
    // Null gives an invalid date, the reverse of encodeDate. Otherwise the date is a bare property
    // list date or a coded object with its time as a number, where 0 means 2001-01-01 00:00 UTC.
    if (uid == kNullUid) return QDateTime();
    Result<PlistObject> o = objectAt(uid);
    if (!o) return o.error();
    if (o->type == PlistType::Date) return dateTimeFromAbsoluteTime(o->real);
    Result<KeyedObjectView> view = keyedObjectRead(uid, *o);
    if (!view) return view.error();
    if (!view->isKindOf(kNSDate))
        return corruptArchive(kLocValueType, QStringLiteral("object %1 is not a date").arg(uid));
    Result<std::optional<double>> time = view->realMember(kTimeKey);
    if (!time) return time.error();
    // A missing time is an error; taking it as 0 would turn it into a real date in 2001.
    if (!time->has_value())
        return corruptArchive(kLocValueType, QStringLiteral("date %1 has no time").arg(uid));
    return dateTimeFromAbsoluteTime(**time);
}

Result<QVariant> KeyedUnarchiver::decodeValue(Uid uid) {
    return withinMemory(kLocMemory, [this, uid] { return decodeValueAt(uid, 0); });
}

Result<QVariant> KeyedUnarchiver::decodeValueAt(Uid uid, int depth) {
    if (uid == kNullUid) return QVariant();
    // Asked before the object is read, so a shared object is decoded once. An object still being
    // decoded isn't in the cache yet, which leaves cycles for enter to find.
    Result<std::optional<QVariant>> known = reuse(uid);
    if (!known) return known.error();
    if (known->has_value()) return **known;
    // The size remembered for a coded object is the growth of the total from here, members
    // included. A list of two new strings with 3 and 4 characters comes to 2 * kSlotBytes + 14,
    // plus the class entry if that is new.
    const std::uint64_t before = decodedBytes_;
    Result<PlistObject> o = objectAt(uid);
    if (!o) return o.error();
    switch (o->type) {
    // Null, booleans, numbers and dates are neither charged nor cached: a container has already
    // paid a slot for each member, and making them again is cheap.
    case PlistType::Null:
        return QVariant();
    case PlistType::Bool:
        return QVariant(o->boolean);
    case PlistType::Integer:
        if (o->integerIsUnsigned) return QVariant(qulonglong(o->integer));
        return QVariant(qlonglong(o->integer));
    case PlistType::Real:
        return QVariant(o->real);
    case PlistType::String: {
        // Charging and caching happen inside decodeString, under the same UID.
        Result<QString> s = decodeString(uid);
        if (!s) return s.error();
        return QVariant(*s);
    }
    case PlistType::Data: {
        if (Status s = charge(o->count); !s) return s.error();
        const QVariant data(o->data());
        remember(uid, data, o->count);
        return data;
    }
    case PlistType::Date: {
        Result<QDateTime> d = dateTimeFromAbsoluteTime(o->real);
        if (!d) return d.error();
        return QVariant(*d);
    }
    case PlistType::Dictionary:
        break;
    // A bare array or reference in the table ends here, since lists are expected as coded NSArray
    // objects.
    default:
        return corruptArchive(kLocValueType, QStringLiteral("object %1 is not a value").arg(uid));
    }

    Result<KeyedObjectView> view = keyedObjectRead(uid, *o);
    if (!view) return view.error();
    if (Status s = enter(uid, depth); !s) return s.error();
    Result<QVariant> value = decodeKeyedValue(uid, *view, depth);
    // Runs after a failed decode too; otherwise the next attempt at this object would be reported
    // as a cycle.
    leave(uid);
    // Only successes are remembered, with everything charged since the object was first looked at.
    if (value) remember(uid, *value, decodedBytes_ - before);
    return value;
}

Result<QVariant> KeyedUnarchiver::decodeKeyedValue(Uid uid, const KeyedObjectView& object,
                                                   int depth) {
    // The class is matched through its chain, so mutable variants decode like their base class.
    // The order of the tests matters only for a chain that names several of these classes.
    if (object.isKindOf(kNSDictionary)) {
        Result<std::vector<Uid>> keys = object.referenceArrayMember(kKeysKey);
        if (!keys) return keys.error();
        Result<std::vector<Uid>> values = object.referenceArrayMember(kObjectsMemberKey);
        if (!values) return values.error();
        if (keys->size() != values->size())
            return corruptArchive(kLocValueType,
                                  QStringLiteral("dictionary %1 is unbalanced").arg(uid));
        // Two slots per pair, charged before anything is decoded: 3 pairs cost 6 * kSlotBytes,
        // with the keys' and values' own sizes on top.
        if (Status s = charge(2 * kSlotBytes * keys->size()); !s) return s.error();
        QVariantMap map;
        for (std::size_t i = 0; i < keys->size(); ++i) {
            Result<QString> key = decodeString((*keys)[i]);
            if (!key) return key.error();
            Result<QVariant> value = decodeValueAt((*values)[i], depth + 1);
            if (!value) return value.error();
            // The map sorts by key, so the archive's order is lost, and a repeated key replaces
            // the earlier value.
            map.insert(*key, *value);
        }
        return QVariant(map);
    }
    if (object.isKindOf(kNSArray)) {
        Result<std::vector<Uid>> members = object.referenceArrayMember(kObjectsMemberKey);
        if (!members) return members.error();
        if (Status s = charge(kSlotBytes * members->size()); !s) return s.error();
        QVariantList list;
        list.reserve(qsizetype(members->size()));
        // Order is kept, and a "$null" member becomes an invalid variant instead of being dropped,
        // so positions still match the archive.
        for (Uid m : *members) {
            Result<QVariant> value = decodeValueAt(m, depth + 1);
            if (!value) return value.error();
            list.append(*value);
        }
        return QVariant(list);
    }
    if (object.isKindOf(kNSError)) {
        // decodeValueAt has already entered this UID. Calling decodeError here would enter it
        // again and report a cycle, hence the inner method with the same depth.
        Result<UnarchivedError> error = decodeErrorAt(uid, depth);
        if (!error) return error.error();
        return QVariant::fromValue(error->error);
    }
    if (object.isKindOf(kNSDate)) {
        // Looks the object up again by its UID, as decodeString does below. Neither calls enter,
        // so both work on an object that is in progress.
        Result<QDateTime> date = decodeDate(uid);
        if (!date) return date.error();
        return QVariant(*date);
    }
    if (object.isKindOf(kNSString)) {
        Result<QString> s = decodeString(uid);
        if (!s) return s.error();
        return QVariant(*s);
    }
    if (object.isKindOf(kNSData)) {
        Result<std::optional<PlistObject>> data = object.member(kDataKey);
        if (!data) return data.error();
        if (!data->has_value() || (*data)->type != PlistType::Data) return wrongType(kDataKey);
        // Charged but not remembered here, because decodeValueAt remembers the coded object as a
        // whole.
        if (Status s = charge((*data)->count); !s) return s.error();
        return QVariant((*data)->data());
    }
    // The chain has at least the class's own name, so front() has an element to return.
    return corruptArchive(kLocUnknownClass, QStringLiteral("object %1 is of the unknown class %2")
                                                .arg(uid)
                                                .arg(object.classes().front()));
}

Result<UnarchivedError> KeyedUnarchiver::decodeError(Uid uid) {
    return withinMemory(kLocMemory, [this, uid]() -> Result<UnarchivedError> {
        Result<KeyedObjectView> view = keyedObject(uid);
        if (!view) return view.error();
        // The error is entered before its user info is decoded, so user info that leads back to
        // the error is reported as a cycle. Reading the object beforehand ensures that its UID is
        // within the table.
        if (Status s = enter(uid, 0); !s) return s.error();
        Result<UnarchivedError> error = decodeErrorAt(uid, 0);
        leave(uid);
        return error;
    });
}

Result<UnarchivedError> KeyedUnarchiver::decodeErrorAt(Uid uid, int depth) {
    // Expects the caller to have entered the UID and to leave it afterwards.
    Result<KeyedObjectView> view = keyedObject(uid);
    if (!view) return view.error();
    if (!view->isKindOf(kNSError))
        return corruptArchive(kLocValueType, QStringLiteral("object %1 is not an error").arg(uid));

    Result<Uid> domainUid = view->objectMember(kErrorDomainKey);
    if (!domainUid) return domainUid.error();
    // Stays a null string when the reference is "$null", which mirrors how encodeError stores a
    // null domain.
    QString domain;
    if (*domainUid != kNullUid) {
        Result<QString> d = decodeString(*domainUid);
        if (!d) return d.error();
        domain = *d;
    }

    Result<std::optional<std::int64_t>> code = view->integerMember(kErrorCodeKey);
    if (!code) return code.error();
    // A missing code reads as 0. The archive holds 64 bits but the error takes an int, so with a
    // 32-bit int 2147483648 is refused instead of being cut off.
    const std::int64_t c = code->value_or(0);
    if (c < std::numeric_limits<int>::min() || c > std::numeric_limits<int>::max())
        return corruptArchive(kLocErrorCode, QStringLiteral("error code %1 out of range").arg(c));

    Result<Uid> infoUid = view->objectMember(kErrorUserInfoKey);
    if (!infoUid) return infoUid.error();
    QVariantMap userInfo;
    if (*infoUid != kNullUid) {
        // One level below the error, so errors nested through their user info count toward the
        // depth limit.
        Result<QVariant> info = decodeValueAt(*infoUid, depth + 1);
        if (!info) return info.error();
        // The decoder accepts other kinds of value as well, so the result is checked here. Mutable
        // dictionaries pass, since they decode to the same map type.
        if (info->metaType().id() != QMetaType::QVariantMap)
            return corruptArchive(kLocValueType,
                                  QStringLiteral("error user info is not a dictionary"));
        userInfo = info->toMap();
    }
    return UnarchivedError{Error::fromParts(domain, int(c), userInfo)};
}

} // namespace vorn::archive
