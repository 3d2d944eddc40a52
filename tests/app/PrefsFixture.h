#pragma once

#include "AppTestSupport.h"

#include "app/prefs/PrefsController.h"

#include <QList>
#include <QStringList>

#include <sys/types.h>

namespace vorn::test {

// The application launched over a store of its own, with pkexec, systemctl and rtcwake replaced
// by scripts in a folder of stand-ins that its children find too (VORN_TOOL_DIR). The pkexec
// stand-in records each call and runs the program it was given, as the test (root) is; the
// systemctl stand-in records its calls and starts the installed daemon when its unit is enabled
// and stops it when the unit is stopped, as systemd would.
class PrefsFixture : public AppFixture {
protected:
    void SetUp() override;
    void TearDown() override;
    // What the application is launched with.
    virtual app::ApplicationParts applicationParts() { return {}; }

    // A pkexec that runs `beforeRunning` (shell), then the program; or, given a status, refuses
    // with it instead (126: the prompt dismissed, 127: not authorized).
    void standInPkexec(const QByteArray& beforeRunning = {}, int refuseWith = 0);
    // systemd starts the daemon that much later than it is asked to.
    void delayDaemonStart(int seconds);
    QList<QStringList> pkexecCalls() const;
    QList<QStringList> systemctlCalls() const;
    // The daemon the systemctl stand-in started and that still runs; 0 when none.
    pid_t daemonPid() const;

    app::PrefsController& prefs() { return delegate->prefs(); }
    // A widget of a pane by its name; fails the test when there is none.
    template <typename W> W& paneChild(app::PrefsController::Pane pane, const char* name) {
        W* found = prefs().paneWidget(pane)->findChild<W*>(QLatin1String(name));
        if (!found) ADD_FAILURE() << "no " << name << " in the pane";
        return *found;
    }
    // Writes the window as it is now to screenshots/<name> in the build tree.
    void saveScreenshot(const QString& name);

    TempDir toolDir;
};

} // namespace vorn::test
