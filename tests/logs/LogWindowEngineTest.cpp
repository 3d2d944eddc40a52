#include "LogWindowFixture.h"

#include "engine/scan/PreviewProgramFixture.h"
#include "support/EventLoopGaps.h"
#include "support/StoppedProcess.h"

#include <QTest>

#include <gtest/gtest.h>

#include <csignal>

using namespace vorn;
using namespace vorn::test;

namespace {

// The real engine with a ready preview of "Photos" over two folders, on a store of its own.
class PreviewingEngine : public PreviewProgramFixture {
public:
    using PreviewProgramFixture::answer;
    using PreviewProgramFixture::client;
    using PreviewProgramFixture::dir;
    using PreviewProgramFixture::enginePid;
    using PreviewProgramFixture::kWaitMs;
    using PreviewProgramFixture::previewReady;
    using PreviewProgramFixture::scriptOverFolders;
    using PreviewProgramFixture::SetUp;
    using PreviewProgramFixture::TearDown;
    using PreviewProgramFixture::top;
    void TestBody() override {}

    // How many items the engine's filter hides now.
    uint hidden() const {
        return answer<uint>(QStringLiteral("scriptNumPreviewItemsHidden"),
                            {QVariant::fromValue<qulonglong>(top())});
    }
};

// The application's log showing its script's preview through that engine.
class LogWindowEngine : public LogWindowFixture {
protected:
    void SetUp() override {
        LogWindowFixture::SetUp();
        engine.SetUp();
        const QString a = engine.dir.makeFolder(QStringLiteral("A"));
        engine.dir.writeFile(QStringLiteral("A/one.jpg"), "1");
        engine.dir.writeFile(QStringLiteral("A/two.txt"), "2");
        engine.dir.makeFolder(QStringLiteral("A/Album"));
        engine.dir.writeFile(QStringLiteral("A/Album/three.jpg"), "3");
        const QString b = engine.dir.makeFolder(QStringLiteral("B"));
        engine.scriptOverFolders({a, b});
        ASSERT_TRUE(engine.previewReady());
        // How many items there are to hide: all of them with no action shown.
        ASSERT_TRUE(engine.client->setFilterWithString(QString(), 0x07).ok());
        items = int(engine.hidden());
        ASSERT_GT(items, 2);
        select(firstScript());
        log().enablePreviewModeForScript(firstScript(),
                                         std::make_shared<ipc::EngineClient>(*engine.client));
    }
    void TearDown() override {
        if (stopped) ::kill(engine.enginePid(), SIGCONT);
        engine.TearDown();
        LogWindowFixture::TearDown();
    }

    bool hiddenBecomes(uint count) {
        return QTest::qWaitFor([&] { return engine.hidden() == count; }, PreviewingEngine::kWaitMs);
    }

    PreviewingEngine engine;
    int items = 0;
    bool stopped = false;
};

} // namespace

TEST_F(LogWindowEngine, TheEngineGetsTheFilterWithItsOwnSeverityBitsSet) {
    // Every action shown: nothing is hidden, as the engine's own bits came with the mask.
    EXPECT_TRUE(hiddenBecomes(0));
    log().actionChanged(3); // No Actions
    EXPECT_TRUE(hiddenBecomes(uint(items)));
    log().actionChanged(1); // All Actions
    EXPECT_TRUE(hiddenBecomes(0));
    // The same mask without those bits would hide everything.
    ASSERT_TRUE(engine.client->setFilterWithString(QString(), 0x1F8).ok());
    EXPECT_EQ(engine.hidden(), uint(items));
    log().propagateFiltering();
    EXPECT_TRUE(hiddenBecomes(0));

    log().searchStringChanged(QStringLiteral("ONE.JPG"));
    // Only one.jpg stays, and the top that holds it.
    EXPECT_TRUE(QTest::qWaitFor([&] { return engine.hidden() > 0; }, PreviewingEngine::kWaitMs));
    EXPECT_EQ(engine.hidden(), uint(items) - 2);
    log().searchStringChanged(QString());
    EXPECT_TRUE(hiddenBecomes(0));
}

TEST_F(LogWindowEngine, FilteringNeverWaitsForAStoppedEngine) {
    ASSERT_TRUE(hiddenBecomes(0));
    ASSERT_TRUE(stopProcess(engine.enginePid()));
    stopped = true;
    // A blocking call would hold the event loop for a second or more.
    EventLoopGaps gaps;
    log().actionChanged(3);
    log().searchStringChanged(QStringLiteral("one"));
    log().showDoNothingsChanged();
    log().filteringChanged(true, false, true);
    log().propagateFiltering();
    QTest::qWait(2 * app::RemoteItemCalls::kCallTimeoutMs + 500);
    gaps.stop();
    EXPECT_LT(gaps.longestMs(), 500);

    // Once it goes on, the engine has the last filter sent.
    ASSERT_EQ(::kill(engine.enginePid(), SIGCONT), 0);
    stopped = false;
    log().searchStringChanged(QString());
    log().actionChanged(1);
    EXPECT_TRUE(hiddenBecomes(0));
}
