#include "DaemonProgramFixture.h"

#include "support/Programs.h"
#include "support/VolumeFixtures.h"

#include "core/ipc/BusNames.h"
#include "core/model/ScriptsModel.h"
#include "core/store/ManagedObject.h"
#include "core/store/ObjectContext.h"
#include "core/store/ObjectStore.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDateTime>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QThread>

namespace vorn::test {

namespace {
// A file of the build tree's share/vorn, which has the install tree's layout.
QByteArray builtResource(const QString& name) {
    // Found from the folder of the built program. A file that can't be read gives empty contents
    // rather than a failure.
    QDir build = QFileInfo(builtProgram(QStringLiteral("vornd"))).dir();
    build.cd(QStringLiteral("../../share/vorn"));
    QFile file(build.filePath(name));
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}
} // namespace

DaemonProgramFixture::DaemonProgramFixture() {
    const QString calls = tools.filePath(QStringLiteral("systemctl.calls"));
    // printf repeats its format for each argument, so a call becomes one argument per line closed
    // by --end--: "enable --now unit" is written as four lines. It appends, which keeps the calls
    // in order, and exits with 0 so that vornd takes each call as successful.
    const QString systemctl = tools.writeFile(QStringLiteral("systemctl"),
                                              "#!/bin/sh\nprintf '%s\\n' \"$@\" --end-- >> '" +
                                                  calls.toUtf8() + "'\nexit 0\n");
    // The script can be run as a program only with its execute bit set.
    QFile::setPermissions(systemctl, QFile::permissions(systemctl) | QFile::ExeOwner);
    // A running daemon never sets the machine's RTC alarm.
    const QString rtcwake = tools.writeFile(QStringLiteral("rtcwake"), "#!/bin/sh\nexit 0\n");
    QFile::setPermissions(rtcwake, QFile::permissions(rtcwake) | QFile::ExeOwner);
    // Small stand-ins for the programs: an install copies whatever the tree holds.
    prefix.writeFile(QStringLiteral("libexec/vorn/vornd"), "daemon 1\n");
    prefix.writeFile(QStringLiteral("libexec/vorn/vorn-engine"), "engine 1\n");
    // Unlike the programs, the unit template and bus policy are the real ones, because tests read
    // the installed unit's text.
    for (const char* name : {"org.vorn.vornd.service.in", "org.vorn.conf"})
        prefix.writeFile(QStringLiteral("share/vorn/") + QLatin1String(name),
                         builtResource(QLatin1String(name)));
}

QProcessEnvironment DaemonProgramFixture::environment() const {
    // Starts from the test's own environment, so the child keeps everything else, such as the bus
    // address, if one is set.
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("VORN_SYSTEM_ROOT"), root.path());
    environment.insert(QStringLiteral("VORN_TOOL_DIR"), tools.path());
    environment.insert(QStringLiteral("VORN_INSTALL_PREFIX"), prefix.path());
    return environment;
}

ToolResult DaemonProgramFixture::runVornd(const QStringList& arguments,
                                          std::optional<ToolUser> user) const {
    ToolOptions options;
    options.environment = environment();
    options.user = std::move(user);
    return runBuiltProgram(QStringLiteral("vornd"), arguments, options);
}

QString DaemonProgramFixture::supportFolder() const {
    return root.filePath(QStringLiteral("var/lib/vorn"));
}
QString DaemonProgramFixture::monitorDataFolder() const {
    return supportFolder() + QStringLiteral("/Stillpass Data");
}
QString DaemonProgramFixture::unitPath() const {
    return root.filePath(QStringLiteral("etc/systemd/system/org.vorn.vornd.service"));
}
QString DaemonProgramFixture::busPolicyPath() const {
    return root.filePath(QStringLiteral("etc/dbus-1/system.d/org.vorn.conf"));
}

QString DaemonProgramFixture::sourcePath(const QString& name) const {
    // The same layout as the constructor writes: the two programs lie under libexec/vorn, anything
    // else under share/vorn. Tests can so name a source by its file name alone.
    const bool program = name == QLatin1String("vornd") || name == QLatin1String("vorn-engine");
    return prefix.filePath(
        (program ? QStringLiteral("libexec/vorn/") : QStringLiteral("share/vorn/")) + name);
}

QList<QStringList> DaemonProgramFixture::systemctlCalls() const {
    return ToolStandIns().recordedCalls(tools, QStringLiteral("systemctl"));
}

QString DaemonProgramFixture::addDueScript(const QString& storePath, const QString& name) {
    auto opened = store::ObjectStore::open(storePath, model::scriptsModelWithClasses(),
                                           store::OpenMode::ReadWriteCreate);
    // The function returns a value, so it can't use ASSERT; a failure is recorded and an empty
    // string returned.
    EXPECT_TRUE(opened.ok());
    if (!opened.ok()) return {};
    auto context = store::ObjectContext::create(*opened);
    EXPECT_TRUE(context.ok());
    if (!context.ok()) return {};
    store::ManagedObject* script = (*context)->insert(QStringLiteral("RunScript"));
    store::ManagedObject* settings = (*context)->insert(QStringLiteral("Settings"));
    store::ManagedObject* rule = (*context)->insert(QStringLiteral("DateSchedule"));
    script->setValue(u"name", name);
    script->setToOne(u"settings", settings);
    settings->setValue(u"schedulingEnabled", true);
    const QDateTime now = QDateTime::currentDateTime();
    // The schedule was last changed an hour ago and its date was two minutes ago. The date is thus
    // both past and later than the change, so it counts as missed since then and not as already
    // over when it was set.
    settings->setValue(u"lastScheduleModification", now.addSecs(-3600));
    rule->setValue(u"date", now.addSecs(-120));
    settings->addToMany(u"scheduleRules", rule);
    EXPECT_TRUE((*context)->save().ok());
    return script->value(u"uuid").toString();
}

void DaemonProgramFixture::callMonitorService(const QString& method, const QVariantList& arguments) {
    QDBusMessage call = QDBusMessage::createMethodCall(
        ipc::kVorndMonitorService, ipc::kVorndMonitorPath, ipc::kVorndMonitorInterface, method);
    call.setArguments(arguments);
    // Waits up to ten seconds for the reply and drops it, so an error or a timeout isn't seen
    // here; a test has to check the effect of the call.
    QDBusConnection::systemBus().call(call, QDBus::Block, 10'000);
}

// A failed ASSERT leaves only this function, so a caller that can't go on without the daemon has
// to check for a fatal failure itself.
void DaemonProgramFixture::startDaemon() {
    daemon.setProcessEnvironment(environment());
    daemon.start(builtProgram(QStringLiteral("vornd")), {});
    ASSERT_TRUE(daemon.waitForStarted());
    // One limit of 20 seconds for both names together, not for each.
    const QDeadlineTimer deadline(20'000);
    QDBusConnectionInterface* bus = QDBusConnection::systemBus().interface();
    for (const QString& name : {ipc::kVorndMonitorService, ipc::kVorndStatusService}) {
        while (!bus->isServiceRegistered(name).value()) {
            ASSERT_FALSE(deadline.hasExpired()) << "vornd never took " << name.toStdString();
            // A daemon that has ended will never take its name, so the wait stops early and shows
            // what it wrote.
            ASSERT_EQ(daemon.state(), QProcess::Running)
                << daemon.readAllStandardError().toStdString();
            QThread::msleep(50);
        }
    }
}

void DaemonProgramFixture::stopDaemon() {
    if (daemon.state() == QProcess::NotRunning) return;
    // Asks the daemon to end, with SIGTERM, and gives it up to ten seconds to do so.
    daemon.terminate();
    daemon.waitForFinished(10'000);
}

bool DaemonProgramFixture::waitForDaemonLog(const QString& text) {
    const QDeadlineTimer deadline(20'000);
    // Searches everything logged since the start, so a text that came before this call matches at
    // once. To wait for a second occurrence, a test needs a text that differs.
    while (!daemonLog().contains(text)) {
        if (deadline.hasExpired() || daemon.state() != QProcess::Running) return false;
        // Short waits let QProcess take in new output without an event loop, and bring the
        // deadline and the daemon's state back under check.
        daemon.waitForReadyRead(100);
    }
    return true;
}

QString DaemonProgramFixture::daemonLog() {
    // Reading empties the process's buffer, so the text is gathered here. Whatever reads standard
    // error directly, as the failure message in startDaemon() does, takes it away from this log.
    daemonLog_ += daemon.readAllStandardError();
    return QString::fromLocal8Bit(daemonLog_);
}

} // namespace vorn::test
