/*
 * Checks how the run-log reader copes with files that are cut short, altered, replaced or of the
 * older version 1. The fixture's writer makes a run and ends it, the test rewrites the log or
 * details file on disk, and the application's record reads the result. Damage in the log shows as
 * a single corrupt-log event on the root item, while a bad details record gives no details and a
 * message in the captured log. The log is read when the run is loaded but a details record only
 * when asked for, so the details file can be damaged after readRun.
 */
#include "ReaderFixture.h"

#include "core/codes/EventCodes.h"
#include "support/ExpandingPlist.h"
#include "support/LogCapture.h"

#include <sys/stat.h>

using namespace vorn;
using test::codesOf;
using test::itemAt;

namespace {

using RunLogReadingDamage = test::ReaderFixture;

constexpr quint8 kCopy = 3, kErrorAction = 5;
const QString kLoc = QStringLiteral("C3A1F0B2-7D54-4E19-8B6A-2F9E1D0C4A37");

// A file that can't be opened reads as empty, which the size check in the first test would catch.
QByteArray readFile(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Returns void because the ASSERT macros need that. A failed one leaves only this helper, and the
// calling test goes on.
void writeFile(const QString& path, const QByteArray& bytes) {
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    ASSERT_EQ(f.write(bytes), bytes.size());
}

// Writes the lowest byte first, in as many bytes as T has, so callers name T to choose the field's
// width: append<std::uint16_t>(out, 9) adds 09 00.
template <typename T> void append(QByteArray& out, T value) {
    for (std::size_t i = 0; i < sizeof(T); ++i)
        out.append(char((std::uint64_t(value) >> (8 * i)) & 0xFF));
}

} // namespace

TEST_F(RunLogReadingDamage, AFileCutShortAtAnyFieldGivesTheLogCorruptEventAndKeepsWhatCameBefore) {
    run->beginLogEntry(QStringLiteral("kept"), kCopy);
    run->beginLogEntry(QStringLiteral("cut"), kErrorAction,
                       {{QStringLiteral("Paths"), QVariantList{"cut"}}});
    // The event belongs to the entry begun last, so "cut" has one event and "kept" has none.
    run->eventWithEventCode(event::kCopyFailed, Error::posix(5, kLoc));
    endRun();
    const QByteArray whole = readFile(logPath());
    // header 12, "kept" entry 2+4+1+8+1 = 16, then the "../cut" entry.
    const qsizetype cut = 12 + 16, n = 6;
    // 61 bytes in all. From byte 28 on come the path length (2), the path (6), the action (1), the
    // details offset (8), the number of events (1) and one event (15). The path is relative to the
    // entry before, hence the step up out of "kept". Should the writer's layout change, the test
    // stops here, before the sizes below lose their meaning.
    ASSERT_EQ(whole.size(), cut + 2 + n + 1 + 8 + 1 + 15);

    struct Case {
        qsizetype size;
        const char* message;
    };
    // Each size ends inside or just before the field its message names. 2 is half the magic
    // number, and 8 leaves four of the eight offset bytes. In the second entry, 29 leaves one of
    // two length bytes, 31 one of six path bytes, 36 no action, 42 five of eight offset bytes, 45
    // no event count, and 60 fourteen of the event's fifteen bytes.
    const Case cases[] = {
        {2, "We didn't get enough bytes for the magic number!"},
        {8, "Didn't get enough bytes for the run-level details dictionary offset"},
        {cut + 1, "We didn't get enough bytes for the rel path length!"},
        {cut + 2 + 1, "We didn't get enough bytes for the rel path data!"},
        {cut + 2 + n, "We didn't get enough bytes for the action!"},
        {cut + 2 + n + 1 + 5, "We didn't get enough bytes for the item details offset!"},
        {cut + 2 + n + 1 + 8, "We didn't get enough bytes for numEvents"},
        {cut + 2 + n + 1 + 8 + 1 + 14, "We didn't get enough bytes for the event!"},
    };
    const quint32 storedSuccesses = run->numSuccesses();
    for (const Case& c : cases) {
        writeFile(logPath(), whole.left(c.size));
        reader.reset(); // a fresh record reads the file afresh
        test::LogCapture logged;
        logs::RunLogReading* log = readRun();
        EXPECT_TRUE(logged.text().contains(QString::fromLatin1(c.message)))
            << c.message << "\n"
            << logged.text().toStdString();
        EXPECT_EQ(codesOf(log->rootLogItem()->events()), QList<int>({event::kLogCorrupt}))
            << c.message;
        EXPECT_EQ(log->rootLogItem()->events().value(0)->severitySet(), 2) << c.message;
        // Sizes 2 and 8 end within the 12-byte header, before the first entry, so there is no
        // "kept" to find.
        if (c.size > cut) {
            EXPECT_TRUE(itemAt(log->rootLogItem(), "kept")) << c.message;
        }
        // A damaged log says nothing sure about the run: the stored counts stay.
        EXPECT_EQ(log->numSuccesses(), storedSuccesses) << c.message;
    }
}

TEST_F(RunLogReadingDamage, AnUnknownMagicNumberOrAClimbAboveTheTopIsDamage) {
    endRun();
    // A version 1 file has nothing between the magic number and the first entry. That entry's path
    // starts from the top item, so its ".." has no parent to go to.
    QByteArray climbing;
    append<std::uint32_t>(climbing, 0x00AEBF01);
    append<std::uint16_t>(climbing, 4);
    climbing.append("../x");
    climbing.append(char(kCopy));
    climbing.append('\0');
    // The explicit length keeps the final zero byte, which would otherwise end the string after
    // three.
    const std::pair<QByteArray, const char*> cases[] = {
        {QByteArray("\x03\xEE\xAE\x00", 4), "Log file magic number not recognized!"},
        {climbing, "climbs above the top item"},
    };
    for (const auto& [bytes, message] : cases) {
        writeFile(logPath(), bytes);
        reader.reset();
        test::LogCapture logged;
        logs::RunLogReading* log = readRun();
        EXPECT_TRUE(logged.text().contains(QString::fromLatin1(message))) << message;
        EXPECT_EQ(codesOf(log->rootLogItem()->events()), QList<int>({event::kLogCorrupt}));
    }
}

TEST_F(RunLogReadingDamage, AVersion1FileReadsLikeVersion2WithoutDetails) {
    endRun();
    QByteArray v1;
    append<std::uint32_t>(v1, 0x00AEBF01);
    // "caf\xE9/menu", copied, with an event of a code this program doesn't know.
    append<std::uint16_t>(v1, 9);
    // Nine counts bytes, not characters. A lone E9 followed by a slash is not valid UTF-8.
    v1.append("caf\xE9/menu", 9);
    // The number of events follows the action directly. Version 1 has no details offset in
    // between, which is why the item's offset is expected to be 0 below.
    v1.append(char(kCopy));
    v1.append(char(2));
    // A version 1 event takes 11 bytes: its code (2), the kind of error (1, where 3 is POSIX), the
    // error's number (4) and a last field of 4. The newer format uses 15.
    append<std::uint16_t>(v1, event::kCopy);
    v1.append(char(0));
    append<std::uint32_t>(v1, 0);
    append<std::uint32_t>(v1, 0);
    append<std::uint16_t>(v1, 999);
    v1.append(char(3));
    append<std::int32_t>(v1, 2);
    append<std::uint32_t>(v1, 0);
    // A global entry with a POSIX error.
    append<std::uint16_t>(v1, 0);
    // With a path length of 0 the entry names no item below the top, so its event is expected on
    // the root.
    v1.append(char(kErrorAction));
    v1.append(char(1));
    append<std::uint16_t>(v1, event::kCouldntSaveCatalog);
    v1.append(char(3));
    append<std::int32_t>(v1, 28);
    append<std::uint32_t>(v1, 0);
    writeFile(logPath(), v1);

    logs::RunLogReading* log = readRun();
    // The byte that doesn't decode is kept as a character of its own, 0xF700 + 0xE9 = 0xF7E9, and
    // displayName spells it out as a backslash, x, E and 9.
    const QString cafe = QStringLiteral("caf") + QChar(0xF7E9);
    logs::LogItem* menu = itemAt(log->rootLogItem(), cafe + "/menu");
    ASSERT_TRUE(menu);
    EXPECT_EQ(menu->parentItem()->displayName(), "caf\\xE9");
    EXPECT_EQ(menu->action(), kCopy);
    EXPECT_EQ(menu->detailsOffset(), 0u);
    ASSERT_EQ(codesOf(menu->events()), QList<int>({event::kCopy, 999}));
    logs::Event* unknown = menu->events().at(1);
    EXPECT_EQ(unknown->severity(), 2);
    EXPECT_TRUE(unknown->summaryString().startsWith("Internal error (999)"));
    EXPECT_EQ(menu->severitySet(), 2);
    EXPECT_EQ(log->severityCounts()[2], 1u);
    EXPECT_EQ(codesOf(log->rootLogItem()->events()), QList<int>({event::kCouldntSaveCatalog}));
    EXPECT_EQ(log->numErrors(), 1u);
    EXPECT_EQ(log->numWarnings(), 1u);
}

TEST_F(RunLogReadingDamage, ADetailsRecordThatCantBeReadGivesNoDetails) {
    run->beginLogEntry(QStringLiteral("a"), kErrorAction,
                       {{QStringLiteral("Paths"), QVariantList{"a"}}});
    run->beginLogEntry(QStringLiteral("b"), kErrorAction,
                       {{QStringLiteral("Paths"), QVariantList{"b"}}});
    endRun();
    logs::RunLogReading* log = readRun();
    logs::LogItem* a = itemAt(log->rootLogItem(), "a");
    logs::LogItem* b = itemAt(log->rootLogItem(), "b");
    // An offset of 0 means no details, so both items need a real one before the damage can prove
    // anything.
    ASSERT_TRUE(a && b && a->detailsOffset() != 0 && b->detailsOffset() != 0);
    // b's record claims far more bytes than the file holds.
    QByteArray details = readFile(detailsPath());
    // Lowest byte first, these four read as 0x7FFFFFF0, or 2147483632, the length in the message
    // below. Only b's length is overwritten, in place, so a's record stays whole where it was.
    details.replace(qsizetype(b->detailsOffset()), 4, QByteArray("\xF0\xFF\xFF\x7F", 4));
    writeFile(detailsPath(), details);

    test::LogCapture logged;
    EXPECT_EQ(a->details().value_or(QVariantMap()).value("Paths").toList(), QVariantList{"a"});
    EXPECT_FALSE(b->details().has_value());
    EXPECT_TRUE(logged.text().contains("Couldn't read details dictionary data (errno 0, ferror 0)"
                                       ": a length of 2147483632 runs past the file"));
    // The offsets lie past the end of the file and also past what narrower integers hold: 2^31
    // overflows a signed 32-bit one, 2^40 any 32-bit one, and the last turns into -1 as a signed
    // 64-bit one.
    for (std::uint64_t far : {std::uint64_t(1) << 31, std::uint64_t(1) << 40, ~std::uint64_t(0)})
        EXPECT_FALSE(log->detailsAtOffset(far).has_value()) << far;

    // A record that the file does hold, but far larger than any the writer makes.
    const qsizetype huge = details.size();
    QByteArray length;
    append<std::uint32_t>(length, (16u << 20) + 1);
    details.append(length);
    writeFile(detailsPath(), details);
    // Extends the file to end exactly where the claimed 16777217 bytes do, after the 4 bytes of
    // length. The record therefore fits, and it is the limit on size that refuses it, not the end
    // of the file.
    ASSERT_TRUE(QFile::resize(detailsPath(), huge + 4 + (16 << 20) + 1));
    EXPECT_FALSE(log->detailsAtOffset(std::uint64_t(huge)).has_value());
    EXPECT_TRUE(logged.text().contains("a length of 16777217 is more than any record holds"));
}

TEST_F(RunLogReadingDamage, ADetailsRecordThatWouldExpandToGigabytesIsRefusedAsDamaged) {
    run->beginLogEntry(QStringLiteral("a"), kErrorAction,
                       {{QStringLiteral("Paths"), QVariantList{"a"}}});
    endRun();
    logs::RunLogReading* log = readRun();
    // A record of 16 KB whose references to one string would copy it 200,000 times.
    QByteArray details = readFile(detailsPath());
    // The new record starts at the old end of the file, so this is taken before the length is
    // appended. No log entry points to it, and the test asks for the offset directly.
    const qsizetype offset = details.size();
    const QByteArray bomb = test::expandingPlist();
    append<std::uint32_t>(details, std::uint32_t(bomb.size()));
    writeFile(detailsPath(), details + bomb);

    test::LogCapture logged;
    EXPECT_FALSE(log->detailsAtOffset(std::uint64_t(offset)).has_value());
    EXPECT_TRUE(logged.text().contains("Couldn't deserialize details dictionary") &&
                logged.text().contains("Damaged archive: takes more than"))
        << logged.text().toStdString();
    logs::LogItem* a = itemAt(log->rootLogItem(), "a");
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(a->details().value_or(QVariantMap()).value("Paths").toList(), QVariantList{"a"})
        << "the records beside it still read";
}

TEST_F(RunLogReadingDamage, ADetailsFileThatIsAFifoGivesNoDetailsWithoutWaiting) {
    run->beginLogEntry(QStringLiteral("a"), kErrorAction,
                       {{QStringLiteral("Paths"), QVariantList{"a"}}});
    endRun();
    logs::RunLogReading* log = readRun();
    logs::LogItem* a = itemAt(log->rootLogItem(), "a");
    ASSERT_TRUE(a && a->detailsOffset() != 0);
    // The log has been read by now, so only the details file is swapped. Opening a FIFO for
    // reading normally blocks until a writer opens it, and here none ever does, so a plain open
    // would hang the test.
    ASSERT_TRUE(QFile::remove(detailsPath()));
    ASSERT_EQ(::mkfifo(QFile::encodeName(detailsPath()).constData(), 0600), 0);

    test::LogCapture logged;
    EXPECT_FALSE(a->details().has_value()) << "no writer is waited for";
    EXPECT_TRUE(logged.text().contains("Details file is no regular file")) << logged.text().toStdString();
}
