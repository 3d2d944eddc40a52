#pragma once

#include <QObject>
#include <QString>

#include <functional>
#include <vector>

namespace vorn::app {

class AppShell;

// The daemon as last seen: its files, and what its status service last answered.
struct VorndState {
    // Its executable in the system support folder and its unit in the systemd unit folder.
    bool installed = false;
    // The status service answered the last question put to it; false once its name has no
    // owner (the daemon isn't running).
    bool answers = false;
    // The status service's version text; empty while it doesn't answer.
    QString version;
    // The installed executable has the size of the install tree's.
    bool sameSize = true;
    bool wakeOnSchedule = false;

    bool operator==(const VorndState&) const = default;
};

// The application's control of its helper daemon: whether it is installed and the version this
// application expects, its state in one line, installing and removing it as root through the
// administrator's prompt, and its wake-before-scheduled-runs switch.
//
// Nothing here waits: the status service is asked without blocking (a second at most, one
// question at a time), and pkexec's exit comes on the event loop. A question the daemon leaves
// unanswered is no news, so the state is then kept as it was.
class VorndController : public QObject {
    Q_OBJECT
public:
    // The daemon version this application works with.
    static inline const QString kExpectedVorndVersion = QStringLiteral("6.5.6");
    // How long the daemon gets to answer one question.
    static constexpr int kStatusTimeoutMs = 1000;
    // After pkexec has ended well, the installed state is checked once at once and then once a
    // second, this many times more, before the change counts as failed.
    static constexpr int kChangeChecks = 10;
    static constexpr int kChangeCheckIntervalMs = 1000;

    // The shell puts the alerts and reloads its schedules; the store path is told to the
    // daemon after an install.
    VorndController(AppShell& shell, QString storePath, QObject* parent = nullptr);
    ~VorndController() override;

    // --- The state as last seen, refreshed by refresh() ---
    const VorndState& state() const { return state_; }
    // The files looked at afresh.
    static bool vorndIsInstalled();
    // The status service's version is the expected one and the installed executable is as big
    // as the install tree's.
    bool vorndIsRightVersion() const;
    // "Helper is not installed", "Helper is a different version" or "Helper is installed and up
    // to date".
    QString vorndStatus() const;
    // The status service's version, or "Unknown".
    QString vorndVersion() const;
    bool wakeOnSchedule() const { return state_.wakeOnSchedule; }

    // Looks at the files and asks the status service for its version and wake switch; the
    // state changes (stateChanged) when the answers come. A refresh asked for while a question
    // is outstanding joins it.
    void refresh();
    // Sets the daemon's wake switch, then refreshes.
    void setWakeOnSchedule(bool wake);

    // Runs the install tree's daemon as root with "--install" or "--remove", waits for the
    // daemon to reach the new state and puts the outcome to the user in an alert. A refused or
    // dismissed prompt, or a daemon that fails, is reported at once. Nothing is started while
    // a change is under way.
    void installVornd();
    void removeVornd();
    bool isChanging() const { return changing_; }

signals:
    void stateChanged();
    // An install or a removal began, and ended (its alert has been answered).
    void changeStarted();
    void changeFinished(bool succeeded);
    // The daemon was installed and answers: notices asking for it can go.
    void helperInstalled();

private:
    enum class Change { Install, Remove };
    void startChange(Change change);
    void changeRan(Change change, int checksLeft);
    void checkChange(Change change, int checksLeft);
    void finishChange(Change change, bool succeeded, const QString& reason = {});
    // Asks the status service, then calls `then`.
    void askStatus(std::function<void()> then);
    void statusAnswered(bool changed);
    void askMonitorPresent(std::function<void(bool)> then);

    AppShell& shell_;
    QString storePath_;
    VorndState state_;
    bool asking_ = false;
    std::vector<std::function<void()>> waiting_;
    bool changing_ = false;
};

} // namespace vorn::app
