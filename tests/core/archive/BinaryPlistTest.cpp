/*
 * Tests the binary property list writer and reader against each other and against libplist, so
 * that a mistake shared by both sides would still show. Most tests start from sampleFile, which
 * holds one value of each kind under a known key; member then fetches a value by key from the
 * reader's top dictionary. The later tests cut or overwrite those bytes and expect the reader
 * either to refuse the file on opening or to refuse single objects when they are asked for.
 */
#include "PlistTestHelpers.h"

#include "core/archive/ArchiveError.h"
#include "core/archive/BinaryPlistReader.h"
#include "core/archive/BinaryPlistWriter.h"

#include <gtest/gtest.h>

#include <QRandomGenerator>

#include <limits>
#include <vector>

using namespace vorn;
using namespace vorn::archive;
using vorn::test::fromBinary;
using vorn::test::stringOf;
using vorn::test::toBinary;

namespace {

// A small file with one of everything the writer makes.
QByteArray sampleFile() {
    // The writer hands out a reference for each object added, and containers are built from such
    // references. Members therefore come before the array or dictionary that holds them, and
    // finish is called last with the top object.
    BinaryPlistWriter w;
    std::vector<PlistRef> keys, values;
    // Keeps keys and values in step: the reference at index i in one list belongs to index i in
    // the other, which is how addDictionary pairs them.
    const auto add = [&](const char* key, PlistRef value) {
        keys.push_back(w.addString(QString::fromLatin1(key)));
        values.push_back(value);
    };
    add("ascii", w.addString(QStringLiteral("plain")));
    add("unicode", w.addString(QStringLiteral("Grüße ✓")));
    add("small", w.addInteger(7));
    add("negative", w.addInteger(-5));
    // Needs 41 bits, so it does not survive being squeezed into a 32-bit integer.
    add("big", w.addInteger(std::int64_t(1) << 40));
    // The largest unsigned 64-bit value has no signed counterpart, which is why it goes through
    // addUnsigned.
    add("huge", w.addUnsigned(std::numeric_limits<std::uint64_t>::max()));
    add("real", w.addReal(2.5));
    add("yes", w.addBool(true));
    // The data starts with a zero byte. QByteArrayLiteral takes its size from the literal, so all
    // three bytes are kept.
    add("data", w.addData(QByteArrayLiteral("\x00\x01\x02")));
    add("date", w.addDate(1000.5));
    add("uid", w.addUid(300));
    std::vector<PlistRef> many;
    // Forty members are more than the four length bits in an object's marker byte can express, so
    // the count has to be written separately.
    for (int i = 0; i < 40; ++i)
        many.push_back(w.addInteger(i));
    add("array", w.addArray(many));
    return w.finish(w.addDictionary(keys, values));
}

// The value under key, which the test expects to be there.
PlistObject member(const BinaryPlistReader& r, const PlistObject& dict, const char* key) {
    // Two things can go wrong: the lookup itself fails, or it succeeds and finds no such key.
    // Either is recorded without ending the test, and the caller gets a default object to go on
    // with.
    Result<std::optional<PlistObject>> value = r.valueForKey(dict, key);
    EXPECT_TRUE(value && value->has_value()) << key;
    return value && value->has_value() ? **value : PlistObject();
}

} // namespace

TEST(BinaryPlist, WriterOutputReadsBackThroughLibplist) {
    const QByteArray bytes = sampleFile();
    vorn::test::PlistPtr root = fromBinary(bytes);
    ASSERT_TRUE(root);
    ASSERT_EQ(plist_get_node_type(root.get()), PLIST_DICT);

    // The nodes returned here still belong to root and must not be freed separately.
    const auto item = [&](const char* key) { return plist_dict_get_item(root.get(), key); };
    EXPECT_EQ(stringOf(item("ascii")), QStringLiteral("plain"));
    EXPECT_EQ(stringOf(item("unicode")), QStringLiteral("Grüße ✓"));
    EXPECT_EQ(vorn::test::uintOf(item("small")), 7u);
    // The value is read as unsigned, so -5 arrives as 2^64 - 5; the cast brings the sign back.
    EXPECT_EQ(static_cast<int64_t>(vorn::test::uintOf(item("negative"))), -5);
    EXPECT_EQ(vorn::test::uintOf(item("big")), uint64_t(1) << 40);
    double d = 0;
    plist_get_real_val(item("real"), &d);
    EXPECT_EQ(d, 2.5);
    uint8_t b = 0;
    plist_get_bool_val(item("yes"), &b);
    EXPECT_TRUE(b);
    EXPECT_EQ(vorn::test::uidOf(item("uid")), 300u);
    EXPECT_EQ(plist_array_get_size(item("array")), 40u);
}

TEST(BinaryPlist, ReaderReadsWhatTheWriterWrote) {
    Result<BinaryPlistReader> r = BinaryPlistReader::open(sampleFile());
    ASSERT_TRUE(r) << r.error().toString().toStdString();
    Result<PlistObject> top = r->object(r->topObject());
    ASSERT_TRUE(top);
    ASSERT_EQ(top->type, PlistType::Dictionary);

    EXPECT_EQ(member(*r, *top, "ascii").string(), QStringLiteral("plain"));
    EXPECT_EQ(member(*r, *top, "unicode").string(), QStringLiteral("Grüße ✓"));
    EXPECT_EQ(member(*r, *top, "small").integer, 7);
    EXPECT_EQ(member(*r, *top, "negative").integer, -5);
    EXPECT_EQ(member(*r, *top, "big").integer, std::int64_t(1) << 40);
    // The integer field is signed, so 2^64 - 1 sits in it as -1. integerIsUnsigned is what tells
    // the two apart, and the cast below recovers the number.
    EXPECT_TRUE(member(*r, *top, "huge").integerIsUnsigned);
    EXPECT_EQ(std::uint64_t(member(*r, *top, "huge").integer),
              std::numeric_limits<std::uint64_t>::max());
    EXPECT_EQ(member(*r, *top, "real").real, 2.5);
    EXPECT_TRUE(member(*r, *top, "yes").boolean);
    EXPECT_EQ(member(*r, *top, "data").data(), QByteArrayLiteral("\x00\x01\x02"));
    EXPECT_EQ(member(*r, *top, "date").type, PlistType::Date);
    EXPECT_EQ(member(*r, *top, "date").real, 1000.5);
    EXPECT_EQ(member(*r, *top, "uid").uid, 300u);
    const PlistObject array = member(*r, *top, "array");
    ASSERT_EQ(array.count, 40u);
    // member gives a reference, not a value; object turns it into the element. Index 39 is the
    // last of the forty.
    EXPECT_EQ(r->object(array.member(39))->integer, 39);
}

TEST(BinaryPlist, ReaderReadsWhatLibplistWrote) {
    plist_t root = plist_new_dict();
    // The dictionary takes ownership of each node put into it, so freeing root at the end frees
    // the whole tree.
    plist_dict_set_item(root, "name", plist_new_string("Ünïcode"));
    plist_t array = plist_new_array();
    // Three hundred different numbers push both the member count and the number of objects past
    // what one byte can hold, so wider counts and references are read too. The last element is 299
    // * 1000 = 299000.
    for (int i = 0; i < 300; ++i)
        plist_array_append_item(array, plist_new_uint(uint64_t(i) * 1000));
    plist_dict_set_item(root, "numbers", array);
    // 65536 is the first UID that no longer fits in two bytes.
    plist_dict_set_item(root, "uid", plist_new_uid(65536));
    const QByteArray bytes = toBinary(root);
    plist_free(root);

    Result<BinaryPlistReader> r = BinaryPlistReader::open(bytes);
    ASSERT_TRUE(r) << r.error().toString().toStdString();
    Result<PlistObject> top = r->object(r->topObject());
    ASSERT_TRUE(top);
    EXPECT_EQ(member(*r, *top, "name").string(), QStringLiteral("Ünïcode"));
    EXPECT_EQ(member(*r, *top, "uid").uid, 65536u);
    const PlistObject numbers = member(*r, *top, "numbers");
    ASSERT_EQ(numbers.count, 300u);
    EXPECT_EQ(r->object(numbers.member(299))->integer, 299000);
}

TEST(BinaryPlist, EqualStringsAndIntegersAreStoredOnce) {
    BinaryPlistWriter w;
    const PlistRef a = w.addString(QStringLiteral("same"));
    EXPECT_EQ(w.addString(QStringLiteral("same")), a);
    EXPECT_EQ(w.addInteger(4), w.addInteger(4));
    EXPECT_NE(w.addInteger(1), w.addBool(true)); // alike in value, not in type
    // The string "same", the integer 4, the integer 1 and the boolean true: four objects from six
    // distinct add calls.
    EXPECT_EQ(w.objectCount(), 4u);
}

// Goes through each proper prefix, from no bytes at all to one byte short of the whole. Being
// refused on opening is the usual way to pass; otherwise at least one object must fail to read.
TEST(BinaryPlist, EveryTruncationIsRefused) {
    const QByteArray bytes = sampleFile();
    for (qsizetype n = 0; n < bytes.size(); ++n) {
        Result<BinaryPlistReader> r = BinaryPlistReader::open(bytes.left(n));
        if (!r) {
            EXPECT_EQ(r.error().code(), kCorruptArchiveCode);
            continue;
        }
        // A cut that leaves something trailer-shaped must still be refused object by object.
        bool failed = false;
        for (std::uint64_t i = 0; i < r->objectCount() && !failed; ++i)
            failed = !r->object(i);
        EXPECT_TRUE(failed) << "prefix of " << n << " bytes read as whole";
    }
}

TEST(BinaryPlist, DamagedTrailersAreRefused) {
    // The trailer's last 26 bytes: offset width, reference width, then the object count, the
    // top object and the offset table's position, each 8 bytes big-endian.
    const QByteArray good = sampleFile();
    struct Case {
        const char* what;
        // For example, 16 is the first byte of the top object's number. As the most significant of
        // eight, setting it to 1 adds 2^56 to the index, far past the last object.
        int fromEnd; // first byte changed, counted from the end
        QByteArray bytes;
    } cases[] = {
        {"offset width 3", 26, QByteArray(1, 3)},
        {"reference width 0", 25, QByteArray(1, 0)},
        {"no objects", 24, QByteArray(8, 0)},
        {"top object past the last", 16, QByteArray(1, 1)},
        {"offset table past the end", 8, QByteArray(1, 1)},
        {"offset table inside the header", 8, QByteArray(8, 0)},
    };
    for (const Case& c : cases) {
        QByteArray bad = good;
        // Replaces as many bytes as it removes, so the file keeps its length and only the named
        // field is wrong. The all-zero offset table position points at the header at the start of
        // the file.
        bad.replace(bad.size() - c.fromEnd, c.bytes.size(), c.bytes);
        Result<BinaryPlistReader> r = BinaryPlistReader::open(bad);
        ASSERT_FALSE(r) << c.what;
        EXPECT_EQ(r.error().code(), kCorruptArchiveCode) << c.what;
    }
}

TEST(BinaryPlist, RandomDamageNeverReadsOutOfBounds) {
    // Runs under the sanitizer-free build too: a read past the buffer would show as garbage
    // values or a crash; every object must either read or be refused.
    const QByteArray good = sampleFile();
    // The fixed seed makes each run damage the same bytes, so a failure can be repeated.
    QRandomGenerator random(1234);
    for (int round = 0; round < 2000; ++round) {
        QByteArray bad = good;
        // One to four bytes are overwritten. A random byte may equal the one it replaces, so a
        // round can leave the file intact, and no round is required to fail.
        const int flips = 1 + int(random.bounded(4));
        for (int i = 0; i < flips; ++i)
            bad[qsizetype(random.bounded(quint32(bad.size())))] = char(random.bounded(256));
        Result<BinaryPlistReader> r = BinaryPlistReader::open(bad);
        if (!r) continue;
        // Walks the objects by number and not from the top object, so those that the damage cut
        // off from the tree are read as well.
        for (std::uint64_t i = 0; i < r->objectCount(); ++i) {
            Result<PlistObject> o = r->object(i);
            if (!o) continue;
            // Reading the object alone may not touch its contents; string, data and the member
            // loop below go on to use the stored lengths and references.
            if (o->type == PlistType::String) (void)o->string();
            if (o->type == PlistType::Data) (void)o->data();
            if (o->type == PlistType::Array || o->type == PlistType::Dictionary)
                for (std::uint64_t m = 0; m < o->count; ++m)
                    (void)r->object(o->member(m));
        }
    }
}
