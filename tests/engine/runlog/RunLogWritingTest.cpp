/*
 * Drives a run log through its public calls, then reads the two files back from disk to check
 * their bytes, parsed entries and counts. The fixture has already opened the log and stored one
 * empty details record, so a test starts at beginLogEntry, adds events to the entry now open, and
 * closes it by beginning another or calling endRun. An entry stores its path relative to the one
 * before it, and points by byte offset into the details file. The later tests cover failed writes,
 * file ownership, lost volumes, the text kept for mail, and a reader that follows a live run.
 */
#include "RunLogFixture.h"

#include "core/codes/EventCodes.h"
#include "core/model/Action.h"
#include "core/model/BatchScript.h"
#include "engine/run/EngineRunScript.h"
#include "support/Skip.h"

#include <QFileInfo>
#include <QRegularExpression>

#include <chrono>
#include <csignal>
#include <sys/resource.h>
#include <sys/stat.h>
#include <thread>
#include <utility>

using namespace vorn;
using vorn::test::LoggedEntry;

namespace {

using RunLogWriting = test::RunLogFixture;

// These numbers go into the file as the action byte of an entry, so the byte-for-byte test below
// shows them as 03 and 05.
constexpr quint8 kCopy = 3, kConflict = 4, kErrorAction = 5, kDirectory = 6;

// The word struct is needed because a function of the same name hides the type. If the call fails,
// the expectation is recorded and the zeroed struct is returned, so the caller's own checks fail
// too.
struct stat statOf(const QString& path) {
    struct stat st {};
    EXPECT_EQ(stat(QFile::encodeName(path).constData(), &st), 0) << path.toStdString();
    return st;
}

// Takes ints rather than chars so that values above 0x7F, such as 0xEE, can stand in the braces
// without a narrowing error; each is cut to one byte here.
QByteArray bytesOf(std::initializer_list<int> values) {
    QByteArray out;
    for (int v : values)
        out.append(char(v));
    return out;
}

std::vector<QByteArray> pathsOf(const std::vector<LoggedEntry>& entries) {
    std::vector<QByteArray> out;
    for (const LoggedEntry& e : entries)
        out.push_back(e.path);
    return out;
}

} // namespace

TEST_F(RunLogWriting, AnEmptyRunLeavesAHeaderAndOneEmptyDetailsRecord) {
    log->endRun();

    // Twelve bytes are the whole header, so the first entry of any run starts at offset 12.
    EXPECT_EQ(test::fileBytes(logPath()),
              bytesOf({0x02, 0xEE, 0xAE, 0x00, 0, 0, 0, 0, 0, 0, 0, 0}));
    const QByteArray detailsFile = test::fileBytes(detailsPath());
    // Stops here if the file is shorter than its opening four bytes and one length field, since
    // the length is read at offset 4 below.
    ASSERT_GE(detailsFile.size(), 8);
    EXPECT_EQ(detailsFile.left(4), bytesOf({0x33, 0x31, 0x28, 0x3E}));
    // Four opening bytes, four length bytes and the counted plist must make up the entire file,
    // which proves that just one record was written.
    EXPECT_EQ(detailsFile.size(), 8 + test::readLittleEndian<std::uint32_t>(detailsFile, 4));
    // The first record starts right after the four opening bytes. Offsets point at a record's
    // length field, not at its plist.
    test::PlistPtr record = details(4);
    ASSERT_TRUE(record);
    EXPECT_EQ(plist_dict_get_size(record.get()), 0u);

    // The mask keeps the set-id and sticky bits as well as the permissions, so a stray one of
    // those would also fail the check.
    EXPECT_EQ(statOf(logPath()).st_mode & 07777, 0700u);
    EXPECT_EQ(statOf(detailsPath()).st_mode & 07777, 0700u);
    EXPECT_TRUE(log->numEventsAreValid());
    EXPECT_EQ(log->numSuccesses() + log->numWarnings() + log->numErrors(), 0u);
    EXPECT_TRUE(log->endTime().isValid());
}

TEST_F(RunLogWriting, ASmallRunIsWrittenByteForByteAsDocumented) {
    log->beginLogEntry(QStringLiteral("a/b"), kCopy);
    log->beginLogEntry(QStringLiteral("a/c"), kCopy);
    log->eventWithEventCode(
        event::kCopyFailed,
        Error::posix(13, QStringLiteral("94235CAF-A481-459D-AED7-6BF20C25BCA4")));
    log->logGlobalEvent(event::kCouldntSaveCatalog);
    log->endRun();

    // An entry is a two-byte little-endian path length, the path, the action byte, an eight-byte
    // details offset and a one-byte event count. An event is a two-byte code, a domain byte, a
    // four-byte error code and an eight-byte details offset. In the second entry, 04 00 counts
    // "../c", 0d is POSIX error 13, and 32 is offset 50 in the details file.
    EXPECT_EQ(test::fileBytes(logPath()).toHex(' '),
              QByteArray("02 ee ae 00 00 00 00 00 00 00 00 00 "
                         "03 00 61 2f 62 03 00 00 00 00 00 00 00 00 00 "
                         "04 00 2e 2e 2f 63 03 00 00 00 00 00 00 00 00 01 "
                         "21 00 03 0d 00 00 00 32 00 00 00 00 00 00 00 "
                         "00 00 05 00 00 00 00 00 00 00 00 01 "
                         "13 00 00 00 00 00 00 00 00 00 00 00 00 00 00"));
    // The first 50 bytes are the opening four, a length of 0x2a (42) and the empty dictionary from
    // the set-up: 4 + 4 + 42 = 50. The record of the copy error starts there, which is why the
    // event above carries 0x32.
    EXPECT_EQ(
        test::fileBytes(detailsPath()).left(50).toHex(' '),
        QByteArray("33 31 28 3e 2a 00 00 00 62 70 6c 69 73 74 30 30 d0 08 00 00 00 00 00 00 01 01 "
                   "00 00 00 00 00 00 00 01 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 09"));
}

TEST_F(RunLogWriting, EntriesNameTheirItemsRelativeToThePreviousOne) {
    for (const char* subpath : {"a/b", "a/c", "a/b/c/d", "a/b/c/d", "e"})
        log->beginLogEntry(QString::fromLatin1(subpath), kCopy);
    log->endRun();

    const std::vector<LoggedEntry> written = entries();
    // From "a/c" to "a/b/c/d" one step up reaches "a", then "b/c/d" goes down. The same item again
    // is ".", and leaving four levels for "e" takes four "../".
    EXPECT_EQ(pathsOf(written),
              (std::vector<QByteArray>{"a/b", "../c", "../b/c/d", ".", "../../../../e"}));
    const QStringList items{"a/b", "a/c", "a/b/c/d", "a/b/c/d", "e"};
    // The parser rebuilds full paths by applying each relative path to the last item, so one wrong
    // step would also shift the entries after it.
    for (std::size_t i = 0; i < written.size(); ++i)
        EXPECT_EQ(written[i].item, items[qsizetype(i)]) << i;
}

// What the run still owes the log (entries of copies finished late) is written before an entry
// begun meanwhile, with its events, and the call that writes it is not called again from inside.
TEST_F(RunLogWriting, EntriesOwedBeforeAnEntryBeginsAreWrittenFirst) {
    QStringList owed{QStringLiteral("a"), QStringLiteral("b")};
    int calls = 0;
    // The callback begins entries itself, so beginLogEntry has to keep from calling it again while
    // it runs; otherwise the count would pass 1.
    log->setBeforeEntry([&] {
        ++calls;
        // Empties the list before the loop starts, so a further call would find nothing to write
        // and no entry could appear twice.
        for (const QString& subpath : std::exchange(owed, {})) {
            log->beginLogEntry(subpath, kCopy);
            log->eventWithEventCode(event::kCopyFailed);
        }
    });
    log->beginLogEntry(QStringLiteral("c"), 0);
    log->eventWithEventCode(event::kCouldntReadComments);
    // With the callback removed, beginning "d" must not raise the count, which is still expected
    // to be 1 at the end.
    log->setBeforeEntry({});
    log->beginLogEntry(QStringLiteral("d"), kCopy);
    log->endRun();

    EXPECT_EQ(calls, 1);
    const std::vector<LoggedEntry> written = entries();
    ASSERT_EQ(written.size(), 4u);
    const QStringList items{"a", "b", "c", "d"};
    // One code fewer than there are entries: "d" has no event, and the loop below expects an empty
    // list wherever the index runs past this vector.
    const std::vector<int> codes{event::kCopyFailed, event::kCopyFailed,
                                 event::kCouldntReadComments};
    for (std::size_t i = 0; i < written.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(written[i].item, items[qsizetype(i)]);
        ASSERT_EQ(written[i].events.size(), i < codes.size() ? 1u : 0u);
        if (i < codes.size()) {
            EXPECT_EQ(written[i].events[0].code, codes[i]);
        }
    }
}

TEST_F(RunLogWriting, OnlyEntriesOfTheRunHaveAnEmptyPath) {
    log->beginLogEntry(QString(), kDirectory); // the top item itself
    log->beginLogEntry(QStringLiteral("a"), kCopy);
    log->logGlobalEvent(event::kCouldntSaveCatalog);
    log->beginLogEntry(QStringLiteral("a"), kCopy); // still relative to "a", not to the run
    log->beginLogEntry(QStringLiteral("b"), kCopy);
    log->endRun();

    const std::vector<LoggedEntry> written = entries();
    // The top item is written as "." because an empty path is kept for entries of the run. Such an
    // entry leaves the current item alone, so the second "a" is again "." and "b" is "../b".
    EXPECT_EQ(pathsOf(written), (std::vector<QByteArray>{".", "a", "", ".", "../b"}));
    EXPECT_EQ(written[0].item, QString());
    // No value at all means the run itself, whereas the empty string of the first entry means the
    // top item.
    EXPECT_FALSE(written[2].item.has_value());
    EXPECT_EQ(written[2].action, kErrorAction);
    EXPECT_EQ(written[3].item, QStringLiteral("a"));
}

TEST_F(RunLogWriting, CountsEventsBySeverityAndAnItemWithoutEventsAsOneSuccess) {
    struct Case {
        const char* name;
        std::optional<QString> subpath;
        quint8 action;
        std::vector<std::uint16_t> events;
        std::array<quint32, 3> counts;
    };
    // Beginning a file entry counts one success at once, and its first event takes that success
    // back. For the case with three events the counts go from 1,0,0 to 0,0,1, then 0,1,1 and
    // finally 1,1,1. Folders and entries of the run start from zero.
    const Case cases[] = {
        {"item without events", QStringLiteral("a"), kCopy, {}, {1, 0, 0}},
        {"first event replaces the success",
         QStringLiteral("a"),
         kCopy,
         {event::kCopyAttributes},
         {0, 1, 0}},
        {"a success event is that success", QStringLiteral("a"), kCopy, {event::kCopy}, {1, 0, 0}},
        {"later events only add",
         QStringLiteral("a"),
         kCopy,
         {event::kCopyFailed, event::kCopyAttributes, event::kCopy},
         {1, 1, 1}},
        {"folder without events", QStringLiteral("d"), kDirectory, {}, {0, 0, 0}},
        {"folder with an event",
         QStringLiteral("d"),
         kDirectory,
         {event::kCreateDirectory},
         {1, 0, 0}},
        {"entry of the run", std::nullopt, kErrorAction, {event::kCouldntSaveCatalog}, {0, 1, 0}},
        {"unknown code counts as an error", QStringLiteral("a"), kCopy, {999}, {0, 0, 1}},
    };
    for (const Case& c : cases) {
        // A fresh run for each case keeps the counts of one from leaking into the next.
        engine::RunLogWriting* run = newRun();
        run->beginLogEntry(c.subpath, c.action);
        for (std::uint16_t code : c.events)
            run->eventWithEventCode(code);
        // Read while the entry is still open, so the counts must be right after each event and not
        // just once the run has ended. Severity 0 is success, 1 warning and 2 error.
        for (int severity = 0; severity < 3; ++severity)
            EXPECT_EQ(run->numEventsWithSeverity(severity), c.counts[std::size_t(severity)])
                << c.name;
        run->endRun();
        EXPECT_EQ(run->numSuccesses(), c.counts[0]) << c.name;
        EXPECT_EQ(run->numWarnings(), c.counts[1]) << c.name;
        EXPECT_EQ(run->numErrors(), c.counts[2]) << c.name;
    }
    save();
}

TEST_F(RunLogWriting, AnEventWithoutErrorOrDetailsWritesZerosAndNoRecord) {
    log->beginLogEntry(QStringLiteral("a"), kCopy);
    // Taken after the entry has begun, so growth of the file from here on could come only from the
    // event.
    const qint64 detailsBefore = test::fileBytes(detailsPath()).size();
    log->eventWithEventCode(event::kCopy);
    log->endRun();

    const std::vector<LoggedEntry> written = entries();
    ASSERT_EQ(written.size(), 1u);
    // Zero stands for no details. It can't be mistaken for a real record, since the file's opening
    // bytes occupy offset 0.
    EXPECT_EQ(written[0].details, 0u);
    ASSERT_EQ(written[0].events.size(), 1u);
    const test::LoggedEvent& e = written[0].events[0];
    EXPECT_EQ(e.code, event::kCopy);
    EXPECT_EQ(e.domain, 0);
    EXPECT_EQ(e.errorCode, 0);
    EXPECT_EQ(e.details, 0u);
    EXPECT_EQ(test::fileBytes(detailsPath()).size(), detailsBefore);
}

TEST_F(RunLogWriting, AnEventsErrorIsArchivedInItsDetailsAndItsCodeIsSigned) {
    // The non-ASCII path checks that text inside the error's own values survives being archived
    // and read back.
    const Error error =
        Error(errorDomain::osStatus, -43, QStringLiteral("6E745AC8-476A-459E-847C-2AD4D6A38748"))
            .with(QStringLiteral("path"), QStringLiteral("/a/Grüße"));
    const QVariantMap itemDetails{{QStringLiteral("DetailsReason"), 16}};
    log->beginLogEntry(QStringLiteral("a"), kCopy, itemDetails);
    log->eventWithEventCode(event::kCopyFailed, error,
                            {{QStringLiteral("Paths"), QStringList{QStringLiteral("/a")}}});
    log->endRun();

    const std::vector<LoggedEntry> written = entries();
    ASSERT_EQ(written.size(), 1u);
    test::PlistPtr item = details(written[0].details);
    ASSERT_TRUE(item);
    EXPECT_EQ(test::uintOf(plist_dict_get_item(item.get(), "DetailsReason")), 16u);

    ASSERT_EQ(written[0].events.size(), 1u);
    const test::LoggedEvent& e = written[0].events[0];
    // The domain is stored as a small number: 4 for an OSStatus error here, 3 for the POSIX error
    // in the byte-for-byte test.
    EXPECT_EQ(e.domain, 4);
    // The four bytes have to be read as signed; as unsigned, -43 would come back as 4294967253.
    EXPECT_EQ(e.errorCode, -43);
    test::PlistPtr record = details(e.details);
    ASSERT_TRUE(record);
    EXPECT_EQ(test::stringOf(plist_array_get_item(plist_dict_get_item(record.get(), "Paths"), 0)),
              QStringLiteral("/a"));
    // The error shares the record with the caller's own "Paths" key, so neither may push out the
    // other.
    EXPECT_EQ(test::archivedErrorIn(record.get()), error);
}

TEST_F(RunLogWriting, ComparedDatesKeepTheirPlacesWhenACopyIsMissing) {
    // The constant is 2001-01-01 00:00 UTC in Unix time, so this date is one hour after the plist
    // epoch and the catalog date, 60 seconds earlier, is 3540.
    const QDateTime modified = QDateTime::fromSecsSinceEpoch(978307200 + 3600, Qt::UTC);
    const QVariantMap chosen{
        {QStringLiteral("Paths"), QStringList{QStringLiteral("/a/x"), QStringLiteral("/b/x")}},
        {QStringLiteral("ModDates"), QVariantList{modified, QVariant()}},
        {QStringLiteral("CatalogModDate"), modified.addSecs(-60)}};
    log->beginLogEntry(QStringLiteral("x"), kConflict, chosen);
    log->endRun();

    const std::vector<LoggedEntry> written = entries();
    ASSERT_EQ(written.size(), 1u);
    test::PlistPtr record = details(written[0].details);
    ASSERT_TRUE(record);
    plist_t dates = plist_dict_get_item(record.get(), "ModDates");
    ASSERT_EQ(plist_get_node_type(dates), PLIST_ARRAY);
    // Dates are matched to "Paths" by position. Dropping the null one would leave one date for two
    // paths, and a reader couldn't tell which copy was missing.
    ASSERT_EQ(plist_array_get_size(dates), 2u);
    // Dates are seconds since 2001-01-01 UTC; the missing copy is the empty string.
    ASSERT_EQ(plist_get_node_type(plist_array_get_item(dates, 0)), PLIST_DATE);
    EXPECT_EQ(test::absoluteTimeOf(plist_array_get_item(dates, 0)), 3600.0);
    EXPECT_EQ(test::stringOf(plist_array_get_item(dates, 1)), QString());
    ASSERT_EQ(plist_get_node_type(plist_dict_get_item(record.get(), "CatalogModDate")), PLIST_DATE);
    EXPECT_EQ(test::absoluteTimeOf(plist_dict_get_item(record.get(), "CatalogModDate")), 3540.0);
}

TEST_F(RunLogWriting, AFullEntryGoesOnInEntriesThatStayAtItsItem) {
    log->beginLogEntry(QStringLiteral("x/big"), kCopy);
    // The event count of an entry is one byte, so it holds at most 255. The 600 events therefore
    // split into 255 + 255 + 90.
    for (int i = 0; i < 600; ++i)
        log->eventWithEventCode(i == 0 ? event::kCopyFailed : event::kCopyAttributes);
    log->logGlobalEvent(event::kCouldntSaveCatalog);
    // Starts at 1 because logGlobalEvent has already written the first of the 300. The rest join
    // the same run entry and split into 255 + 45.
    for (int i = 1; i < 300; ++i)
        log->eventWithEventCode(event::kCouldntSaveCatalog);
    log->beginLogEntry(QStringLiteral("x/next"), kCopy);
    log->endRun();

    const std::vector<LoggedEntry> written = entries();
    ASSERT_EQ(written.size(), 6u);
    struct Expected {
        QByteArray path;
        quint8 action;
        std::size_t events;
        std::optional<QString> item;
    };
    // Continuations of an item use "." with the directory action, which adds no success of its
    // own. Those of the run keep the empty path, so "x/next" is still reached from "x/big".
    const Expected expected[] = {{"x/big", kCopy, 255, QStringLiteral("x/big")},
                                 {".", kDirectory, 255, QStringLiteral("x/big")},
                                 {".", kDirectory, 90, QStringLiteral("x/big")},
                                 {"", kErrorAction, 255, std::nullopt},
                                 {"", kErrorAction, 45, std::nullopt},
                                 {"../next", kCopy, 0, QStringLiteral("x/next")}};
    for (std::size_t i = 0; i < written.size(); ++i) {
        EXPECT_EQ(written[i].path, expected[i].path) << i;
        EXPECT_EQ(written[i].action, expected[i].action) << i;
        EXPECT_EQ(written[i].events.size(), expected[i].events) << i;
        EXPECT_EQ(written[i].item, expected[i].item) << i;
        EXPECT_EQ(written[i].details, 0u) << i;
    }
    EXPECT_EQ(log->numSuccesses(), 1u); // only x/next
    EXPECT_EQ(log->numWarnings(), 599u + 300u);
    EXPECT_EQ(log->numErrors(), 1u);
}

TEST_F(RunLogWriting, APathTooLongForTheFileIsRefusedWithAnInternalError) {
    // Two bytes for "a/" and 65,535 letters make 65,537, two more than the path length field can
    // hold.
    const QString longPath = QStringLiteral("a/") + QString(65535, QLatin1Char('n'));
    log->beginLogEntry(QStringLiteral("a/before"), kCopy);
    log->beginLogEntry(longPath, kCopy, {{QStringLiteral("DetailsReason"), 14}});
    log->eventWithEventCode(event::kCopy);
    log->beginLogEntry(QStringLiteral("a/after"), kCopy);
    log->endRun();

    const std::vector<LoggedEntry> written = entries();
    ASSERT_EQ(written.size(), 3u);
    const LoggedEntry& refused = written[1];
    // The refused entry is written as one of the run, so the item it names is lost from the path;
    // the full path is kept in the details of its internal error instead.
    EXPECT_FALSE(refused.item.has_value());
    EXPECT_EQ(refused.action, kErrorAction);
    ASSERT_EQ(refused.events.size(), 2u);
    EXPECT_EQ(refused.events[0].code, event::kInternalError);
    // Events that follow still land in the refused entry, after the internal error.
    EXPECT_EQ(refused.events[1].code, event::kCopy);
    test::PlistPtr record = details(refused.events[0].details);
    ASSERT_TRUE(record);
    EXPECT_EQ(test::stringOf(plist_array_get_item(plist_dict_get_item(record.get(), "Paths"), 0)),
              longPath);
    EXPECT_TRUE(test::archivedErrorIn(record.get()).has_value());

    // Relative to "a/before": the refused path never became the current item, so the paths after
    // it still resolve.
    EXPECT_EQ(written[2].path, QByteArray("../after"));
    EXPECT_EQ(written[2].item, QStringLiteral("a/after"));
    EXPECT_EQ(log->numErrors(), 1u);
    EXPECT_EQ(log->numSuccesses(), 3u); // a/before, the refused item's copy event, a/after
}

TEST_F(RunLogWriting, AClimbTooLongForOnePathIsSplitIntoEntriesThatOnlyMove) {
    // 30,000 one-letter folders: climbing out of them takes 89,999 bytes of "../".
    QStringList deep;
    for (int i = 0; i < 30000; ++i)
        deep.append(QStringLiteral("f"));
    // Joined, this is 59,999 bytes, which fits in one path. Only the way back out is too long.
    const QString deepPath = deep.join(QLatin1Char('/'));
    log->beginLogEntry(deepPath, kCopy);
    log->beginLogEntry(QStringLiteral("g"), kCopy);
    log->endRun();

    const std::vector<LoggedEntry> written = entries();
    // At least three because the climb can't fit in a single path: the first item, one or more
    // moves, then "g".
    ASSERT_GE(written.size(), 3u);
    EXPECT_EQ(written.front().item, deepPath);
    for (std::size_t i = 1; i + 1 < written.size(); ++i) {
        EXPECT_EQ(written[i].action, kDirectory);
        EXPECT_TRUE(written[i].events.empty());
        EXPECT_TRUE(written[i].path.startsWith(".."));
    }
    EXPECT_EQ(written.back().item, QStringLiteral("g"));
    EXPECT_EQ(written.back().action, kCopy);
    // Entries that only move are directories without events, so they add nothing to the counts.
    EXPECT_EQ(log->numSuccesses(), 2u);
}

TEST_F(RunLogWriting, EventCodesBeyondSixteenBitsAreWrittenAsInternalErrors) {
    log->beginLogEntry(QStringLiteral("a"), kCopy);
    // Cut to 16 bits this would read as a plain copy success, and -1 would become 65535. Both must
    // be caught before the code is narrowed, while 999 fits and is written unchanged.
    log->eventWithEventCode(65536 + event::kCopy);
    log->eventWithEventCode(-1);
    log->eventWithEventCode(999);
    log->endRun();
    const std::vector<LoggedEntry> written = entries();
    ASSERT_EQ(written.size(), 1u);
    ASSERT_EQ(written[0].events.size(), 3u);
    EXPECT_EQ(written[0].events[0].code, event::kInternalError);
    EXPECT_EQ(written[0].events[1].code, event::kInternalError);
    EXPECT_EQ(written[0].events[2].code, 999);
    EXPECT_EQ(log->numErrors(), 3u);
}

TEST_F(RunLogWriting, AnEntryStillOpenIsWrittenWhenTheRecordGoesAway) {
    log->beginLogEntry(QStringLiteral("a"), kCopy);
    log->eventWithEventCode(event::kCopy);
    // Fetched before the reset, because logPath() goes through the log object.
    const QString path = logPath();
    context->reset();
    // The record must not be used after the reset, so the fixture's pointer to it is cleared.
    log = nullptr;
    const std::optional<std::vector<LoggedEntry>> written =
        test::parseRunLog(test::fileBytes(path));
    ASSERT_TRUE(written.has_value());
    ASSERT_EQ(written->size(), 1u);
    EXPECT_EQ(written->front().events.size(), 1u);
}

TEST_F(RunLogWriting, DetailsWithoutAPlistFormGiveNoRecord) {
    const qint64 before = test::fileBytes(detailsPath()).size();
    EXPECT_EQ(log->logDetailsDictionary(std::nullopt), 0u);
    // An invalid value under a key spoils the whole dictionary, unlike a null inside the
    // "ModDates" list above, which becomes an empty string.
    EXPECT_EQ(log->logDetailsDictionary(QVariantMap{{QStringLiteral("bad"), QVariant()}}), 0u);
    EXPECT_EQ(test::fileBytes(detailsPath()).size(), before);
    const quint64 next = log->logDetailsDictionary(QVariantMap{{QStringLiteral("Root"), 1}});
    // The next record starts exactly where the file ended, so the two refused dictionaries left no
    // bytes behind.
    EXPECT_EQ(next, quint64(before));
    EXPECT_TRUE(details(next));
}

TEST_F(RunLogWriting, EachDetailsRecordHoldsItsOwnDictionaryWhenNeighboursLookAlike) {
    // Numbers that compare equal across types still keep their own kinds in the file.
    const QString key = QStringLiteral("Reason");
    struct Case {
        QVariant value;
        // The 2, 2 and 1.0, 1.0 pairs put equal dictionaries side by side, and true, 1, 1.0 put
        // values that differ only in type next to each other. The last 2 follows a 3, so it must
        // not pick up its neighbour's record.
        plist_type type;
    } cases[] = {
        {QVariant::fromValue(qint16(2)), PLIST_UINT}, {QVariant::fromValue(qint16(2)), PLIST_UINT},
        {QVariant(true), PLIST_BOOLEAN},              {QVariant(1), PLIST_UINT},
        {QVariant(1.0), PLIST_REAL},                  {QVariant(1.0), PLIST_REAL},
        {QVariant::fromValue(qint16(3)), PLIST_UINT}, {QVariant::fromValue(qint16(2)), PLIST_UINT},
    };
    std::vector<quint64> offsets;
    for (const Case& c : cases)
        offsets.push_back(log->logDetailsDictionary(QVariantMap{{key, c.value}}));
    // Reads everything back after the last write. Offsets aren't compared with each other, so
    // equal neighbours may share a record or have one each.
    for (std::size_t i = 0; i < offsets.size(); ++i) {
        SCOPED_TRACE(i);
        test::PlistPtr record = details(offsets[i]);
        ASSERT_TRUE(record);
        ASSERT_EQ(plist_dict_get_size(record.get()), 1u);
        plist_t node = plist_dict_get_item(record.get(), "Reason");
        ASSERT_TRUE(node);
        ASSERT_EQ(plist_get_node_type(node), cases[i].type);
        if (cases[i].type == PLIST_UINT) {
            EXPECT_EQ(test::uintOf(node), uint64_t(cases[i].value.toLongLong()));
        }
    }
}

TEST_F(RunLogWriting, OpeningTheLogTwiceIsAProgrammingError) {
    EXPECT_THROW(log->openLogFileAndWriteHeader(), InternalErrorException);
    // Inserted directly rather than through newRun(), which would open its files; an event before
    // opening has to throw.
    auto* fresh = insert<engine::RunLogWriting>("RunLog");
    EXPECT_THROW(fresh->eventWithEventCode(event::kCopy), InternalErrorException);
}

namespace {

// Lets writes past `bytes` fail (EFBIG, not a signal) while it lives.
class FileSizeLimit {
public:
    // Ignores the signal before lowering the limit, since its default action ends the process.
    // Only the soft limit changes, so the old value can be put back without privileges.
    explicit FileSizeLimit(rlim_t bytes) {
        previousHandler_ = std::signal(SIGXFSZ, SIG_IGN);
        getrlimit(RLIMIT_FSIZE, &previous_);
        rlimit limited = previous_;
        limited.rlim_cur = bytes;
        EXPECT_EQ(setrlimit(RLIMIT_FSIZE, &limited), 0);
    }
    ~FileSizeLimit() {
        // Undone in reverse: the limit is lifted first, so the signal isn't restored while the low
        // limit still holds.
        setrlimit(RLIMIT_FSIZE, &previous_);
        std::signal(SIGXFSZ, previousHandler_);
    }

private:
    rlimit previous_{};
    void (*previousHandler_)(int) = nullptr;
};

} // namespace

TEST_F(RunLogWriting, AFailedPartialWriteIsCutBackAndTheFileStaysInStep) {
    log->beginLogEntry(QStringLiteral("a/b"), kCopy);
    log->endLogEntry();
    const qint64 good = test::fileBytes(logPath()).size();
    // The limit holds for every file, so the entries below carry no details.
    {
        // The next entry takes 33 bytes: 21 for "../c/some/deeper/item" and 12 for its other
        // fields. With room for 10, part of it reaches the file before the write fails.
        FileSizeLimit limit(rlim_t(good + 10));
        log->beginLogEntry(QStringLiteral("a/c/some/deeper/item"), kCopy);
        log->endLogEntry(); // fails part-way: cut back, still open
        // Ten stray bytes left here would be read as the start of the next entry and spoil
        // everything after it.
        EXPECT_EQ(test::fileBytes(logPath()).size(), good);
        log->beginLogEntry(QStringLiteral("a/d"), kCopy); // the failed one is dropped
        EXPECT_EQ(test::fileBytes(logPath()).size(), good);
    }
    log->beginLogEntry(QStringLiteral("a/e"), kCopy); // writes a/d
    log->endRun();

    const std::vector<LoggedEntry> written = entries();
    ASSERT_EQ(written.size(), 3u);
    EXPECT_EQ(written[1].item, QStringLiteral("a/d"));
    EXPECT_EQ(written[1].path,
              QByteArray("../d")); // relative to a/b: the dropped entry never counted
    EXPECT_EQ(written[2].item, QStringLiteral("a/e"));
    // The four are a/b, the dropped item, a/d and a/e, though only three entries are in the file.
    EXPECT_EQ(log->numSuccesses(), 4u); // a dropped entry's events still count
}

TEST_F(RunLogWriting, AFailedDetailsRecordIsCutBackAndGivesNoOffset) {
    const qint64 good = test::fileBytes(detailsPath()).size();
    {
        // Six bytes let the length field and two bytes of the plist through, so the record fails
        // in the middle.
        FileSizeLimit limit(rlim_t(good + 6));
        EXPECT_EQ(log->logDetailsDictionary(QVariantMap{{QStringLiteral("Root"), 1}}), 0u);
        EXPECT_EQ(test::fileBytes(detailsPath()).size(), good);
    }
    // The same dictionary again must be written afresh at the old end of the file, not answered
    // with the earlier failure.
    EXPECT_EQ(log->logDetailsDictionary(QVariantMap{{QStringLiteral("Root"), 1}}), quint64(good));
}

TEST_F(RunLogWriting, AsRootTheFilesBelongToTheStoreOwner) {
    VORN_SKIP_UNLESS_ROOT();
    constexpr uid_t kNobody = 65534;
    // The store changes hands before newRun(), because the owner has to be in place when the new
    // run creates its files.
    ASSERT_EQ(chown(QFile::encodeName(storePath).constData(), kNobody, kNobody), 0);
    // The set-up's run made "Runs" while the store was root's; it follows the store's owner.
    ASSERT_EQ(
        chown(QFile::encodeName(QFileInfo(logPath()).absolutePath()).constData(), kNobody, kNobody),
        0);
    engine::RunLogWriting* run = newRun();
    run->beginLogEntry(QStringLiteral("a"), kCopy);
    run->endRun();
    for (const QString& path : {run->logFilePath().value(), run->detailsFilePath().value()}) {
        const struct stat st = statOf(path);
        EXPECT_EQ(st.st_uid, kNobody) << path.toStdString();
        EXPECT_EQ(st.st_gid, kNobody) << path.toStdString();
        EXPECT_EQ(st.st_mode & 07777, 0700u) << path.toStdString();
    }
}

TEST_F(RunLogWriting, ALinkInPlaceOfTheLogIsNeverFollowed) {
    const QString victim = dir.writeFile(QStringLiteral("victim"), "keep me");
    // Not made with newRun(), which expects opening to succeed. The path is known before the files
    // exist, so the link can be put there first.
    auto* run = insert<engine::RunLogWriting>("RunLog");
    ASSERT_EQ(symlink(QFile::encodeName(victim).constData(),
                      QFile::encodeName(run->logFilePath().value()).constData()),
              0);
    EXPECT_FALSE(run->openLogFileAndWriteHeader());
    EXPECT_EQ(test::fileBytes(victim), QByteArray("keep me"));
}

namespace {

// A script that records being told its volume went away.
class VolumeWatchingScript : public engine::EngineRunScript {
public:
    void volumeDisappeared(const Error& error) override { errors.append(error); }
    QList<Error> errors;
};

class RunLogWritingVolumes : public test::RunLogFixture {
protected:
    void SetUp() override {
        // Has to come before the base set-up, which inserts the "RunScript" object and so fixes
        // its class.
        model.setClass<VolumeWatchingScript>(QStringLiteral("RunScript"));
        RunLogFixture::SetUp();
    }
};

} // namespace

TEST_F(RunLogWritingVolumes, NoSuchVolumeUnderAnItemEndsTheRunThroughTheScript) {
    const Error gone(errorDomain::osStatus, -35,
                     QStringLiteral("0AA34D30-E5A3-4504-A986-FCE9E0A383D7"));
    // Logged with no item open, the same error must leave the script alone.
    log->logGlobalEvent(event::kCopyFailed, gone);
    auto* watcher = dynamic_cast<VolumeWatchingScript*>(script);
    ASSERT_NE(watcher, nullptr);
    EXPECT_TRUE(watcher->errors.isEmpty());

    log->beginLogEntry(QStringLiteral("a"), kCopy);
    // An OSStatus error under an item is not enough either: -43 passes without a call, and -35
    // below triggers exactly one.
    log->eventWithEventCode(event::kCopyFailed,
                            Error(errorDomain::osStatus, -43, QStringLiteral("x")));
    EXPECT_TRUE(watcher->errors.isEmpty());
    log->eventWithEventCode(event::kCopyFailed, gone);
    ASSERT_EQ(watcher->errors.size(), 1);
    EXPECT_EQ(watcher->errors.first(), gone);
}

namespace {

// Adds what the live-log tests share: an action that makes the log worth keeping as text, and a
// way to compare that text without its times.
class RunLogWritingLiveLog : public test::RunLogFixture {
protected:
    void addMailAction(model::Settings* owner) {
        owner->addToMany(u"afterActions", insert("MailLogAction"));
    }
    // Matches only stamps with exactly three digits of milliseconds. One in another form stays in
    // the text and makes the comparison fail.
    static QString withoutTimes(QString text) {
        static const QRegularExpression stamp(
            QStringLiteral("\\[\\d{4}-\\d{2}-\\d{2} \\d{2}:\\d{2}:\\d{2}\\.\\d{3}\\]"));
        return text.replace(stamp, QStringLiteral("[T]"));
    }
};

} // namespace

TEST_F(RunLogWritingLiveLog, IsKeptOnlyWhenAMailActionWillSendIt) {
    EXPECT_FALSE(log->logToLiveLogString());
    EXPECT_FALSE(log->liveLogString().has_value());

    addMailAction(settings);
    EXPECT_TRUE(newRun()->logToLiveLogString());

    // Clears the script's own action first, so that the batch's settings are the only reason left
    // to keep the text.
    settings->setToMany(u"afterActions", {});
    auto* batch = insert<model::BatchScript>("BatchScript");
    batch->setToOne(u"settings", insert("Settings"));
    batch->addToMany(u"scripts", script);
    addMailAction(batch->settings());
    EXPECT_TRUE(newRun()->logToLiveLogString());
}

TEST_F(RunLogWritingLiveLog, ShowsEntriesAndEventsWithMillisecondTimes) {
    addMailAction(settings);
    engine::RunLogWriting* run = newRun();
    run->beginLogEntry(QStringLiteral("a/file"), kCopy);
    run->beginLogEntry(QStringLiteral("a/quiet folder"), kDirectory);
    run->beginLogEntry(QStringLiteral("a/folder"), kDirectory);
    run->eventWithEventCode(event::kCreateDirectory);
    run->eventWithEventCode(
        event::kCopyFailed,
        Error::posix(13, QStringLiteral("A27B9EFA-56DC-46C2-8E91-A1A20BD2FD54")));
    run->logGlobalEvent(event::kCouldntSaveCatalog);
    run->endRun();

    // The quiet folder is absent because a folder is shown only once it has an event, while
    // "a/file" is shown without one. The POSIX error adds a line of its own below its event.
    EXPECT_EQ(withoutTimes(run->liveLogString().value()),
              QStringLiteral("[T] Performing 'Copy' on 'a/file'\n"
                             "[T] Performing 'Directory' on 'a/folder'\n"
                             "[T]   Success: Create directory\n"
                             "[T]   Error: Copy failed\n"
                             "[T]          Permission denied (13)\n"
                             "[T] Global message:\n"
                             "[T]   Warning: Couldn't save catalog\n"));
}

namespace {

// The entries a reader following the live run has now, read as it reads: the run log first,
// then the details file; a write under way shows as a partial last entry, read again.
struct LiveView {
    std::vector<LoggedEntry> entries;
    qint64 detailsSize = 0;
};

// The order of the two reads matters. Details reach the disk before the entries that point to
// them, so a size taken after the log covers every offset in it; taken before, it could be too
// small for a new entry.
LiveView readLive(const QString& logPath, const QString& detailsPath) {
    for (;;) {
        // No value means the bytes end inside an entry, so both files are read again from the
        // start.
        const std::optional<std::vector<LoggedEntry>> entries =
            test::parseRunLog(test::fileBytes(logPath));
        if (entries) return LiveView{*entries, test::fileBytes(detailsPath).size()};
    }
}

} // namespace

// Entries are gathered and written together, yet a reader of the live run meets whole entries
// whose details are on disk already, and soon sees every entry the run has closed.
TEST_F(RunLogWriting, AFollowingReaderSeesEachClosedEntrySoonWithItsDetails) {
    const QVariantMap details{{QStringLiteral("Root"), 1}};
    const Error error = Error::posix(5, QStringLiteral("94235CAF-A481-459D-AED7-6BF20C25BCA4"));
    constexpr int kEntries = 3000;
    for (int i = 0; i < kEntries; ++i) {
        log->beginLogEntry(QStringLiteral("folder %1/item %2").arg(i / 500).arg(i), kCopy,
                           i % 3 == 0 ? details : QVariantMap());
        if (i % 7 == 0) log->eventWithEventCode(event::kCopyFailed, error);
        // Looks in at every 250th entry, right after its events, while that entry is still open.
        if (i % 250 != 0) continue;
        const LiveView view = readLive(logPath(), detailsPath());
        for (const LoggedEntry& entry : view.entries) {
            // Offsets of zero pass as well; a record's offset must lie inside the details file as
            // it is now.
            EXPECT_LT(qint64(entry.details), view.detailsSize);
            for (const test::LoggedEvent& event : entry.events)
                EXPECT_LT(qint64(event.details), view.detailsSize);
        }
    }

    // Without the run ending anything, the last closed entry shows up.
    const QString lastClosed = QStringLiteral("folder 5/item %1").arg(kEntries - 2);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    LiveView view;
    // Nothing is logged while waiting, so the remaining entries must reach the file without a
    // further entry or event to push them out.
    do {
        view = readLive(logPath(), detailsPath());
        if (!view.entries.empty() && view.entries.back().item == lastClosed) break;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    } while (std::chrono::steady_clock::now() < deadline);
    ASSERT_EQ(view.entries.size(), std::size_t(kEntries - 1));
    EXPECT_EQ(view.entries.back().item, lastClosed);

    log->endRun();
    // Ending the run closes the last open entry, which brings the count from 2,999 to 3,000.
    EXPECT_EQ(entries().size(), std::size_t(kEntries));
}

// The entries of a folder are on disk once the run has climbed out of it.
TEST_F(RunLogWriting, AFolderThatEndsIsWrittenWhenTheNextOneBegins) {
    log->beginLogEntry(QStringLiteral("a/1"), kCopy);
    log->beginLogEntry(QStringLiteral("a/2"), kCopy);
    log->beginLogEntry(QStringLiteral("b/1"), kCopy);
    // Read once, without waiting: beginning "b/1" has to write both entries of "a" before it
    // returns. "b/1" itself is still open and so not among them.
    const LiveView view = readLive(logPath(), detailsPath());
    ASSERT_EQ(view.entries.size(), 2u);
    EXPECT_EQ(view.entries[0].item, QStringLiteral("a/1"));
    EXPECT_EQ(view.entries[1].item, QStringLiteral("a/2"));
}
