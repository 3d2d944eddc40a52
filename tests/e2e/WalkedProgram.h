#pragma once

#include <QProcess>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <functional>

namespace vorn::test {

// The real vorn-pro, started over the test's buses and folders with the test hook loaded, acted
// on as a user would through the hook. Every wait is only a bound on a hang: a loaded machine
// may take its time, and nothing here measures how long anything took.
class WalkedProgram {
public:
    WalkedProgram() = default;
    ~WalkedProgram();
    WalkedProgram(const WalkedProgram&) = delete;
    WalkedProgram& operator=(const WalkedProgram&) = delete;

    // Starts the program with its settings and scripts under `home` and waits for its hook to
    // answer. False when it ended or never did.
    bool launch(const QString& home);
    // Waits for the program to end (after Quit). False when it is still running after the
    // bound, or ended by a crash or with a failure's exit code.
    bool waitForEnd();
    bool running() const { return process_.state() != QProcess::NotRunning; }
    // What the program wrote to its output and error, for a failure's message.
    QString output();

    // One of the hook's calls (see WalkHook): true when the hook found what it was to act on.
    bool act(const QString& method, const QVariantList& arguments);
    // The shown windows' description (see WalkHook::describe).
    QString describe();
    // Waits until the description holds every one of the lines' texts. False at the bound, the
    // last description then in `last`.
    bool waitFor(const QStringList& texts, QString* last = nullptr);
    // Waits until `seen` holds for the description.
    bool waitUntil(const std::function<bool(const QString&)>& seen, QString* last = nullptr);
    // Writes the active window as screenshots/<name>-light.png under the build tree, and as
    // <name>-dark.png drawn under the dark scheme.
    bool screenshot(const QString& name);

private:
    QProcess process_;
    QByteArray output_;
};

} // namespace vorn::test
