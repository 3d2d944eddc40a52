#include "core/util/Paths.h"

#include "core/util/Log.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <sys/stat.h>
#include <unistd.h>

namespace vorn::paths {

namespace {
// A path inside the root already (the test environment's XDG folders) is placed there once,
// not a second time.
QString underRoot(const QString& path) {
    const QString root = QDir::cleanPath(systemRoot());
    if (systemRoot().isEmpty()) return path;
    const QString clean = QDir::cleanPath(path);
    if (clean == root || clean.startsWith(root + QLatin1Char('/'))) return clean;
    return QDir::cleanPath(root + QLatin1Char('/') + path);
}
} // namespace

QString systemRoot() {
    return qEnvironmentVariable("VORN_SYSTEM_ROOT");
}

QString userSupportFolder() {
    QString dataHome = qEnvironmentVariable("XDG_DATA_HOME");
    if (dataHome.isEmpty() || !QDir::isAbsolutePath(dataHome))
        dataHome = QDir::homePath() + QStringLiteral("/.local/share");
    return underRoot(dataHome + QStringLiteral("/Vorn"));
}

QString systemSupportFolder() {
    return underRoot(QStringLiteral("/var/lib/vorn"));
}
QString systemdUnitFolder() {
    return underRoot(QStringLiteral("/etc/systemd/system"));
}
QString systemBusPolicyFolder() {
    return underRoot(QStringLiteral("/etc/dbus-1/system.d"));
}
QString runtimeFolder() {
    return underRoot(QStringLiteral("/run/vorn"));
}
QString volumeMountFolder() {
    return underRoot(QStringLiteral("/media/vorn"));
}

QString applicationSupportDir(FolderDomain domain) {
    const QString folder =
        domain == FolderDomain::Local ? systemSupportFolder() : userSupportFolder();
    if (QFileInfo(folder).isDir()) return folder;
    if (!QDir().mkpath(folder)) {
        logMessage(QStringLiteral("Couldn't create directory at path %1").arg(folder));
        return {};
    }
    if (domain == FolderDomain::Local) {
        const QByteArray native = QFile::encodeName(folder);
        if (geteuid() == 0 && chown(native.constData(), 0, 0) != 0)
            logMessage(QStringLiteral("Couldn't create directory at path %1").arg(folder));
        chmod(native.constData(), 0755);
    }
    return folder;
}

QString defaultStorePath() {
    return userSupportFolder() + QLatin1Char('/') + QLatin1String(kStoreFileName);
}

QString installPrefix() {
    if (const QString forced = qEnvironmentVariable("VORN_INSTALL_PREFIX"); !forced.isEmpty())
        return forced;
    const QString exeDir = QFileInfo(QStringLiteral("/proc/self/exe"))
                               .canonicalFilePath()
                               .section(QLatin1Char('/'), 0, -2);
    QDir dir(exeDir);
    if (exeDir.endsWith(QStringLiteral("/libexec/vorn"))) {
        dir.cdUp();
        dir.cdUp();
    } else {
        dir.cdUp(); // bin/ or, in the build tree, tests/
    }
    // A program laid out as built or installed finds the rest beside it. One started from
    // elsewhere (the engine the daemon runs from its own folder) has nothing there: the rest
    // is where the build said it would be installed.
    if (QFileInfo(dir.absolutePath() + QStringLiteral("/share/vorn")).isDir())
        return dir.absolutePath();
    return QStringLiteral(VORN_CONFIGURED_PREFIX);
}

QString engineExecutable() {
    return installPrefix() + QStringLiteral("/libexec/vorn/vorn-engine");
}
QString daemonExecutable() {
    return installPrefix() + QStringLiteral("/libexec/vorn/vornd");
}
QString applicationExecutable() {
    return installPrefix() + QStringLiteral("/bin/vorn-pro");
}
QString resourcesFolder() {
    return installPrefix() + QStringLiteral("/share/vorn");
}

QString installedDaemonExecutable() {
    return systemSupportFolder() + QStringLiteral("/vornd");
}
QString installedEngineExecutable() {
    return systemSupportFolder() + QStringLiteral("/vorn-engine");
}

} // namespace vorn::paths
