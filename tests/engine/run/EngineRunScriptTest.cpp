/*
 * Checks the item tree that an EngineRunScript builds for a preview, and how it fails when it has
 * too many roots. Each test makes a script over real, empty folders, runs the preview in this
 * process and reads the outcome from the script or from its run log on disk.
 */
#include "EngineFixture.h"

#include "../runlog/RunLogFiles.h"
#include "core/codes/EventCodes.h"
#include "core/model/Root.h"
#include "engine/items/Item.h"

#include <QDir>

using namespace vorn;
using namespace vorn::engine;

namespace {

class EngineRunScriptTest : public test::EngineFixture {
protected:
    // The folders are root0, root1 and so on, with the index as their order. The save comes last,
    // so the preview starts from a stored script.
    engine::EngineRunScript* scriptWithRoots(int count) {
        auto* script = newRunScript();
        for (int i = 0; i < count; ++i) {
            auto* root = insert<model::Root>("PathRoot");
            const QString folder = QStringLiteral("root%1").arg(i);
            EXPECT_TRUE(QDir(dir.path()).mkpath(folder));
            root->setValue(u"path", dir.filePath(folder));
            root->setValue(u"order", i);
            script->addToMany(u"roots", root);
        }
        save();
        return script;
    }
};

} // namespace

TEST_F(EngineRunScriptTest, APreviewBuildsANewTreeEachTime) {
    auto* script = scriptWithRoots(2);
    EXPECT_EQ(script->previewRoot(), nullptr);

    script->preparePreviewWithInRun(false);
    ASSERT_EQ(script->runStatus(), model::kRunStatusPreviewReady);
    Item* top = script->previewRoot();
    ASSERT_NE(top, nullptr);
    EXPECT_EQ(top->name(), ".");
    EXPECT_EQ(top->displayName(), "Photos");
    EXPECT_EQ(top->numRoots(), 2);
    EXPECT_EQ(top->script().uuid(), script->uuid());
    const quint64 firstSerial = script->treeSerial();
    script->cancel();

    // The cancel ended the first preview, so the second one is a request of its own and is
    // accepted before it is prepared.
    script->runControl().acceptRequest();
    script->preparePreviewWithInRun(false);
    ASSERT_NE(script->previewRoot(), nullptr);
    // Serials are compared because a new tree could be allocated at the address of an old one.
    EXPECT_NE(script->treeSerial(), firstSerial);
}

TEST_F(EngineRunScriptTest, AScriptWithMoreRootsThanATreeCanNameFailsItsPreviewWithTheReason) {
    auto* script = scriptWithRoots(256);
    script->preparePreviewWithInRun(false);
    EXPECT_EQ(script->runStatus(), model::kRunStatusFailed);
    // A failed preview leaves no tree, so previewRoot can be null after a preview too.
    EXPECT_EQ(script->previewRoot(), nullptr);

    auto* log = dynamic_cast<model::RunLog*>(script->currentRunLog());
    ASSERT_NE(log, nullptr);
    const auto entries = test::parseRunLog(test::fileBytes(log->logFilePath().value()));
    ASSERT_TRUE(entries);
    ASSERT_EQ(entries->size(), 1u);
    ASSERT_EQ(entries->front().events.size(), 1u);
    EXPECT_EQ(entries->front().events.front().code, event::kInternalError);
    // The event belongs to the run as a whole, so its entry names no item.
    EXPECT_FALSE(entries->front().item.has_value());
}
