/*
 * Writes a run of one million files spread over 1000 folders, the last file of each folder
 * failing, then reads it back and checks the tree and totals against both computed numbers and the
 * writer's own counters.
 */
#include "ReaderFixture.h"

#include "core/codes/EventCodes.h"

using namespace vorn;
using test::itemAt;

namespace {

using RunLogReadingLarge = test::ReaderFixture;

constexpr quint8 kCopy = 3, kErrorAction = 5;

} // namespace

TEST_F(RunLogReadingLarge, AMillionEntriesReadBackWithTheWritersCounts) {
    constexpr int kFolders = 1000, kFiles = 1000;
    for (int folder = 0; folder < kFolders; ++folder) {
        const QString name = QStringLiteral("folder %1/").arg(folder);
        for (int file = 0; file < kFiles; ++file) {
            const bool failed = file == 999;
            run->beginLogEntry(name + QString::number(file), failed ? kErrorAction : kCopy);
            if (failed) run->eventWithEventCode(event::kCopyFailed);
        }
    }
    endRun();

    logs::RunLogReading* log = readRun();
    logs::LogItem* last = itemAt(log->rootLogItem(), "folder 999");
    ASSERT_TRUE(last);
    EXPECT_EQ(last->children().size(), kFiles);
    EXPECT_EQ(log->rootLogItem()->children().size(), kFolders);
    // Entries and events both count here: 1,000,000 files plus one failure event in each of 1000
    // folders makes 1,001,000. The severity sets below hold items instead, 999,000 successes and
    // 1000 errors.
    EXPECT_EQ(log->numEventsRead(), quint32(kFolders * kFiles + kFolders));
    EXPECT_EQ(log->severityCounts()[0], std::uint32_t(kFolders * (kFiles - 1)));
    EXPECT_EQ(log->severityCounts()[2], std::uint32_t(kFolders));
    EXPECT_EQ(log->numSuccesses(), run->numSuccesses());
    EXPECT_EQ(log->numErrors(), run->numErrors());
    EXPECT_EQ(itemAt(log->rootLogItem(), "folder 500/999")->events().size(), 1);
}
