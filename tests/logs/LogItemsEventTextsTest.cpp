/*
 * Checks the texts that events give once read back: summaries made from an error, a reason and a
 * path, and labels made from a root's index. Each test logs through run, closes it with endRun()
 * and only then calls readRun(). Roots are added before the events that refer to them, and whether
 * one is marked as master decides between source and destination names or plain numbered
 * locations.
 */
#include "ReaderFixture.h"

#include "core/codes/EventCodes.h"
#include "core/codes/Reasons.h"

using namespace vorn;

namespace {

using LogItemsEventTexts = test::ReaderFixture;

constexpr quint8 kErrorAction = 5;
// Goes into each Error built here, yet no expected summary holds it: the location isn't part of
// the text.
const QString kLoc = QStringLiteral("5E0B7C1A-2F44-4D8B-9C3E-7A16D2B4F905");

// An empty list still makes a Paths entry. That reads as [Path Not Found], whereas details without
// the entry, as in the last case below, add nothing to the summary.
QVariantMap paths(const QVariantList& list) {
    return {{QStringLiteral("Paths"), list}};
}

} // namespace

TEST_F(LogItemsEventTexts, AFailedCopyReadsItsErrorAndWhereThePathsDetailSays) {
    struct Case {
        const char* what;
        std::optional<Error> error;
        QVariantMap details;
        QString summary;
    };
    // The part in brackets is the error's text and code, a colon, then the path. Code 5 of
    // com.example has no text, so its number is left out too and only a/b remains.
    const std::vector<Case> cases = {
        {"POSIX error and one path", Error::posix(13, kLoc), paths({"a/b"}),
         "Copy failed (Permission denied (13): a/b)"},
        {"an error without text: the path alone", Error("com.example", 5, kLoc), paths({"a/b"}),
         "Copy failed (a/b)"},
        {"no path found", Error::posix(13, kLoc), paths({}),
         "Copy failed (Permission denied (13): [Path Not Found])"},
        {"the item's reason takes the error's place",
         Error::posix(13, kLoc),
         {{"Paths", QVariantList{"a/b"}}, {"DetailsReason", reason::kDestinationNewer}},
         "Copy failed (" + stringForReason(reason::kDestinationNewer) + ": a/b)"},
        {"nothing to add", std::nullopt, {}, "Copy failed"},
    };
    for (const Case& c : cases) {
        // Each case gets an item named after it, by which it is found again below. The names must
        // therefore differ and hold no slash, which would make folders of them.
        run->beginLogEntry(QString::fromLatin1(c.what), kErrorAction);
        run->eventWithEventCode(event::kCopyFailed, c.error, c.details);
    }
    endRun();
    logs::RunLogReading* log = readRun();
    for (const Case& c : cases) {
        logs::LogItem* item = test::itemAt(log->rootLogItem(), QString::fromLatin1(c.what));
        ASSERT_TRUE(item && item->events().size() == 1) << c.what;
        EXPECT_EQ(item->events().first()->summaryString(), c.summary) << c.what;
        EXPECT_EQ(item->events().first()->shortSummaryString(), "Copy failed") << c.what;
    }
}

TEST_F(LogItemsEventTexts, ARootIndexNamesTheMasterRootSourceWhereverItStands) {
    addRoot(QStringLiteral("/first"));
    addRoot(QStringLiteral("/second"));
    addRoot(QStringLiteral("/master"), true); // appended last, as the Pro settings view does
    // Index 2 is the master and reads as Source; 0 and 1 become Destination 1 and 2. Logging them
    // as 2, 0, 1 shows that the label follows the index and not the order of events. A text in
    // place of an index is kept as it is.
    for (const QVariant& root : {QVariant(2), QVariant(0), QVariant(1), QVariant("Archive")})
        run->logGlobalEvent(event::kCouldntFindDisk, std::nullopt, {{"Root", root}});
    // The same kind of detail on this event gives an empty label: the event's code decides whether
    // a root is named at all.
    run->logGlobalEvent(event::kCouldntSaveCatalog, std::nullopt, {{"Root", 0}});
    endRun();
    logs::RunLogReading* log = readRun();
    QStringList labels;
    for (logs::Event* e : log->rootLogItem()->events())
        labels << e->rootString();
    EXPECT_EQ(labels, QStringList({"Source", "Destination 1", "Destination 2", "Archive", ""}));
}

TEST_F(LogItemsEventTexts, ASynchronisationNumbersItsLocationsFromOne) {
    addRoot(QStringLiteral("/one"));
    addRoot(QStringLiteral("/two"));
    // No root is marked as master, so the run reads as a synchronisation and index 0 becomes
    // Location 1.
    run->logGlobalEvent(event::kVolumeNotMounted, std::nullopt, {{"Root", 0}});
    run->logGlobalEvent(event::kVolumeNotMounted, std::nullopt, {{"Root", 1}});
    endRun();
    logs::RunLogReading* log = readRun();
    const QList<logs::Event*> events = log->rootLogItem()->events();
    ASSERT_EQ(events.size(), 2);
    EXPECT_EQ(events[0]->rootString(), "Location 1");
    EXPECT_EQ(events[1]->summaryString(), "Volume not mounted (Location 2)");
    EXPECT_TRUE(log->rootLogItem()->parentWasSynch());
}

TEST_F(LogItemsEventTexts, ARootIndexNoRootCanHaveReadsAsADamagedRecord) {
    addRoot(QStringLiteral("/one"));
    // With one root, only index 0 is valid. The first value doesn't fit an int and would turn into
    // -1 if cut to 32 bits; the last fits, but adding one for the label would overflow it.
    for (const QVariant& root : {QVariant(qlonglong(9223372036854775807LL)), QVariant(-1),
                                 QVariant(qlonglong(2147483647))})
        run->logGlobalEvent(event::kVolumeNotMounted, std::nullopt, {{"Root", root}});
    endRun();
    logs::RunLogReading* log = readRun();
    const QList<logs::Event*> events = log->rootLogItem()->events();
    ASSERT_EQ(events.size(), 3);
    for (logs::Event* e : events) {
        EXPECT_EQ(e->rootString(), "[Damaged record]");
        EXPECT_EQ(e->summaryString(), "Volume not mounted ([Damaged record])");
    }
}
