/*
 * Writes two runs of two scripts, joins them in one batch record and reads it back as a tree whose
 * members are then filtered. The reading context is opened only after saveWriter(), so what was
 * written is there to fetch. Written and read runs are different objects and are therefore
 * compared by uuid.
 */
#include "ReaderFixture.h"

#include "core/codes/EventCodes.h"
#include "logs/reader/LogFilter.h"

using namespace vorn;

namespace {

using LogItemsBatch = test::ReaderFixture;

constexpr quint8 kCopy = 3;

} // namespace

TEST_F(LogItemsBatch, ABatchRunShowsItsMembersRunsByTheirScriptsOrderAndFiltersThem) {
    script->setValue(u"order", 1);
    auto* first = insert<model::RunScript>("RunScript");
    first->setValue(u"order", 0);
    engine::RunLogWriting* later = run;
    later->beginLogEntry(QStringLiteral("later-file"), kCopy);
    endRun();
    // From here script points at the one with order 0, so it must come before newRun(), whose run
    // is expected first.
    std::swap(script, first);
    engine::RunLogWriting* earlier = newRun();
    earlier->beginLogEntry(QStringLiteral("earlier-file"), kCopy);
    earlier->endRun();
    earlier->setResult(0);
    auto* batch = insert("BatchRunLog");
    // The runs go in as order 1, then order 0, the reverse of what is expected below, so keeping
    // the order of insertion would fail.
    batch->setToMany(u"scriptRuns", {later, earlier});
    saveWriter();

    reader = openContext(readerModel);
    auto batches = reader->fetch(QStringLiteral("BatchRunLog"));
    ASSERT_TRUE(batches.ok() && batches->size() == 1);
    auto* batchReading = dynamic_cast<logs::BatchRunLogReading*>(batches->first());
    ASSERT_TRUE(batchReading);
    const QList<logs::LogTreeNode*> members = batchReading->treeChildren();
    ASSERT_EQ(members.size(), 2);
    auto* earlierReading = dynamic_cast<logs::RunLogReading*>(members[0]);
    auto* laterReading = dynamic_cast<logs::RunLogReading*>(members[1]);
    ASSERT_TRUE(earlierReading && laterReading);
    EXPECT_EQ(earlierReading->uuid(), earlier->uuid());
    EXPECT_EQ(laterReading->uuid(), later->uuid());
    EXPECT_EQ(batchReading->treeParent(), nullptr);
    EXPECT_TRUE(batchReading->isExpandable());

    // Both logs are read through before filtering, so that the one successful copy in each is
    // there to be counted as hidden.
    readToEnd(earlierReading);
    readToEnd(laterReading);
    logs::LogFilter errorsOnly;
    errorsOnly.showSuccess = errorsOnly.showWarning = false;
    batchReading->filterItemAndChildren(errorsOnly);
    EXPECT_EQ(earlierReading->hiddenItems(), 1u);
    EXPECT_EQ(laterReading->hiddenItems(), 1u);
    EXPECT_TRUE(batchReading->matchesFiltering());
}
