/*
 * Checks how a reader sorts what it reads into the success, warning and error sets, and how often
 * it asks the window to refresh. The first test writes items with different actions and event
 * orders and compares the set each one ends in. The second counts the signals emitted during a
 * whole read.
 */
#include "ReaderFixture.h"

#include "core/codes/EventCodes.h"

#include <QSignalSpy>

using namespace vorn;
using test::itemAt;

namespace {

using RunLogReadingSets = test::ReaderFixture;

constexpr quint8 kCopy = 3, kConflictAction = 4, kDirectory = 6;
constexpr int kSuccess = 0, kWarning = 1, kError = 2;
constexpr std::uint16_t kWarningCode = event::kCouldntCopyAttributes;
constexpr std::uint16_t kErrorCode = event::kCopyFailed;

// Which of the three sets hold the node.
QList<int> setsHolding(const logs::LogTreeNode* node) {
    QList<int> sets;
    // A node has a single severitySet(), so the list holds one value at most; it stays empty for a
    // folder, whose value matches none of the three.
    for (int s : {kSuccess, kWarning, kError})
        if (node->severitySet() == s) sets << s;
    return sets;
}

} // namespace

TEST_F(RunLogReadingSets, AnItemMovesUpToTheWorstSeverityItsEventsReachAndNeverBack) {
    struct Case {
        const char* name;
        quint8 action;
        std::vector<std::uint16_t> events;
        QList<int> sets;
    };
    // Both the action and the events decide: "conflict" is an error with no event at all, while
    // "failed-then-warned" stays an error although a warning and a plain copy follow.
    const std::vector<Case> cases = {
        {"copied", kCopy, {}, {kSuccess}},
        {"copied-ok", kCopy, {event::kCopy}, {kSuccess}},
        {"warned", kCopy, {kWarningCode}, {kWarning}},
        {"warned-then-failed", kCopy, {kWarningCode, kErrorCode}, {kError}},
        {"failed-then-warned", kCopy, {kErrorCode, kWarningCode, event::kCopy}, {kError}},
        {"conflict", kConflictAction, {}, {kError}},
        // A folder counts in no set, whatever its events.
        {"folder", kDirectory, {kWarningCode, kErrorCode}, {}},
        {"quiet-folder", kDirectory, {}, {}},
    };
    for (const Case& c : cases) {
        run->beginLogEntry(QString::fromLatin1(c.name), c.action);
        for (std::uint16_t code : c.events)
            run->eventWithEventCode(code);
    }
    run->logGlobalEvent(kWarningCode);
    endRun();

    logs::RunLogReading* log = readRun();
    for (const Case& c : cases) {
        logs::LogItem* item = itemAt(log->rootLogItem(), QString::fromLatin1(c.name));
        ASSERT_TRUE(item) << c.name;
        EXPECT_EQ(setsHolding(item), c.sets) << c.name;
        EXPECT_EQ(log->containsEvent(item), !c.sets.isEmpty()) << c.name;
    }
    // value(0) gives null on an empty list, so a lost run-level event fails the next line instead
    // of crashing.
    logs::Event* runLevel = log->rootLogItem()->events().value(0);
    ASSERT_TRUE(runLevel);
    EXPECT_EQ(setsHolding(runLevel), QList<int>({kWarning}));
}

TEST_F(RunLogReadingSets, EveryThousandthEntryOrEventAsksForTheRowOnceAndTheEndResetsTheView) {
    // 1500 items and 1000 events: 2500 counted reads.
    for (int i = 0; i < 1500; ++i) {
        run->beginLogEntry(QStringLiteral("f%1").arg(i), kCopy);
        if (i < 1000) run->eventWithEventCode(event::kCopy);
    }
    endRun();

    logs::RunLogReading* log = reading();
    // The spies must be attached before readToEnd(), or early signals would be missed.
    QSignalSpy reloads(log, &logs::RunLogReading::rowReloadRequested);
    QSignalSpy selections(log, &logs::RunLogReading::selectionChangeRequested);
    readToEnd(log);
    EXPECT_EQ(log->numEventsRead(), 2500u);
    // The count reaches 1000 with the event of f499 and 2000 with that of f999; the remaining 500
    // entries don't fill another thousand.
    EXPECT_EQ(reloads.count(), 2);
    EXPECT_EQ(selections.count(), 1);
}
