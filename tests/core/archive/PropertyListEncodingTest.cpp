/*
 * Tests the encoder of binary plists by reading its output with libplist, so an error shared by
 * the project's own writer and reader can't hide. One map covers the supported kinds of value and
 * is checked entry by entry. The second test feeds in values with no plist form and expects the
 * whole encoding to fail.
 */
#include "PlistTestHelpers.h"

#include "core/archive/PropertyListEncoding.h"

#include <gtest/gtest.h>

#include <QDateTime>
#include <QPoint>

#include <limits>

using namespace vorn;
using namespace vorn::archive;
using vorn::test::dataOf;
using vorn::test::fromBinary;
using vorn::test::stringOf;
using vorn::test::uintOf;

TEST(PropertyListEncoding, MapReadsBackThroughLibplist) {
    const QVariantMap inner{{QStringLiteral("Root"), 2}};
    // The values are chosen for their edges: text beyond Latin-1, a number below zero, one above
    // the signed 64-bit range, and empty and nested maps. The byte array is given its length
    // because it starts with a zero byte, where a plain C string would end.
    const QVariantMap map{
        {QStringLiteral("Paths"),
         QStringList{QStringLiteral("/a/b"), QStringLiteral("/x/Grüße ✓")}},
        {QStringLiteral("DetailsReason"), 16},
        {QStringLiteral("negative"), -35},
        {QStringLiteral("huge"), QVariant::fromValue(std::numeric_limits<quint64>::max())},
        {QStringLiteral("real"), 0.25},
        {QStringLiteral("yes"), true},
        {QStringLiteral("Error"), QByteArray("\x00\x01", 2)},
        {QStringLiteral("CatalogModDate"), QDateTime::fromSecsSinceEpoch(978307200 + 60, Qt::UTC)},
        {QStringLiteral("nested"), inner},
        {QStringLiteral("empty"), QVariantMap()},
    };
    const Result<QByteArray> bytes = binaryPlistFromMap(map);
    ASSERT_TRUE(bytes.ok()) << bytes.error().toString().toStdString();
    ASSERT_TRUE(bytes.value().startsWith("bplist00"));

    vorn::test::PlistPtr root = fromBinary(bytes.value());
    ASSERT_TRUE(root);
    ASSERT_EQ(plist_get_node_type(root.get()), PLIST_DICT);
    EXPECT_EQ(plist_dict_get_size(root.get()), uint32_t(map.size()));
    // The nodes returned here are borrowed from root, so they are not freed and are valid only
    // while root lives.
    const auto item = [&](const char* key) { return plist_dict_get_item(root.get(), key); };

    plist_t paths = item("Paths");
    ASSERT_EQ(plist_array_get_size(paths), 2u);
    EXPECT_EQ(stringOf(plist_array_get_item(paths, 1)), QStringLiteral("/x/Grüße ✓"));
    EXPECT_EQ(uintOf(item("DetailsReason")), 16u);
    // The helper hands back the raw 64 bits: -35 arrives as 18,446,744,073,709,551,581, and the
    // cast to a signed type restores it.
    EXPECT_EQ(static_cast<int64_t>(uintOf(item("negative"))), -35);
    EXPECT_EQ(uintOf(item("huge")), std::numeric_limits<uint64_t>::max());
    double d = 0;
    plist_get_real_val(item("real"), &d);
    EXPECT_EQ(d, 0.25);
    uint8_t b = 0;
    plist_get_bool_val(item("yes"), &b);
    EXPECT_TRUE(b);
    EXPECT_EQ(dataOf(item("Error")), QByteArray("\x00\x01", 2));
    ASSERT_EQ(plist_get_node_type(item("CatalogModDate")), PLIST_DATE);
    EXPECT_EQ(uintOf(plist_dict_get_item(item("nested"), "Root")), 2u);
    EXPECT_EQ(plist_dict_get_size(item("empty")), 0u);
}

TEST(PropertyListEncoding, ValuesWithoutAPlistFormAreRefused) {
    const QVariant refused[] = {QVariant(), QVariant(QDateTime()), QVariant(QPoint(1, 2)),
                                QVariant::fromValue(Error::posix(2, QStringLiteral("loc")))};
    for (const QVariant& value : refused) {
        // The bad value sits beside a good one in a list inside the map, so its refusal has to
        // travel up through both containers instead of the value being dropped.
        const Result<QByteArray> bytes =
            binaryPlistFromMap({{QStringLiteral("key"), QVariantList{1, value}}});
        ASSERT_FALSE(bytes.ok()) << value.typeName();
        EXPECT_EQ(bytes.error().code(), kNotAPropertyListCode);
    }
    // A root that isn't a map is fine for the variant function, so the refusals above are about
    // the values and not the shape of the document.
    EXPECT_TRUE(binaryPlistFromVariant(QStringLiteral("top-level string")).ok());
}
