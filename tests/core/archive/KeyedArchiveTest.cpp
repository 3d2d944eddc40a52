/*
 * Tests how errors are turned into keyed archives and back. richError supplies an error with many
 * kinds of user info for the round trip, the layout check and the random damage. ForeignArchive
 * builds archives by hand through libplist, which lets the tests feed unarchiveError input that
 * the program's own archiver would not write. errorWithUserInfoValue wraps one such hand-made
 * value in an otherwise valid error, so a refusal comes from that value, and expectCorrupt checks
 * that the refusal has the corrupt archive code.
 */
#include "PlistTestHelpers.h"

#include "core/archive/ArchiveError.h"
#include "core/archive/ErrorArchive.h"
#include "core/archive/KeyedArchiver.h"
#include "core/archive/KeyedUnarchiver.h"

#include <gtest/gtest.h>

#include <QRandomGenerator>

#include <functional>

using namespace vorn;
using namespace vorn::archive;
using vorn::test::fromBinary;
using vorn::test::PlistPtr;
using vorn::test::stringOf;
using vorn::test::toBinary;
using vorn::test::uidOf;

namespace {

const QString kLoc = QStringLiteral("0C4F7B8E-3E0B-4C4B-9D55-6A1C2A0D9E11");

// The values are chosen to be easy to lose: a negative code, non-ASCII text, a number beyond 32
// bits, a time with milliseconds, bytes containing zero, a list of mixed types, a map within a map
// and an error within an error.
Error richError() {
    Error underlying = Error::posix(2, QStringLiteral("5B0F1A52-7B43-4D3C-8C1F-1E0C7E9B2A77"));
    Error e(errorDomain::osStatus, -43, kLoc);
    e.with(QStringLiteral("Path"), QStringLiteral("/Volumes/Ünïcode/a b"))
        .with(QStringLiteral("Count"), 42)
        .with(QStringLiteral("Negative"), -7)
        .with(QStringLiteral("Big"), qlonglong(1) << 40)
        .with(QStringLiteral("Ratio"), 1.25)
        .with(QStringLiteral("Flag"), true)
        .with(QStringLiteral("When"), QDateTime::fromMSecsSinceEpoch(1714566896789, Qt::UTC))
        .with(QStringLiteral("Bytes"), QByteArray("\x00\xFF\x10", 3))
        .with(QStringLiteral("Paths"), QVariantList{QStringLiteral("/a"), 2, 3.5})
        .with(QStringLiteral("Nested"),
              QVariantMap{{QStringLiteral("inner"), QVariantMap{{QStringLiteral("x"), 1}}}})
        .with(QStringLiteral("Underlying"), QVariant::fromValue(underlying));
    return e;
}

// Writes keyed archives the way another archiver might, through libplist: for building foreign
// and deliberately broken input.
class ForeignArchive {
public:
    // An archive refers to objects by their index in this array. Index 0 is the "$null"
    // placeholder, so UID 0 means no object and the first one added gets UID 1.
    ForeignArchive() {
        objects_ = plist_new_array();
        plist_array_append_item(objects_, plist_new_string("$null"));
    }
    // Needed only for an archive that was never finished; finish hands the array on and clears the
    // pointer.
    ~ForeignArchive() {
        if (objects_) plist_free(objects_);
    }

    // Takes ownership of the node and answers its index, which is the UID other objects use to
    // refer to it.
    uint64_t add(plist_t object) {
        plist_array_append_item(objects_, object);
        return plist_array_get_size(objects_) - 1;
    }
    // The chain runs from the class itself up to its root class. It must not be empty, because its
    // first name is also written as "$classname".
    uint64_t addClass(std::initializer_list<const char*> chain) {
        plist_t dict = plist_new_dict();
        plist_dict_set_item(dict, "$classname", plist_new_string(*chain.begin()));
        plist_t classes = plist_new_array();
        for (const char* c : chain)
            plist_array_append_item(classes, plist_new_string(c));
        plist_dict_set_item(dict, "$classes", classes);
        return add(dict);
    }
    // Starts an instance of the class. The node belongs to the caller until it is passed to add,
    // and its fields are normally set before that.
    plist_t coded(uint64_t classUid) {
        plist_t dict = plist_new_dict();
        plist_dict_set_item(dict, "$class", plist_new_uid(classUid));
        return dict;
    }
    static plist_t uidArray(std::initializer_list<uint64_t> uids) {
        plist_t array = plist_new_array();
        for (uint64_t u : uids)
            plist_array_append_item(array, plist_new_uid(u));
        return array;
    }
    // Reaches an object that was already added, so it can be changed once its UID is known. An
    // array that contains itself can only be built this way.
    plist_t at(uint64_t uid) { return plist_array_get_item(objects_, uint32_t(uid)); }

    // Ends the building: the object array moves into the top dictionary and is freed with it. The
    // builder can't take more objects afterwards. The archiver name and version can be replaced to
    // make an archive that must be refused.
    QByteArray finish(uint64_t root, const char* archiver = "NSKeyedArchiver",
                      uint64_t version = 100000) {
        plist_t top = plist_new_dict();
        plist_dict_set_item(top, "$archiver", plist_new_string(archiver));
        plist_dict_set_item(top, "$version", plist_new_uint(version));
        plist_t topDict = plist_new_dict();
        plist_dict_set_item(topDict, "root", plist_new_uid(root));
        plist_dict_set_item(top, "$top", topDict);
        plist_dict_set_item(top, "$objects", objects_);
        // The top dictionary owns the array now; without this the destructor would free it a
        // second time.
        objects_ = nullptr;
        QByteArray bytes = toBinary(top);
        plist_free(top);
        return bytes;
    }

private:
    plist_t objects_;
};

// An error whose user info (a mutable dictionary) holds the value at valueUid under "k"; the
// builder adds what it needs and answers the value's UID.
QByteArray errorWithUserInfoValue(const std::function<uint64_t(ForeignArchive&)>& makeValue) {
    ForeignArchive a;
    const uint64_t errorClass = a.addClass({"NSError", "NSObject"});
    const uint64_t dictClass = a.addClass({"NSMutableDictionary", "NSDictionary", "NSObject"});
    const uint64_t key = a.add(plist_new_string("k"));
    const uint64_t domain = a.add(plist_new_string("org.vorn"));
    // Runs after the two classes, the key and the domain, which take UIDs 1 to 4. Objects added by
    // makeValue therefore start at 5, and UID 1 is the NSError class entry.
    const uint64_t value = makeValue(a);
    plist_t info = a.coded(dictClass);
    // Keys and values are two parallel arrays: the key at one index belongs to the value at the
    // same index of NS.objects.
    plist_dict_set_item(info, "NS.keys", ForeignArchive::uidArray({key}));
    plist_dict_set_item(info, "NS.objects", ForeignArchive::uidArray({value}));
    const uint64_t infoUid = a.add(info);
    plist_t error = a.coded(errorClass);
    plist_dict_set_item(error, "NSDomain", plist_new_uid(domain));
    plist_dict_set_item(error, "NSCode", plist_new_uint(5));
    plist_dict_set_item(error, "NSUserInfo", plist_new_uid(infoUid));
    return a.finish(a.add(error));
}

void expectCorrupt(const QByteArray& bytes, const char* what) {
    Result<UnarchivedError> r = unarchiveError(bytes);
    // Ends only this helper when it fails, which keeps the lines below from asking a successful
    // result for its error. The calling test carries on with its next case.
    ASSERT_FALSE(r) << what;
    EXPECT_EQ(r.error().domain(), errorDomain::vorn) << what;
    EXPECT_EQ(r.error().code(), kCorruptArchiveCode) << what;
    // The refusal must also say where it was raised.
    EXPECT_FALSE(r.error().errorLoc().isEmpty()) << what;
}

} // namespace

TEST(KeyedArchive, ErrorRoundTripsWithEveryKindOfUserInfo) {
    const Error original = richError();
    Result<UnarchivedError> back = unarchiveError(archiveError(original));
    ASSERT_TRUE(back) << back.error().toString().toStdString();
    const Error& e = back->error;
    EXPECT_EQ(e.domain(), original.domain());
    EXPECT_EQ(e.code(), -43);
    EXPECT_EQ(e.errorLoc(), kLoc);
    EXPECT_EQ(e.userInfo(), original.userInfo());
    // Taken out as an Error to show that the nested one came back as an error of its own, with its
    // domain and code, and not as a plain dictionary.
    const Error underlying = e.userInfo().value(QStringLiteral("Underlying")).value<Error>();
    EXPECT_EQ(underlying.domain(), errorDomain::posix);
    EXPECT_EQ(underlying.code(), 2);
    // The archive stores the time in seconds as a floating-point number, so the 789 milliseconds
    // have to survive the way there and back.
    EXPECT_EQ(e.userInfo().value(QStringLiteral("When")).toDateTime().toMSecsSinceEpoch(),
              1714566896789);
}

TEST(KeyedArchive, ErrorWithoutUserInfoOrDomainRoundTrips) {
    const Error bare = Error::fromParts(QString(), 0, {});
    Result<UnarchivedError> back = unarchiveError(archiveError(bare));
    ASSERT_TRUE(back);
    // isNull is stricter than isEmpty: a missing domain must not return as an empty string.
    EXPECT_TRUE(back->error.domain().isNull());
    EXPECT_TRUE(back->error.userInfo().isEmpty());
}

// Looks at the raw property list without the program's own reader, because a round trip alone
// would also pass if writer and reader agreed on a wrong layout.
TEST(KeyedArchive, LayoutIsWhatKeyedArchiveReadersExpect) {
    PlistPtr root = fromBinary(archiveError(richError()));
    ASSERT_TRUE(root);
    EXPECT_EQ(stringOf(plist_dict_get_item(root.get(), "$archiver")),
              QStringLiteral("NSKeyedArchiver"));
    uint64_t version = 0;
    plist_get_uint_val(plist_dict_get_item(root.get(), "$version"), &version);
    EXPECT_EQ(version, 100000u);
    plist_t objects = plist_dict_get_item(root.get(), "$objects");
    EXPECT_EQ(stringOf(plist_array_get_item(objects, 0)), QStringLiteral("$null"));
    // Follows a reference: the node holds a UID, and the UID is an index into "$objects".
    const auto object = [&](plist_t uidNode) {
        return plist_array_get_item(objects, uint32_t(uidOf(uidNode)));
    };
    // Two steps: the instance's "$class" leads to the class entry, and that entry holds the name.
    const auto classNameOf = [&](plist_t coded) {
        return stringOf(
            plist_dict_get_item(object(plist_dict_get_item(coded, "$class")), "$classname"));
    };

    plist_t error = object(plist_dict_get_item(plist_dict_get_item(root.get(), "$top"), "root"));
    EXPECT_EQ(classNameOf(error), QStringLiteral("NSError"));
    plist_t errorClass = object(plist_dict_get_item(error, "$class"));
    plist_t chain = plist_dict_get_item(errorClass, "$classes");
    ASSERT_EQ(plist_array_get_size(chain), 2u);
    EXPECT_EQ(stringOf(plist_array_get_item(chain, 1)), QStringLiteral("NSObject"));
    EXPECT_EQ(stringOf(object(plist_dict_get_item(error, "NSDomain"))),
              QStringLiteral("NSOSStatusErrorDomain"));
    uint64_t code = 0;
    plist_get_uint_val(plist_dict_get_item(error, "NSCode"), &code);
    // The code was read as unsigned; the cast turns 2^64 - 43 back into -43.
    EXPECT_EQ(int64_t(code), -43);

    plist_t info = object(plist_dict_get_item(error, "NSUserInfo"));
    EXPECT_EQ(classNameOf(info), QStringLiteral("NSDictionary"));
    plist_t keys = plist_dict_get_item(info, "NS.keys");
    plist_t values = plist_dict_get_item(info, "NS.objects");
    ASSERT_EQ(plist_array_get_size(keys), plist_array_get_size(values));
    // Entries are recognised by their key, so the test does not depend on the order in which the
    // user info was written.
    for (uint32_t i = 0; i < plist_array_get_size(keys); ++i) {
        const QString key = stringOf(object(plist_array_get_item(keys, i)));
        plist_t value = object(plist_array_get_item(values, i));
        if (key == QLatin1String("When")) {
            EXPECT_EQ(classNameOf(value), QStringLiteral("NSDate"));
            double t = 0;
            plist_get_real_val(plist_dict_get_item(value, "NS.time"), &t);
            // NSDate counts seconds from the start of 2001 in UTC, 978307200 seconds after the
            // Unix epoch. The expected value is thus 736259696.789, with a tolerance for rounding
            // in the floating-point number.
            EXPECT_NEAR(t, 1714566896.789 - 978307200, 1e-6);
        } else if (key == QLatin1String("Paths")) {
            EXPECT_EQ(classNameOf(value), QStringLiteral("NSArray"));
        } else if (key == QLatin1String("Bytes")) {
            // Bytes are stored directly as a data node and, unlike dates and lists, have no class
            // entry.
            EXPECT_EQ(plist_get_node_type(value), PLIST_DATA);
        } else if (key == QLatin1String("Underlying")) {
            EXPECT_EQ(classNameOf(value), QStringLiteral("NSError"));
        }
    }
}

TEST(KeyedArchive, ReadsArchivesOfAnotherWriter) {
    // Mutable classes, a wrapped string, wrapped data and a date, in an order of its own.
    const QByteArray bytes = errorWithUserInfoValue([](ForeignArchive& a) {
        const uint64_t arrayClass = a.addClass({"NSMutableArray", "NSArray", "NSObject"});
        const uint64_t stringClass = a.addClass({"NSMutableString", "NSString", "NSObject"});
        const uint64_t dataClass = a.addClass({"NSMutableData", "NSData", "NSObject"});
        const uint64_t dateClass = a.addClass({"NSDate", "NSObject"});
        plist_t s = a.coded(stringClass);
        // Here the text is a field of a coded object, where the program's own archives hold it as
        // a bare string. Both forms must decode to the same kind of value.
        plist_dict_set_item(s, "NS.string", plist_new_string("wrapped"));
        plist_t d = a.coded(dataClass);
        plist_dict_set_item(d, "NS.data", plist_new_data("\x01\x02", 2));
        plist_t t = a.coded(dateClass);
        plist_dict_set_item(t, "NS.time", plist_new_real(0.5));
        const uint64_t su = a.add(s), du = a.add(d), tu = a.add(t);
        plist_t array = a.coded(arrayClass);
        // The trailing 0 refers to "$null", so the array has a fourth member that stands for
        // nothing.
        plist_dict_set_item(array, "NS.objects", ForeignArchive::uidArray({su, du, tu, 0}));
        return a.add(array);
    });
    Result<UnarchivedError> r = unarchiveError(bytes);
    ASSERT_TRUE(r) << r.error().toString().toStdString();
    EXPECT_EQ(r->error.code(), 5);
    EXPECT_TRUE(r->error.errorLoc().isEmpty()); // a foreign error need not carry one
    const QVariantList list = r->error.userInfo().value(QStringLiteral("k")).toList();
    ASSERT_EQ(list.size(), 4);
    EXPECT_EQ(list[0].toString(), QStringLiteral("wrapped"));
    EXPECT_EQ(list[1].toByteArray(), QByteArray("\x01\x02"));
    // Half a second after the start of 2001: 978307200 * 1000 + 500 milliseconds since the Unix
    // epoch.
    EXPECT_EQ(list[2].toDateTime(), QDateTime::fromMSecsSinceEpoch(978307200500, Qt::UTC));
    // The empty member keeps its place as an invalid QVariant; dropping it would shift the
    // positions of any members after it.
    EXPECT_FALSE(list[3].isValid());
}

TEST(KeyedArchive, BadArchivesAreReportedAsCorrupt) {
    // Wraps a string in the given number of arrays, each holding just the one before it, so the
    // depth is the only thing that varies.
    const auto chainOfArrays = [](int depth) {
        return errorWithUserInfoValue([depth](ForeignArchive& a) {
            const uint64_t arrayClass = a.addClass({"NSArray", "NSObject"});
            uint64_t inner = a.add(plist_new_string("bottom"));
            for (int i = 0; i < depth; ++i) {
                plist_t array = a.coded(arrayClass);
                plist_dict_set_item(array, "NS.objects", ForeignArchive::uidArray({inner}));
                inner = a.add(array);
            }
            return inner;
        });
    };
    // Sanity: a shallow chain is fine, so the deep one below fails for its depth alone.
    ASSERT_TRUE(unarchiveError(chainOfArrays(10)));

    ForeignArchive wrongArchiver;
    expectCorrupt(wrongArchiver.finish(0, "SomethingElse"), "another archiver");
    ForeignArchive wrongVersion;
    expectCorrupt(wrongVersion.finish(0, "NSKeyedArchiver", 99), "another version");
    ForeignArchive rootOutOfRange;
    // Nothing was added, so index 0 is the only one that exists and 7 points past the end.
    expectCorrupt(rootOutOfRange.finish(7), "root out of range");
    // Begins with the correct signature, so a check of the first bytes alone would let it through.
    expectCorrupt(QByteArray("bplist00 and then nothing sensible at all, not even a trailer"),
                  "garbage");
    expectCorrupt(QByteArray(), "empty");

    expectCorrupt(errorWithUserInfoValue([](ForeignArchive&) { return uint64_t(999); }),
                  "value out of range");
    expectCorrupt(errorWithUserInfoValue([](ForeignArchive& a) {
                      const uint64_t arrayClass = a.addClass({"NSArray", "NSObject"});
                      plist_t array = a.coded(arrayClass);
                      // The UID is known only once the array has been added, so its member list,
                      // which refers to itself, has to be set afterwards.
                      const uint64_t self = a.add(array);
                      plist_dict_set_item(a.at(self), "NS.objects",
                                          ForeignArchive::uidArray({self}));
                      return self;
                  }),
                  "array containing itself");
    // Measured from the reader's own limit, so the case stays too deep if that limit is changed.
    expectCorrupt(chainOfArrays(KeyedUnarchiver::kMaxValueDepth + 10), "nested too deeply");
    expectCorrupt(errorWithUserInfoValue([](ForeignArchive& a) {
                      return a.add(a.coded(a.addClass({"NSSomethingUnknown", "NSObject"})));
                  }),
                  "unknown class");
    // The UID itself is well formed and points at an existing object, but it stands directly in
    // "$objects" where a value is expected.
    expectCorrupt(errorWithUserInfoValue([](ForeignArchive& a) { return a.add(plist_new_uid(1)); }),
                  "a bare reference as a value");
    expectCorrupt(errorWithUserInfoValue([](ForeignArchive& a) {
                      // Compared name by name, 100,000 names took billions of comparisons.
                      plist_t entry = plist_new_dict();
                      // The entry names a class the reader knows and the array using it is empty,
                      // so the length of the class list is the only thing out of the ordinary.
                      plist_dict_set_item(entry, "$classname", plist_new_string("NSArray"));
                      plist_t names = plist_new_array();
                      plist_array_append_item(names, plist_new_string("NSArray"));
                      // The names are the numbers from 0 to 99,999, all different, so none can be
                      // skipped as a repeat.
                      for (int i = 0; i < 100'000; ++i)
                          plist_array_append_item(names, plist_new_string(std::to_string(i).c_str()));
                      plist_dict_set_item(entry, "$classes", names);
                      plist_t array = a.coded(a.add(entry));
                      plist_dict_set_item(array, "NS.objects", ForeignArchive::uidArray({}));
                      return a.add(array);
                  }),
                  "a class entry naming 100,000 classes");

    // The array is valid in itself and is refused only because the root has to be an error.
    ForeignArchive notAnError;
    const uint64_t arrayClass = notAnError.addClass({"NSArray", "NSObject"});
    plist_t array = notAnError.coded(arrayClass);
    plist_dict_set_item(array, "NS.objects", ForeignArchive::uidArray({}));
    expectCorrupt(notAnError.finish(notAnError.add(array)), "root is not an error");
}

TEST(KeyedArchive, SharedObjectsAreDecodedOnceAndShareTheirValue) {
    // One array referred to by two others, each holding one string a thousand times.
    const QByteArray bytes = errorWithUserInfoValue([](ForeignArchive& a) {
        const uint64_t arrayClass = a.addClass({"NSArray", "NSObject"});
        const uint64_t text = a.add(plist_new_string(std::string(500, 'w').c_str()));
        plist_t leaves = a.coded(arrayClass);
        plist_t members = plist_new_array();
        // A thousand references to one stored string, so the archive holds its 500 characters
        // once.
        for (int i = 0; i < 1000; ++i)
            plist_array_append_item(members, plist_new_uid(text));
        plist_dict_set_item(leaves, "NS.objects", members);
        const uint64_t shared = a.add(leaves);
        plist_t outer = a.coded(arrayClass);
        // The same UID twice: both members must come from a single decoding of the inner array.
        plist_dict_set_item(outer, "NS.objects", ForeignArchive::uidArray({shared, shared}));
        return a.add(outer);
    });
    Result<UnarchivedError> r = unarchiveError(bytes);
    ASSERT_TRUE(r) << r.error().toString().toStdString();
    const QVariantList outer = r->error.userInfo().value(QStringLiteral("k")).toList();
    ASSERT_EQ(outer.size(), 2);
    const QVariantList first = outer.at(0).toList();
    ASSERT_EQ(first.size(), 1000);
    EXPECT_EQ(first.at(0).toString(), QString(500, QLatin1Char('w')));
    // Equal text would not prove anything, since copies are equal too. isSharedWith asks whether
    // both strings use the same buffer, here for the first and last of the thousand.
    EXPECT_TRUE(first.at(0).toString().isSharedWith(first.at(999).toString()));
    // The same question across the two outer members, which shows that the inner array was not
    // decoded afresh for its second use.
    EXPECT_TRUE(first.at(0).toString().isSharedWith(outer.at(1).toList().at(0).toString()));
}

TEST(KeyedArchive, SharingThatWouldMultiplyTheSizeIsRefusedAsCorrupt) {
    // Sixty arrays, each holding the next one twice: copied out that is 2^60 members, and a
    // reader that prints or copies the value would never finish.
    expectCorrupt(
        errorWithUserInfoValue([](ForeignArchive& a) {
            const uint64_t arrayClass = a.addClass({"NSArray", "NSObject"});
            uint64_t inner = a.add(plist_new_string("leaf"));
            // Each round doubles what the value expands to: 2 leaves after the first, 4 after the
            // second, 2^60 after the last. The archive itself grows by just one small array a
            // round.
            for (int i = 0; i < 60; ++i) {
                plist_t array = a.coded(arrayClass);
                plist_dict_set_item(array, "NS.objects", ForeignArchive::uidArray({inner, inner}));
                inner = a.add(array);
            }
            return inner;
        }),
        "nested shared arrays");
}

TEST(KeyedArchive, RandomDamageIsReportedNeverFatal) {
    const QByteArray good = archiveError(richError());
    // A fixed seed, so that a round that fails does so again on the next run.
    QRandomGenerator random(99);
    int refused = 0;
    for (int round = 0; round < 3000; ++round) {
        QByteArray bad = good;
        const int flips = 1 + int(random.bounded(3));
        for (int i = 0; i < flips; ++i)
            bad[qsizetype(random.bounded(quint32(bad.size())))] = char(random.bounded(256));
        // About one round in four is also cut short, by at least one byte and possibly down to
        // nothing.
        if (random.bounded(4) == 0) bad.truncate(qsizetype(random.bounded(quint32(bad.size()))));
        Result<UnarchivedError> r = unarchiveError(bad);
        // Damage may land where it changes only a value, or not change a byte at all, so a
        // successful read is accepted. A refusal must carry the corrupt archive code and no other.
        if (!r) {
            EXPECT_EQ(r.error().code(), kCorruptArchiveCode);
            ++refused;
        }
    }
    // Guards the test itself: if no round were refused, the check on the error code above would
    // never have run.
    EXPECT_GT(refused, 0);
}
