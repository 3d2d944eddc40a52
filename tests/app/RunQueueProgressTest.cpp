#include "RunQueueFixture.h"

#include "app/base/ApplicationIdentity.h"
#include "support/TestEnvironment.h"

#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDir>
#include <QLabel>
#include <QProgressBar>
#include <QTest>

#include <atomic>
#include <chrono>
#include <csignal>
#include <thread>

#include <sys/syscall.h>
#include <unistd.h>

using namespace vorn;
using namespace vorn::test;
using app::QueueAction;

namespace {

// A dock listening for launcher entries on its own connection to the test's session bus.
class Dock : public QObject {
    Q_OBJECT
public:
    Dock()
        : bus_(QDBusConnection::connectToBus(TestEnvironment::sessionBusAddress(),
                                             QStringLiteral("run-queue-dock"))) {
        listening =
            bus_.connect(QString(), QString(), QStringLiteral("com.canonical.Unity.LauncherEntry"),
                         QStringLiteral("Update"), this, SLOT(update(QDBusMessage)));
    }
    ~Dock() override { QDBusConnection::disconnectFromBus(QStringLiteral("run-queue-dock")); }

    struct Entry {
        QString uri;
        double progress = 0;
        bool visible = false;
    };
    bool listening = false;
    QList<Entry> heard;

public slots:
    void update(const QDBusMessage& message) {
        QVariantMap properties;
        qvariant_cast<QDBusArgument>(message.arguments().at(1)) >> properties;
        heard << Entry{message.arguments().at(0).toString(),
                       properties.value(QStringLiteral("progress")).toDouble(),
                       properties.value(QStringLiteral("progress-visible")).toBool()};
    }

private:
    QDBusConnection bus_;
};

// Lets a process run only a sliver of each few milliseconds, so that a short copy lasts long
// enough for the queue to see it under way. It signals through a pidfd: once the engine has
// exited its pid may already serve another test's process, which must never be stopped or woken.
class Throttle {
public:
    explicit Throttle(pid_t pid)
        : pidfd_(int(::syscall(SYS_pidfd_open, pid, 0))), thread_([this] {
              using namespace std::chrono_literals;
              while (!done_) {
                  send(SIGCONT);
                  std::this_thread::sleep_for(4ms);
                  send(SIGSTOP);
                  std::this_thread::sleep_for(20ms);
              }
              send(SIGCONT);
          }) {}
    ~Throttle() {
        done_ = true;
        thread_.join();
        if (pidfd_ >= 0) ::close(pidfd_);
    }

private:
    void send(int number) const {
        if (pidfd_ >= 0) ::syscall(SYS_pidfd_send_signal, pidfd_, number, nullptr, 0);
    }

    int pidfd_;
    std::atomic<bool> done_{false};
    std::thread thread_;
};

class RunQueueProgressTest : public RunQueueFixture {};

} // namespace

TEST_F(RunQueueProgressTest, WithoutABytesTotalTheBarIsHiddenAndAnotherSelectionShowsIdle) {
    model::Script* photos = addRunScript(QStringLiteral("Photos"));
    holdAtStart(photos);
    model::Script* music = addRunScript(QStringLiteral("Music"));
    selected = photos;
    queue->queueScript(*photos, QueueAction::Run);
    // "Preparing run" comes as the run's record is made, before the before-action names what
    // it waits for: the two lines are read from the engine apart.
    const QString waiting = QStringLiteral("Waiting for wait-for-gate to finish...");
    ASSERT_TRUE(waitFor([&] { return panel.itemLine->text() == waiting; }))
        << panel.itemLine->text().toStdString();
    EXPECT_EQ(panel.statusLine->text(), QStringLiteral("Preparing run"));
    EXPECT_TRUE(queue->progressIndicator().isIndeterminate());
    EXPECT_TRUE(queue->progressIndicator().isHidden());
    EXPECT_TRUE(panel.progressBar->isHidden());

    // The window follows the selected script; the queue goes on polling the running one.
    selected = music;
    ASSERT_TRUE(waitFor([&] { return panel.statusLine->text() == QStringLiteral("Idle"); }));
    EXPECT_TRUE(panel.itemLine->text().isEmpty());
    EXPECT_TRUE(panel.progressBar->isHidden());
    EXPECT_EQ(queue->scriptStatus(photos->uuid()), app::kRunning);

    openGate();
    ASSERT_TRUE(waitUntilGone(photos));
    EXPECT_EQ(runResults(photos), QList<int>{0});
}

TEST_F(RunQueueProgressTest, TheLauncherSeesARunsProgressRiseAndTheStatusAreaShowsIt) {
    Dock dock;
    ASSERT_TRUE(dock.listening);
    model::Script* backup = addBackup(QStringLiteral("Backup"), 1500, 16 * 1024);
    selected = backup;
    panel.resize(420, panel.sizeHint().height());
    panel.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&panel));

    queue->queueScript(*backup, QueueAction::Run);
    const pid_t engine = engineOf(backup);
    ASSERT_NE(engine, 0);
    QImage underWay;
    {
        const Throttle throttle(engine);
        ASSERT_TRUE(waitFor([&] {
            // The status area as the run goes on, its bar partly filled.
            if (panel.progressBar->isVisible() && queue->progressIndicator().fraction() > 0.0 &&
                queue->progressIndicator().fraction() < 1.0)
                underWay = panel.grab().toImage();
            return queue->scriptStatus(backup->uuid()) == app::kNotQueued;
        }));
    }
    EXPECT_EQ(runResults(backup), QList<int>{0});
    // The run's end hides the launcher's bar.
    EXPECT_TRUE(waitFor([&] { return !dock.heard.isEmpty() && !dock.heard.last().visible; }));

    QList<double> shown;
    for (const Dock::Entry& entry : dock.heard) {
        EXPECT_EQ(entry.uri, app::launcherEntryURI());
        if (entry.visible) shown << entry.progress;
    }
    ASSERT_GE(shown.size(), 2) << "too few updates under way";
    EXPECT_TRUE(std::is_sorted(shown.begin(), shown.end()));
    EXPECT_LT(shown.first(), shown.last());

    ASSERT_FALSE(underWay.isNull()) << "the bar was never seen partly filled";
    const QString folder = qEnvironmentVariable("VORN_BUILD_DIR") + QStringLiteral("/screenshots");
    ASSERT_TRUE(QDir().mkpath(folder));
    EXPECT_TRUE(underWay.save(folder + QStringLiteral("/run-queue-status.png")));
}

#include "RunQueueProgressTest.moc"
