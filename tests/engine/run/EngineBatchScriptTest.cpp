/*
 * Checks how a batch script leads its members through preview and run. The members are
 * RecordingScript objects that do no real work but append each request to gCalls, so a test can
 * compare the exact order of calls. Members are previewed in ascending order and run in descending
 * order, and a failed preview turns the later run into an end with a status. The batch's own
 * status and byte counts are worked out from its members.
 */
#include "core/model/ModelFixture.h"

#include "core/model/AbstractRunLog.h"
#include "core/model/RunStatus.h"
#include "engine/run/EngineBatchScript.h"
#include "engine/run/EngineRunScript.h"

using namespace vorn;

namespace {

// Shared by all members so that their calls form one sequence. SetUp clears it, since a global
// outlives a single test.
QStringList gCalls;

// A member whose run control records what the batch asks of it.
class RecordingScript : public engine::EngineRunScript {
public:
    // Returns true even for the member named "failing": the failure is told through the run status
    // alone, and the batch must look there.
    bool preparePreviewWithInRun(bool) override {
        gCalls.append(QStringLiteral("preview ") + name());
        EXPECT_FALSE(runControl().showsNotices());
        // Gives the member a run log of its own, which the batch is expected to collect under
        // scriptRuns in its log.
        setCurrentRunLog(
            dynamic_cast<model::AbstractRunLog*>(context()->insert(QStringLiteral("RunLog"))));
        setRunStatus(name() == QStringLiteral("failing") ? model::kRunStatusFailed
                                                         : model::kRunStatusPreviewReady);
        // Cancels the batch from inside a member's preview, while the batch is still in its loop.
        if (cancelBatchOnPreview) cancelBatchOnPreview->cancel();
        return true;
    }
    void run() override {
        EXPECT_FALSE(runControl().showsNotices());
        gCalls.append(QStringLiteral("run ") + name());
    }
    void endRunWithEndStatus(int status) override {
        gCalls.append(QStringLiteral("end %1 %2").arg(name()).arg(status));
    }
    void cancel() override { gCalls.append(QStringLiteral("cancel ") + name()); }
    quint64 bytesTotal() const override { return 100; }
    engine::EngineBatchScript* cancelBatchOnPreview = nullptr;
};

class EngineBatchScriptTest : public test::ModelFixture {
protected:
    void SetUp() override {
        gCalls.clear();
        // The classes are registered before open(), so that objects inserted later are created as
        // these types.
        model.setClass<RecordingScript>(QStringLiteral("RunScript"));
        model.setClass<engine::EngineBatchScript>(QStringLiteral("BatchScript"));
        open();
        batch = insert<engine::EngineBatchScript>("BatchScript");
        batch->setCurrentRunLog(insert<model::AbstractRunLog>("BatchRunLog"));
    }
    // The order value and not the time of adding sets the member's place in the batch.
    RecordingScript* addMember(const char* name, double order) {
        auto* member = insert<RecordingScript>("RunScript");
        member->setName(QString::fromLatin1(name));
        member->setValue(u"order", order);
        batch->addToMany(u"scripts", member);
        return member;
    }
    engine::EngineBatchScript* batch = nullptr;
};

} // namespace

TEST_F(EngineBatchScriptTest, PreviewsFirstToLastAndRunsLastToFirst) {
    addMember("three", 3);
    addMember("one", 1);
    addMember("two", 2);
    EXPECT_TRUE(batch->doPreparePreview());
    // Notices were off during the previews, as the members check themselves, and must be on again
    // afterwards.
    for (model::Script* member : batch->scriptsArray())
        EXPECT_TRUE(dynamic_cast<RecordingScript*>(member)->runControl().showsNotices());
    EXPECT_EQ(batch->currentRunLog()->toManyCount(u"scriptRuns"), 3);
    EXPECT_TRUE(batch->doRun());
    EXPECT_EQ(batch->currentScript(), nullptr);
    EXPECT_EQ(gCalls, (QStringList{"preview one", "preview two", "preview three", "run three",
                                   "run two", "run one"}));
}

// The run goes from last to first, so "failing" is reached before "one". It is ended with the
// failed status it got in its preview, and the batch still goes on to run "one".
TEST_F(EngineBatchScriptTest, AMemberWhosePreviewFailedIsEndedWithItsOwnStatus) {
    addMember("one", 1);
    addMember("failing", 2);
    batch->doPreparePreview();
    batch->doRun();
    EXPECT_EQ(gCalls, (QStringList{"preview one", "preview failing", "end failing 9", "run one"}));
}

TEST_F(EngineBatchScriptTest, CancelDuringPreviewLeavesLaterMembersUntouched) {
    // The batch passes the cancel on to "one", the member being previewed, and "two" gets neither
    // a preview nor a cancel.
    addMember("one", 1)->cancelBatchOnPreview = batch;
    addMember("two", 2);
    batch->doPreparePreview();
    EXPECT_EQ(gCalls, (QStringList{"preview one", "cancel one"}));
    EXPECT_TRUE(batch->shouldCancel());
}

TEST_F(EngineBatchScriptTest, StatusAndBytesComeFromTheMembers) {
    RecordingScript* one = addMember("one", 1);
    addMember("two", 2);
    batch->setRunStatus(model::kRunStatusPreparing);
    EXPECT_EQ(batch->runStatus(), model::kRunStatusPreparing);
    // Two members of 100 bytes each.
    EXPECT_EQ(batch->bytesTotal(), 200u);
    batch->doPreparePreview();
    one->setRunStatus(model::kRunStatusRunning);
    one->setBytesComplete(30);
    // Counts the 30 bytes of "one" even though the current member is "two", which has none yet.
    EXPECT_EQ(batch->bytesComplete(), 30u);
    // The current member is "two", ready: its status stands for the batch.
    EXPECT_EQ(batch->runStatus(), model::kRunStatusPreviewReady);
    // Once the current member has completed, its status no longer stands for the batch, and the
    // Preparing set on the batch at the start shows again.
    batch->currentScript()->setRunStatus(model::kRunStatusCompleted);
    EXPECT_EQ(batch->runStatus(), model::kRunStatusPreparing);
    // 42 is a status the batch has no answer for, and it throws instead of passing the number on.
    batch->currentScript()->setRunStatus(42);
    EXPECT_THROW(batch->runStatus(), InternalErrorException);
}
