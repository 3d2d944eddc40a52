#pragma once

#include "core/util/ToolRunner.h"
#include "support/TempDir.h"

#include <QProcess>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <gtest/gtest.h>

#include <optional>

namespace vorn::test {

// The real vornd with its system paths in a temporary folder, systemctl replaced by a script
// that records its calls, and an install tree of its own whose files a test can change.
class DaemonProgramFixture : public ::testing::Test {
protected:
    DaemonProgramFixture();

    QProcessEnvironment environment() const;
    ToolResult runVornd(const QStringList& arguments, std::optional<ToolUser> user = {}) const;

    // Places under the temporary system root.
    QString supportFolder() const;
    QString monitorDataFolder() const;
    QString unitPath() const;
    QString busPolicyPath() const;

    // One source of the install tree by its name: "vornd", "vorn-engine",
    // "org.vorn.vornd.service.in", "org.vorn.conf".
    QString sourcePath(const QString& name) const;
    // The arguments of each systemctl call so far.
    QList<QStringList> systemctlCalls() const;

    // Adds to the script store at `storePath` (made when missing) a script named `name` whose
    // one schedule rule was due two minutes ago; answers the script's uuid.
    static QString addDueScript(const QString& storePath, const QString& name);

    // Calls a method of the daemon's monitor service on the tests' system bus and waits for
    // the answer (or 10 seconds).
    static void callMonitorService(const QString& method, const QVariantList& arguments);

    // Runs the real daemon with no argument until it serves both of its names on the tests'
    // private system bus (fails the test otherwise); stops it (when it runs).
    void startDaemon();
    void stopDaemon();
    // Waits until the daemon has logged `text` (true), or gives up after 20 seconds.
    bool waitForDaemonLog(const QString& text);
    // Everything the daemon has logged so far.
    QString daemonLog();

    QProcess daemon;
    QByteArray daemonLog_;

    TempDir root;
    TempDir tools;
    TempDir prefix;
};

} // namespace vorn::test
