#include "WalkSteps.h"

#include "support/Programs.h"
#include "support/TempDir.h"

#include "core/ipc/BusNames.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTest>

#include <gtest/gtest.h>

using namespace vorn;
using namespace vorn::test;

namespace {

// The installed helper daemon, which the schedule pane needs, on the test's system bus. It must
// never set the machine's wake alarm nor ask the real service manager: both tools are stand-ins.
class WalkedDaemon {
public:
    ~WalkedDaemon() {
        if (process_.state() == QProcess::NotRunning) return;
        process_.terminate();
        if (!process_.waitForFinished(30'000)) process_.kill();
    }

    // Starts vornd and waits until it serves its status. False with its output when it can't.
    bool start(QString* output) {
        for (const char* tool : {"rtcwake", "systemctl"})
            writeShellScript(tools_.filePath(QLatin1String(tool)), "exit 0\n");
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("VORN_TOOL_DIR"), tools_.path());
        process_.setProcessEnvironment(environment);
        process_.setProcessChannelMode(QProcess::MergedChannels);
        process_.start(builtProgram(QStringLiteral("vornd")), {});
        QDBusConnectionInterface* bus = QDBusConnection::systemBus().interface();
        const QDeadlineTimer deadline(180'000);
        while (process_.state() != QProcess::NotRunning && !deadline.hasExpired()) {
            if (bus->isServiceRegistered(ipc::kVorndStatusService).value()) return true;
            QTest::qWait(100);
        }
        *output = QString::fromLocal8Bit(process_.readAll());
        return false;
    }

private:
    TempDir tools_;
    QProcess process_;
};

class FirstBackupWalk : public WalkTest {
protected:
    // What a new user keeps: a few documents and a photo too large for one read; and the helper
    // daemon, installed and running.
    void SetUp() override {
        source_ = home_.makeFolder(QStringLiteral("Documents"));
        destination_ = home_.makeFolder(QStringLiteral("Backup"));
        home_.writeFile(QStringLiteral("Documents/letter.txt"), "Dear reader,\n");
        home_.writeFile(QStringLiteral("Documents/draft.txt"), "not yet\n");
        home_.writeFile(QStringLiteral("Documents/beach.jpg"), noise(3 << 20, 7));
        home_.writeFile(QStringLiteral("Documents/list.md"), noise(4096, 11));
        QString daemonOutput;
        ASSERT_TRUE(daemon_.start(&daemonOutput)) << daemonOutput.toStdString();
    }

    void click(const QString& target) { act(QStringLiteral("click"), {target}); }
    void trigger(const QString& action) { act(QStringLiteral("trigger"), {action}); }
    void onRow(const QString& view, const QString& text, const QString& how) {
        act(QStringLiteral("row"), {view, text, 0, how});
    }
    // A folder chosen through a button's open panel.
    void chooseFolder(const QString& button, const QString& folder) {
        STEP(click(button));
        STEP(see({QStringLiteral("QFileDialog")}));
        STEP(act(QStringLiteral("chooseFile"), {folder}));
        STEP(waitUntil(
            [](const QString& shown) { return !shown.contains(QLatin1String("QFileDialog")); }));
    }
    // Shows the main window's scripts with the one named selected.
    void selectScript(const QString& name) {
        STEP(see({QStringLiteral("MainWindow-Pro")}));
        // The notice of the next version greets the user; it goes with its Close (the summary's
        // notices have close buttons of the same name).
        if (program_.describe().contains(QLatin1String("#Vorn7Pitch"))) {
            STEP(click(QStringLiteral("Vorn7Pitch > closeButton")));
            STEP(waitUntil([](const QString& shown) {
                return !shown.contains(QLatin1String("#Vorn7Pitch"));
            }));
        }
        STEP(trigger(QStringLiteral("Scripts")));
        STEP(see({QStringLiteral("| %1 / ").arg(name)}));
        STEP(onRow(QStringLiteral("scriptsTable"), name, QStringLiteral("select")));
        STEP(see({QStringLiteral("#rootsTable")}));
    }

    // Quits through File > Quit; the program must end.
    void quit() {
        STEP(trigger(QStringLiteral("Quit")));
        STEP(ended());
    }

    WalkedDaemon daemon_;
    QString source_;
    QString destination_;
};

// The rows the walk adds, as the schedule pane and the after-actions list show them.
const QString kWeeklyRule = QStringLiteral("| Mon at 21:30");
const QString kAfterAction = QStringLiteral("| Request Attention");

// The schedule pane's row of the script gives a next run.
bool hasNextRun(const QString& shown) {
    for (const QString& line : shown.split(u'\n')) {
        const QStringList cells = line.trimmed().split(QStringLiteral(" | "));
        if (cells.value(0) == QLatin1String("| My Documents") && cells.size() > 2)
            return !cells.at(2).trimmed().isEmpty();
    }
    return false;
}

} // namespace

TEST_F(FirstBackupWalk, FromAFirstLaunchToAFinishedBackupItsLogAScheduleAndAReopening) {
    // 1. A first launch makes the store and its one script.
    ASSERT_TRUE(program_.launch(home_.path())) << program_.output().toStdString();
    STEP(selectScript(QStringLiteral("Untitled")));
    STEP(see({QStringLiteral("\"Backup\" [checked]")}));
    screenshot(QStringLiteral("walk-1-first-launch"));

    // 2. Named, with a destination and a source chosen in their wells.
    STEP(act(QStringLiteral("key"), {QStringLiteral("scriptsTable"), QStringLiteral("F2")}));
    STEP(see({QStringLiteral("QExpandingLineEdit")}));
    STEP(act(QStringLiteral("type"),
             {QStringLiteral("QExpandingLineEdit"), QStringLiteral("My Documents")}));
    STEP(see({QStringLiteral("| My Documents / ")}));
    STEP(onRow(QStringLiteral("rootsTable"), QStringLiteral("1"), QStringLiteral("select")));
    STEP(see({QStringLiteral("#simpleChooseButton")}));
    STEP(chooseFolder(QStringLiteral("simpleChooseButton"), destination_));
    STEP(see({QStringLiteral("| 1 | ") + destination_}));
    // Backup picked as the direction, the source well beside the destinations.
    STEP(click(QStringLiteral("synchronizeCell")));
    STEP(see({QStringLiteral("\"Synchronize\" [checked]")}));
    STEP(click(QStringLiteral("backupCell")));
    STEP(see({QStringLiteral("\"Backup\" [checked]"), QStringLiteral("#chooseFolderButton \"")}));
    STEP(chooseFolder(QStringLiteral("chooseFolderButton"), source_));
    STEP(see({QStringLiteral("#faceSet"), QStringLiteral("| 1 | ") + destination_}));
    screenshot(QStringLiteral("walk-2-roots"));

    // 3. Preview: every file planned; one of them is then set to do nothing. Folders load their
    // rows as they open, so the preview is opened again until all are there.
    STEP(trigger(QStringLiteral("Preview")));
    STEP(waitUntil([this](const QString& shown) {
        program_.act(
            QStringLiteral("row"),
            {QStringLiteral("logOutline"), QStringLiteral("Preview"), 0, QStringLiteral("expand")});
        for (const char* item : {"letter.txt", "draft.txt", "beach.jpg", "list.md"})
            if (!shown.contains(QStringLiteral("| %1 |").arg(QLatin1String(item)))) return false;
        return true;
    }));
    STEP(onRow(QStringLiteral("logOutline"), QStringLiteral("draft.txt"),
               QStringLiteral("click:1")));
    STEP(see({QStringLiteral("QMenu: Do Nothing")}));
    STEP(trigger(QStringLiteral("Do Nothing")));
    // The engine took the choice: the inspector of the chosen row shows it.
    STEP(see({QStringLiteral("#itemAction \"Do Nothing\"")}));
    STEP(waitUntil([](const QString& shown) { return !shown.contains(QLatin1String("QMenu:")); }));
    screenshot(QStringLiteral("walk-3-preview"));

    // 4. Run: the run ends, and the destination holds every file but the one left alone.
    STEP(trigger(QStringLiteral("Run")));
    STEP(waitUntil([](const QString& shown) {
        return shown.contains(QLatin1String("(Copy from ")) &&
               shown.contains(QLatin1String("#currAction \"Idle\"")) &&
               !shown.contains(QLatin1String("QToolButton \"Cancel\""));
    }));
    screenshot(QStringLiteral("walk-4-run"));
    QMap<QString, QByteArray> expected = filesUnder(source_);
    ASSERT_EQ(expected.size(), 4);
    expected.remove(QStringLiteral("draft.txt"));
    EXPECT_EQ(filesUnder(destination_), expected);

    // 5. The run's log lists its items with what was done to each, as it finishes reading them.
    STEP(waitUntil([](const QString& shown) {
        for (const char* item : {"letter.txt", "beach.jpg", "list.md"})
            if (!shown.contains(QStringLiteral("| %1 (Copy from ").arg(QLatin1String(item))))
                return false;
        return !shown.contains(QLatin1String("(Loading..."));
    }));
    EXPECT_FALSE(program_.describe().contains(QLatin1String("| draft.txt (")));
    // One of them chosen: the inspector shows its name, what was done to it and why.
    STEP(onRow(QStringLiteral("logOutline"), QStringLiteral("letter.txt*"),
               QStringLiteral("click")));
    STEP(waitUntil([](const QString& shown) {
        const QString inspector = shown.section(QStringLiteral("#inspector"), 1);
        return inspector.contains(QLatin1String("\"letter.txt / ")) &&
               inspector.contains(QLatin1String(" / Reason: "));
    }));
    screenshot(QStringLiteral("walk-5-log"));

    // 6. A weekly schedule, added in the schedule pane (Mondays at 21:30) and switched on.
    STEP(trigger(QStringLiteral("Schedule")));
    STEP(see({QStringLiteral("#Schedule"), QStringLiteral("| My Documents")}));
    STEP(onRow(QStringLiteral("Schedule > QTableView"), QStringLiteral("My Documents"),
               QStringLiteral("select")));
    STEP(click(QStringLiteral("Schedule > Add")));
    STEP(see({QStringLiteral("QMenu: Weekly")}));
    STEP(trigger(QStringLiteral("Weekly")));
    STEP(see({QStringLiteral("#WeeklyRuleSheet")}));
    STEP(click(QStringLiteral("WeeklyRuleSheet > Mon")));
    STEP(act(QStringLiteral("fill"), {QStringLiteral("timePicker"), QStringLiteral("2130")}));
    STEP(see({QStringLiteral("QTimeEdit #timePicker"), QStringLiteral(" \"21:30\"")}));
    STEP(click(QStringLiteral("addTimeButton")));
    STEP(see({QStringLiteral("| 21:30")}));
    STEP(click(QStringLiteral("WeeklyRuleSheet > OK")));
    STEP(see({kWeeklyRule}));
    // "Enabled" ticked from the keyboard.
    STEP(onRow(QStringLiteral("Schedule > QTableView"), QStringLiteral("My Documents"),
               QStringLiteral("select:4")));
    STEP(act(QStringLiteral("key"),
             {QStringLiteral("Schedule > QTableView"), QStringLiteral("Space")}));
    STEP(waitUntil(hasNextRun));

    // An after-action on the script's Before & After tab: the window asks for attention.
    STEP(selectScript(QStringLiteral("My Documents")));
    STEP(act(QStringLiteral("choose"),
             {QStringLiteral("settingsTabs"), QStringLiteral("Before & After")}));
    STEP(see({QStringLiteral("\"After the run\"")}));
    STEP(click(QStringLiteral("After the run > Add")));
    STEP(see({QStringLiteral("QMenu: ")}));
    STEP(trigger(QStringLiteral("Request Attention")));
    STEP(see({kAfterAction}));

    // Quit ends the program; launched again over the same store, all of it is as it was.
    STEP(quit());
    ASSERT_TRUE(program_.launch(home_.path())) << program_.output().toStdString();
    STEP(selectScript(QStringLiteral("My Documents")));
    STEP(see({QStringLiteral("\"Backup\" [checked]"), QStringLiteral("| 1 | ") + destination_}));
    // The source well names its folder.
    STEP(waitUntil([this](const QString& shown) {
        for (const QString& line : shown.split(u'\n'))
            if (line.contains(QLatin1String("#summaryText")) && line.contains(source_)) return true;
        return false;
    }));
    STEP(act(QStringLiteral("choose"),
             {QStringLiteral("settingsTabs"), QStringLiteral("Before & After")}));
    STEP(see({kAfterAction}));
    STEP(trigger(QStringLiteral("Schedule")));
    STEP(see({QStringLiteral("#Schedule"), QStringLiteral("| My Documents")}));
    STEP(onRow(QStringLiteral("Schedule > QTableView"), QStringLiteral("My Documents"),
               QStringLiteral("select")));
    STEP(see({kWeeklyRule}));
    STEP(waitUntil(hasNextRun));
    screenshot(QStringLiteral("walk-6-reopened"));
    STEP(quit());
}

// The README shows the walk's pictures from copies kept beside it, one for each step.
TEST(FirstBackupWalkPictures, TheReadmeShowsACopyOfEachStepsPicture) {
    const QDir source(qEnvironmentVariable("VORN_SOURCE_DIR"));
    QFile readme(source.filePath(QStringLiteral("README.md")));
    ASSERT_TRUE(readme.open(QIODevice::ReadOnly));
    const QString text = QString::fromUtf8(readme.readAll());
    for (const char* step : {"walk-1-first-launch", "walk-2-roots", "walk-3-preview", "walk-4-run",
                             "walk-5-log", "walk-6-reopened"}) {
        const QString path = QStringLiteral("docs/images/%1.png").arg(QLatin1String(step));
        EXPECT_TRUE(text.contains(QStringLiteral("](%1)").arg(path))) << step;
        QFile picture(source.filePath(path));
        EXPECT_TRUE(picture.open(QIODevice::ReadOnly) && picture.read(8) == "\x89PNG\r\n\x1a\n")
            << step;
    }
}
