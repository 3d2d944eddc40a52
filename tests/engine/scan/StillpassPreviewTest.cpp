#include "PreviewProgramFixture.h"
#include "StillpassScenario.h"

#include "../roots/MonitorServedOnThread.h"

#include <optional>

using namespace vorn;

namespace {

// The real engine previewing a script with Stillpass on, its roots' monitor data handed out by
// a stand-in for the daemon's monitor service on the test's system bus.
class StillpassPreviewTest : public test::PreviewProgramFixture {
protected:
    void SetUp() override {
        PreviewProgramFixture::SetUp();
        served.emplace(monitor);
        ASSERT_TRUE(served->isServing());
        settingsOf(scriptOverFolders(scenario.rootPaths()))->setValue(u"useMonitorData", true);
        save();
    }
    void TearDown() override {
        served.reset();
        PreviewProgramFixture::TearDown();
    }

    test::StillpassScenario scenario{dir};
    test::MonitorByRootPath monitor;
    std::optional<test::MonitorServedOnThread> served;
};

} // namespace

TEST_F(StillpassPreviewTest, TrustedDataShowsOnlyRecordedNamesAndChangedFoldersInFull) {
    struct Case {
        const char* what;
        bool valid;
        QStringList shown;
    };
    const Case cases[] = {
        // Changes the data doesn't record are not looked for; below a changed folder everything is.
        {"trusted", true, test::StillpassScenario::trustedPaths()},
        {"not valid: listed in full", false, test::StillpassScenario::allPaths()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        scenario.recordChanges(c.valid, monitor);
        ASSERT_TRUE(previewReady());
        EXPECT_EQ(paths(), c.shown);
        // New on one root: copied to the other.
        const QMap<QString, ipc::PreviewChildSummary> rows = tree();
        EXPECT_EQ(rows.value(QStringLiteral("Changed/new.txt")).action, 3);
        EXPECT_EQ(rows.value(QStringLiteral("Modified/y.txt")).action, 3);
        ASSERT_TRUE(client->cancel().ok());
        ASSERT_TRUE(client->deregisterClient().ok());
        EXPECT_EQ(waitForEngineExit(), 0) << engineOutput().toStdString();
        // The daemon begins each root's new run once: asked ahead of the scan, the scan takes
        // that answer.
        QMap<QString, int> onceEach;
        for (const QString& root : scenario.rootPaths())
            onceEach.insert(root, 1);
        EXPECT_EQ(monitor.takeAsked(), onceEach);
    }
}
