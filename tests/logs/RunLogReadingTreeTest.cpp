#include "ReaderFixture.h"

#include "core/codes/EventCodes.h"
#include "support/LogCapture.h"

using namespace vorn;
using test::codesOf;
using test::itemAt;

namespace {

using RunLogReadingTree = test::ReaderFixture;

constexpr quint8 kCopy = 3, kErrorAction = 5, kDirectory = 6;

QStringList subpathsBelow(logs::LogItem* item) {
    QStringList out;
    for (logs::LogItem* child : item->children()) {
        out << child->subpath().value_or(QStringLiteral("?"));
        out << subpathsBelow(child);
    }
    out.sort();
    return out;
}

} // namespace

TEST_F(RunLogReadingTree, EntriesLandOnTheItemsTheirRelativePathsName) {
    run->beginLogEntry(QStringLiteral("a/b/c/d"), kCopy);
    run->beginLogEntry(QStringLiteral("a/b/c/e"), kCopy);   // "../e"
    run->beginLogEntry(QStringLiteral("a/b/c/e/a"), kCopy); // "a"
    run->beginLogEntry(QStringLiteral("a/b/c/e/a"), kCopy); // ".": the same item again
    run->eventWithEventCode(event::kCopy);
    run->logGlobalEvent(event::kCouldntSaveCatalog); // between two items: moves nothing
    run->beginLogEntry(QStringLiteral("a/b/f"), kCopy);
    run->beginLogEntry(QString(), kCopy); // the top item itself (".")
    endRun();

    logs::RunLogReading* log = readRun();
    logs::LogItem* root = log->rootLogItem();
    EXPECT_EQ(subpathsBelow(root),
              QStringList({"a", "a/b", "a/b/c", "a/b/c/d", "a/b/c/e", "a/b/c/e/a", "a/b/f"}));
    EXPECT_EQ(itemAt(root, "a/b")->action(), kDirectory); // made on the way
    EXPECT_EQ(itemAt(root, "a/b/c/e")->action(), kCopy);
    EXPECT_EQ(codesOf(itemAt(root, "a/b/c/e/a")->events()), QList<int>({event::kCopy}));
    EXPECT_EQ(codesOf(root->events()), QList<int>({event::kCouldntSaveCatalog}));
    EXPECT_FALSE(root->subpath().has_value());
    EXPECT_EQ(itemAt(root, "a/b/c/e/a")->parentItem(), itemAt(root, "a/b/c/e"));
    EXPECT_EQ(root->parent(), log);
    // The run's children: the root's items, then the run-level events.
    const QList<logs::LogTreeNode*> top = log->treeChildren();
    ASSERT_EQ(top.size(), 2);
    EXPECT_EQ(top[0], itemAt(root, "a"));
    EXPECT_EQ(top[1], root->events().first());
}

TEST_F(RunLogReadingTree, FullEntriesContinueOnTheSameItemAndLongPathsBecomeRunLevelEvents) {
    run->beginLogEntry(QStringLiteral("dir/many"), kErrorAction);
    for (int i = 0; i < 600; ++i)
        run->eventWithEventCode(i % 2 ? event::kCopyFailed : event::kItemVanished);
    const QString longName = QString(70000, QLatin1Char('x'));
    run->beginLogEntry(QStringLiteral("dir/") + longName, kCopy);
    run->eventWithEventCode(event::kCopy);
    // Long, but an entry holds it whole: a name longer than the reader keeps names together.
    const QString longButWhole = QString(40000, QLatin1Char('y'));
    run->beginLogEntry(QStringLiteral("dir/") + longButWhole, kCopy);
    run->beginLogEntry(QStringLiteral("dir/after"), kCopy);
    endRun();

    logs::RunLogReading* log = readRun();
    logs::LogItem* root = log->rootLogItem();
    logs::LogItem* many = itemAt(root, "dir/many");
    ASSERT_TRUE(many);
    EXPECT_EQ(many->events().size(), 600);
    EXPECT_EQ(many->action(), kErrorAction); // the continuations' folder action changes nothing
    EXPECT_EQ(subpathsBelow(root),
              QStringList({"dir", "dir/after", "dir/many", "dir/" + longButWhole}));
    // The long item's events are the run's: first the internal error naming its path.
    ASSERT_EQ(codesOf(root->events()), QList<int>({event::kInternalError, event::kCopy}));
    const std::optional<QVariantMap>& details = root->events().first()->details();
    ASSERT_TRUE(details.has_value());
    EXPECT_EQ(details->value("Paths").toList().value(0).toString(), "dir/" + longName);
    // What the writer counted, the reader counted.
    EXPECT_EQ(log->numSuccesses(), run->numSuccesses());
    EXPECT_EQ(log->numWarnings(), run->numWarnings());
    EXPECT_EQ(log->numErrors(), run->numErrors());
    // Entries with a path (two of them continuations) and events.
    EXPECT_EQ(log->numEventsRead(), 5u + 600u + 2u);
}

TEST_F(RunLogReadingTree, NamesThatAreNotUtf8KeepTheirBytesAndShowThemEscaped) {
    // The writer takes names in their text form: the stray byte 0xE9 of "caf\xE9" as U+F7E9.
    const QString stray = QStringLiteral("caf") + QChar(0xF7E9);
    run->beginLogEntry(stray + QStringLiteral("/menu"), kCopy);
    run->beginLogEntry(QStringLiteral("caf\u00e9"), kCopy); // really "café"
    endRun();

    logs::RunLogReading* log = readRun();
    logs::LogItem* root = log->rootLogItem();
    logs::LogItem* escaped = itemAt(root, stray);
    ASSERT_TRUE(escaped);
    EXPECT_EQ(escaped->displayName(), QStringLiteral("caf\\xE9"));
    EXPECT_EQ(itemAt(root, stray + "/menu")->subpath(), stray + QStringLiteral("/menu"));
    ASSERT_TRUE(itemAt(root, QStringLiteral("caf\u00e9")));
    EXPECT_EQ(itemAt(root, QStringLiteral("caf\u00e9"))->displayName(), "caf\u00e9");
}

TEST_F(RunLogReadingTree, StoredCountsAreCorrectedToWhatTheFileHoldsAndMarkedValid) {
    run->beginLogEntry(QStringLiteral("a"), kCopy);
    run->beginLogEntry(QStringLiteral("b"), kCopy);
    run->eventWithEventCode(event::kCouldntCopyAttributes); // a warning
    run->eventWithEventCode(event::kCopyFailed);
    run->eventWithEventCode(event::kCopyFailed);
    endRun();
    // Counts that a crash or an older program left wrong.
    run->setValue(u"numSuccesses", 7);
    run->setValue(u"numErrors", 0);
    run->setValue(u"numEventsAreValid", false);
    saveWriter();

    test::LogCapture logged;
    logs::RunLogReading* log = readRun();
    EXPECT_EQ(log->numSuccesses(), 1u);
    EXPECT_EQ(log->numWarnings(), 1u);
    EXPECT_EQ(log->numErrors(), 2u); // each event counts, though one item holds both
    EXPECT_TRUE(log->numEventsAreValid());
    EXPECT_EQ(log->severityCounts()[2], 1u);
    EXPECT_TRUE(logged.text().contains(
        "numSuccesses value of 7 doesn't match actual number read of 1; correcting"));
}
