/*
 * Tests the decoder of binary plists against input that is small on disk but large or deep once
 * decoded. Each test builds its bytes, decodes them with variantFromBinaryPlist and checks either
 * the values or the corrupt-archive error. The memory test reads the process's own figures from
 * /proc around the decoding, so it measures real use instead of trusting the decoder's count.
 */
#include "core/archive/ArchiveError.h"
#include "core/archive/BinaryPlistWriter.h"
#include "core/archive/PropertyListDecoding.h"
#include "support/ExpandingPlist.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QVariantList>

#include <cstdint>
#include <optional>
#include <vector>

using namespace vorn;
using namespace vorn::archive;

namespace {

// A figure of /proc/self/status in bytes ("VmHWM:  1234 kB").
std::uint64_t statusBytes(const char* field) {
    // For "VmHWM:  1234 kB" the text after the field name is trimmed and cut at the space, giving
    // 1234 * 1024 = 1,263,616. An unreadable file and a missing field both give 0.
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly)) return 0;
    for (const QByteArray& line : status.readAll().split('\n'))
        if (line.startsWith(field))
            return line.mid(qsizetype(qstrlen(field))).trimmed().split(' ').first().toULongLong() *
                   1024;
    return 0;
}

// How far the process's peak resident memory rose above what it held while step ran; nothing
// where the kernel won't reset the peak.
template <typename Step> std::optional<std::uint64_t> peakGrowth(Step&& step) {
    QFile clear(QStringLiteral("/proc/self/clear_refs"));
    // The reset has to come before the first reading, or a higher peak from an earlier test would
    // be counted as this step's growth.
    if (!clear.open(QIODevice::WriteOnly) || clear.write("5") != 1) return std::nullopt;
    clear.close();
    const std::uint64_t before = statusBytes("VmRSS:");
    step();
    const std::uint64_t peak = statusBytes("VmHWM:");
    // The figures are unsigned, so a peak below the starting value has to become 0 here instead of
    // wrapping round to a huge number.
    return peak > before ? peak - before : 0;
}

// `arrays` arrays, each holding the next, the innermost holding the integer 1.
QByteArray nestedArrays(int arrays) {
    // Built from the inside out, since an array can only name a reference that already exists.
    // With 2 arrays the result is [[1]], with 0 the bare integer.
    BinaryPlistWriter writer;
    PlistRef value = writer.addInteger(1);
    for (int i = 0; i < arrays; ++i) {
        const PlistRef member[] = {value};
        value = writer.addArray(member);
    }
    return writer.finish(value);
}

} // namespace

TEST(PropertyListDecoding, AStringThatManyReferencesShareIsMadeOnceAndSharedByTheValues) {
    // 5,000 names of one 500-character string: about 5 KB that would be 5 MB of copies.
    BinaryPlistWriter writer;
    const QString text(500, QLatin1Char('n'));
    const QByteArray list =
        writer.finish(writer.addArray(std::vector<PlistRef>(5'000, writer.addString(text))));
    // 5,000 references of one byte and 500 characters come to about 5,500 bytes, so this bound
    // holds only if the string is written once.
    ASSERT_LT(list.size(), 6'000);

    const Result<QVariant> decoded = variantFromBinaryPlist(list);
    ASSERT_TRUE(decoded) << decoded.error().toString().toStdString();
    const QVariantList values = decoded->toList();
    ASSERT_EQ(values.size(), 5'000);
    // The temporary QString is gone after this line, but the pointer stays valid because the
    // list's first value still holds the same buffer.
    const QChar* shared = values.front().toString().constData();
    for (const QVariant& value : values) {
        ASSERT_EQ(value.toString(), text);
        ASSERT_EQ(value.toString().constData(), shared) << "one string, not a copy each";
    }
}

TEST(PropertyListDecoding, AListThatExpandsPastItsBudgetIsRefusedAsDamagedWithinASmallMultipleOfItsSize) {
    const QByteArray bomb = test::expandingPlist();
    ASSERT_LT(bomb.size(), 16'500);
    std::optional<Result<QVariant>> decoded;
    const std::optional<std::uint64_t> growth =
        peakGrowth([&] { decoded.emplace(variantFromBinaryPlist(bomb)); });

    ASSERT_TRUE(decoded.has_value());
    ASSERT_FALSE(*decoded) << "refused";
    EXPECT_EQ(decoded->error().code(), kCorruptArchiveCode);
    EXPECT_TRUE(decoded->error().description().startsWith(QStringLiteral("Damaged archive: takes more than")))
        << decoded->error().description().toStdString();
    // The skip comes last so that the refusal itself is still checked where memory can't be
    // measured.
    if (!growth) GTEST_SKIP() << "the kernel doesn't reset the peak resident memory here";
    EXPECT_LT(*growth, 128u * std::uint64_t(bomb.size()))
        << "peak memory rose by " << *growth << " bytes for " << bomb.size() << " bytes of input";
}

TEST(PropertyListDecoding, ValuesNestedDeeperThanTheLimitAreRefusedWithoutGoingDeeper) {
    // The cases sit on both sides of each limit: exactly at it decodes, one more is refused. The
    // 200,000 arrays would exhaust the stack of a decoder that recursed to the bottom before
    // judging the depth.
    const struct {
        int arrays;
        std::optional<int> maxDepth; // none: kMaxPlistDepth
        bool decodes;
    } cases[] = {
        {kMaxPlistDepth, std::nullopt, true},
        {kMaxPlistDepth + 1, std::nullopt, false},
        {200'000, std::nullopt, false},
        {16, 16, true},
        {17, 16, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.arrays << " arrays deep");
        const QByteArray list = nestedArrays(c.arrays);
        const Result<QVariant> decoded = c.maxDepth ? variantFromBinaryPlist(list, *c.maxDepth)
                                                    : variantFromBinaryPlist(list);
        ASSERT_EQ(decoded.ok(), c.decodes);
        if (c.decodes) {
            QVariant value = decoded.value();
            // Takes off one array per round. A level lost in decoding makes toList() empty and
            // value(0) invalid, which ends as 0 and fails the comparison with 1.
            for (int i = 0; i < c.arrays; ++i)
                value = value.toList().value(0);
            EXPECT_EQ(value.toLongLong(), 1) << "the innermost value is there";
        } else {
            EXPECT_EQ(decoded.error().code(), kCorruptArchiveCode);
            EXPECT_TRUE(decoded.error().description().contains(QStringLiteral("nested more than")));
        }
    }
}
