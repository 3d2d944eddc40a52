#pragma once

#include "app/runs/RunQueue.h"
#include "core/model/ModelFixture.h"
#include "core/model/Script.h"

#include <QLabel>
#include <QProgressBar>
#include <QStringList>
#include <QVBoxLayout>
#include <QWidget>

#include <functional>
#include <memory>
#include <vector>

#include <sys/types.h>

namespace vorn::test {

// The run queue's status line, item line and progress bar, one under the other, as a window lays
// them out.
struct StatusPanel : QWidget {
    StatusPanel() {
        auto* lines = new QVBoxLayout(this);
        for (QWidget* line : {static_cast<QWidget*>(statusLine), static_cast<QWidget*>(itemLine),
                              static_cast<QWidget*>(progressBar)})
            lines->addWidget(line);
        progressBar->setTextVisible(false);
    }
    QLabel* statusLine = new QLabel(this);
    QLabel* itemLine = new QLabel(this);
    QProgressBar* progressBar = new QProgressBar(this);
};

// A run queue over a store of its own, driving the real engine on the test's private buses and
// showing the selected script in a status panel. The engines' desktop notices go to a stand-in
// tool. When a test ends, every engine the queue started must have ended and no child of the test
// process may be left a zombie.
class RunQueueFixture : public ModelFixture {
public: // for the tables of cases, whose steps are functions of their own
    using ModelFixture::context;
    using ModelFixture::insert;
    using ModelFixture::save;

    // Generous: the machine may be busy with other tests.
    static constexpr int kWaitMs = 60'000;

    void SetUp() override;
    void TearDown() override;

    model::Script* addRunScript(const QString& name);
    // A backup of a folder of `files` files of `bytes` bytes each onto an empty folder.
    model::Script* addBackup(const QString& name, int files, int bytes);

    // The script's runs wait in their before-actions (a program the engine runs and waits for,
    // about a second more once canceled) until openGate().
    void holdAtStart(model::Script* script);
    void openGate();

    // The script's status in the queue.
    int status(const model::Script* script) const { return queue->scriptStatus(script->uuid()); }
    // Spins the event loop until the condition holds; false when it never did.
    bool waitFor(const std::function<bool()>& condition, int limitMs = kWaitMs);
    // Waits until the script's entry has the status.
    bool waitForStatus(const model::Script* script, int status);
    // Waits until the script's entry has left the queue, having been in it.
    bool waitUntilGone(const model::Script* script) { return waitForStatus(script, 0); }
    // The pid of the engine the queue runs the script in, once it has one.
    pid_t engineOf(const model::Script* script);

    // The results of the script's run records in the store file, oldest first, once the engine
    // has saved them.
    QList<int> runResults(const model::Script* script);
    // A stand-in for the engine program: a shell script with this body.
    QString standInEngine(const QByteArray& body);

    // The status line each time the queue asked for the scripts table to be redrawn, without
    // repeats.
    QStringList statusLines;

    TempDir tools;
    QString gatePath;
    StatusPanel panel;
    model::Script* selected = nullptr;
    std::unique_ptr<app::RunQueue> queue;
};

// The test process's children in state Z, read from /proc.
std::vector<pid_t> zombieChildren();
// Whether a process with the pid exists (a zombie counts).
bool processExists(pid_t pid);

} // namespace vorn::test
