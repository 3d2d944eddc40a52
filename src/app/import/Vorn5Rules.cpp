/*
 * Decodes the keyed archive of a package's rules into plain structs. readRulesList() opens the
 * archive and walks down from its root array through readRule() to readCriterion(), with
 * objectOfClass() checking the arrays, rules and criteria on the way. One Seen set is passed
 * through the whole walk, so a repeated object is noticed wherever it turns up. Errors travel
 * straight up as Result values: the first one ends the reading and no partial list is returned.
 */
#include "app/import/Vorn5Rules.h"

#include "core/archive/ArchiveError.h"
#include "core/archive/KeyedUnarchiver.h"

#include <unordered_set>

namespace vorn::app {

namespace {

using archive::KeyedObjectView;
using archive::KeyedUnarchiver;
using archive::PlistType;
using archive::Uid;

// Each kind of refusal has its own location id, so an error tells which check raised it: wrong
// class, wrong member type or repeated object.
constexpr const char* kClassLoc = "9A1C4E27-B35D-4F80-8C62-E1D07A3B9F54";
constexpr const char* kTypeLoc = "2F6B8D13-7C4A-4E91-A5D0-3B8E6C1F2A97";
constexpr const char* kSharedLoc = "C84E1B6D-2A97-4F03-B5E8-6D1A9C3F7E20";

// Refusals made here share the corrupt-archive error; failures of the unarchiver itself are passed
// on unchanged.
Error refused(const char* loc, const QString& what) {
    return archive::corruptArchive(loc, what);
}

// The objects of the tree met so far: each has one place in it, so one met again is a cycle
// (or a sharing that would multiply the work) and ends the reading.
using Seen = std::unordered_set<Uid>;

// The object at uid when it is of exactly one of the classes and not met before.
Result<KeyedObjectView> objectOfClass(const KeyedUnarchiver& archive, Seen& seen, Uid uid,
                                      std::initializer_list<const char*> classes) {
    // The uid is recorded before the object is looked at, so even a reference back to an object
    // still being read is caught.
    if (!seen.insert(uid).second)
        return refused(kSharedLoc, QStringLiteral("object %1 is met twice").arg(uid));
    Result<KeyedObjectView> object = archive.keyedObject(uid);
    if (!object) return object.error();
    // Only the first class name counts, so a subclass of a wanted class is refused too. An object
    // without class names gives an empty string, which matches none of them.
    const QString name = object->classes().value(0);
    for (const char* wanted : classes)
        if (name == QLatin1String(wanted)) return object;
    return refused(kClassLoc, QStringLiteral("object %1 of class \"%2\" where a %3 belongs")
                                  .arg(uid)
                                  .arg(name, QLatin1String(*classes.begin())));
}

// The members of an array object.
Result<std::vector<Uid>> arrayMembers(const KeyedUnarchiver& archive, Seen& seen, Uid uid) {
    Result<KeyedObjectView> array =
        objectOfClass(archive, seen, uid, {"NSArray", "NSMutableArray"});
    if (!array) return array.error();
    return array->referenceArrayMember("NS.objects");
}

// A missing member reads as false. A real boolean is taken as it is and an integer counts as true
// unless it is 0; any other type is an error rather than a guess.
Result<bool> flag(const KeyedObjectView& object, const char* key) {
    Result<std::optional<archive::PlistObject>> member = object.member(key);
    if (!member) return member.error();
    if (!member->has_value()) return false;
    const archive::PlistObject& value = **member;
    if (value.type == PlistType::Bool) return value.boolean;
    if (value.type == PlistType::Integer) return value.integer != 0;
    return refused(kTypeLoc, QStringLiteral("\"%1\" is not a flag").arg(QLatin1String(key)));
}

// A missing member reads as 0, the same as the struct's default.
Result<int> number(const KeyedObjectView& object, const char* key) {
    Result<std::optional<std::int64_t>> member = object.integerMember(key);
    if (!member) return member.error();
    return int(member->value_or(0));
}

// A null reference gives a null string, not an error. Strings don't go through Seen, because an
// archive may store equal strings once and refer to them from several rules or criteria.
Result<QString> text(const KeyedUnarchiver& archive, const KeyedObjectView& object,
                     const char* key) {
    Result<Uid> uid = object.objectMember(key);
    if (!uid) return uid.error();
    if (*uid == archive::kNullUid) return QString();
    return archive.decodeString(*uid);
}

// Reads the four members first and then reports the first failure in the order attr, rel, unit,
// key, so a criterion is filled only when all of them are good.
Result<Vorn5RuleCriterion> readCriterion(const KeyedUnarchiver& archive, Seen& seen, Uid uid) {
    Result<KeyedObjectView> object = objectOfClass(archive, seen, uid, {"RuleCriterion"});
    if (!object) return object.error();
    Vorn5RuleCriterion criterion;
    Result<int> attr = number(*object, "attr");
    Result<int> rel = number(*object, "rel");
    Result<int> unit = number(*object, "unit");
    Result<QString> key = text(archive, *object, "key");
    for (const Error* failed : {attr ? nullptr : &attr.error(), rel ? nullptr : &rel.error(),
                                unit ? nullptr : &unit.error(), key ? nullptr : &key.error()})
        if (failed) return *failed;
    criterion.attr = *attr;
    criterion.rel = *rel;
    criterion.unit = *unit;
    criterion.key = *key;
    return criterion;
}

// Fills one rule: name, flags, then criteria. A single bad criterion fails the rule, and with it
// the whole list.
Result<Vorn5Rule> readRule(const KeyedUnarchiver& archive, Seen& seen, Uid uid) {
    Result<KeyedObjectView> object = objectOfClass(archive, seen, uid, {"Rule"});
    if (!object) return object.error();
    Vorn5Rule rule;
    Result<QString> name = text(archive, *object, "RuleName");
    if (!name) return name.error();
    rule.name = *name;
    // Pairs each archive key with the field it fills, so that one loop handles lookup and errors;
    // a new flag needs only a row here. The pointers lead into the local `rule`, so they must not
    // outlive it.
    const struct {
        const char* key;
        bool* into;
    } flags[] = {{"RuleActive", &rule.active},
                 {"RuleExcludeIfMatch", &rule.excludeIfMatch},
                 {"RuleMatchAllCriteria", &rule.matchAllCriteria},
                 {"RuleMatchBothSources", &rule.matchBothSources}};
    for (const auto& f : flags) {
        Result<bool> value = flag(*object, f.key);
        if (!value) return value.error();
        *f.into = *value;
    }
    Result<Uid> criteria = object->objectMember("RuleCriteria");
    if (!criteria) return criteria.error();
    // A null reference means a rule without criteria, which is valid.
    if (*criteria == archive::kNullUid) return rule;
    Result<std::vector<Uid>> members = arrayMembers(archive, seen, *criteria);
    if (!members) return members.error();
    // Criteria are appended in archive order, and the importer derives the order of the leaves
    // from it.
    for (Uid member : *members) {
        Result<Vorn5RuleCriterion> criterion = readCriterion(archive, seen, member);
        if (!criterion) return criterion.error();
        rule.criteria << *criterion;
    }
    return rule;
}

} // namespace

// The root object must itself be the array of rules. An empty array gives an empty list, which is
// a success.
Result<QList<Vorn5Rule>> readRulesList(const QByteArray& bytes) {
    Result<KeyedUnarchiver> archive = KeyedUnarchiver::open(bytes);
    if (!archive) return archive.error();
    // The layout fixes how deep the tree goes, and each object is read once: the reading ends
    // within the archive's size however its references run.
    Seen seen;
    // The root array enters Seen like the rest, so a rule that refers back to it is refused. A
    // criterion listed under two rules is refused as well, since the set spans all rules.
    Result<std::vector<Uid>> members = arrayMembers(*archive, seen, archive->rootUid());
    if (!members) return members.error();
    QList<Vorn5Rule> rules;
    for (Uid member : *members) {
        Result<Vorn5Rule> rule = readRule(*archive, seen, member);
        if (!rule) return rule.error();
        rules << *rule;
    }
    return rules;
}

} // namespace vorn::app
