#include "MainWindowTestSupport.h"

#include "app/panes/PlaceholderPanes.h"
#include "core/ipc/BusNames.h"
#include "core/ipc/Notifications.h"

#include <QTest>

using namespace vorn;
using namespace vorn::test;

namespace {

// A log pane that keeps the runs it is told of.
class RecordingLogPane : public app::PlaceholderLogPane {
public:
    explicit RecordingLogPane(QStringList& heard) : heard_(heard) {}
    void runStarted(const QString& uuid) override { heard_ << QStringLiteral("started ") + uuid; }
    void runCompleted(const QString& uuid) override {
        heard_ << QStringLiteral("completed ") + uuid;
    }

private:
    QStringList& heard_;
};

using MainWindowRuns = MainWindowFixture;

Status post(const QString& name, const QString& runUuid) {
    return ipc::postNotification({name, {}, {{ipc::kRunUUIDKey, runUuid}}},
                                 ipc::Reach::ThisSession);
}

} // namespace

TEST_F(MainWindowRuns, TheLogHearsOfRunsOfAnyProcessAndAnEndRightAfterAStartWaitsASecond) {
    QStringList heard;
    app::ApplicationParts parts;
    parts.panes.log = [&](app::AppShell&) { return std::make_unique<RecordingLogPane>(heard); };
    launchWindow(std::move(parts));
    model::Script& script = firstScript();
    script.setName(QStringLiteral("Typed while the run went on"));

    ASSERT_TRUE(post(ipc::kRunStartedNotification, QStringLiteral("run-1")).ok());
    QTRY_COMPARE(heard, QStringList{QStringLiteral("started run-1")});
    // The end follows at once: it is heard only once its record had the time to be saved.
    ASSERT_TRUE(post(ipc::kRunCompletedNotification, QStringLiteral("run-1")).ok());
    QTest::qWait(300);
    EXPECT_EQ(heard, QStringList{QStringLiteral("started run-1")});
    QTRY_COMPARE(heard, QStringList({QStringLiteral("started run-1"),
                                     QStringLiteral("completed run-1")}));

    // A run's end reloads the scripts from the store and keeps what the user typed.
    EXPECT_EQ(script.name(), QStringLiteral("Typed while the run went on"));
}
