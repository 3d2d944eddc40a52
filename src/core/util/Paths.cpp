#include "core/util/Paths.h"

#include <QDir>
#include <QFileInfo>

namespace vorn::paths {

namespace {
QString underRoot(const QString& path) {
    const QString root = systemRoot();
    if (root.isEmpty()) return path;
    return QDir::cleanPath(root + QLatin1Char('/') + path);
}
} // namespace

QString systemRoot() { return qEnvironmentVariable("VORN_SYSTEM_ROOT"); }

QString userSupportFolder() {
    QString dataHome = qEnvironmentVariable("XDG_DATA_HOME");
    if (dataHome.isEmpty() || !QDir::isAbsolutePath(dataHome))
        dataHome = QDir::homePath() + QStringLiteral("/.local/share");
    return underRoot(dataHome + QStringLiteral("/Vorn"));
}

QString systemSupportFolder() { return underRoot(QStringLiteral("/var/lib/vorn")); }
QString systemdUnitFolder() { return underRoot(QStringLiteral("/etc/systemd/system")); }
QString runtimeFolder() { return underRoot(QStringLiteral("/run/vorn")); }

QString defaultStorePath() {
    return userSupportFolder() + QLatin1Char('/') + QLatin1String(kStoreFileName);
}

QString installPrefix() {
    if (const QString forced = qEnvironmentVariable("VORN_INSTALL_PREFIX"); !forced.isEmpty())
        return forced;
    const QString exeDir = QFileInfo(QStringLiteral("/proc/self/exe")).canonicalFilePath()
                               .section(QLatin1Char('/'), 0, -2);
    QDir dir(exeDir);
    if (exeDir.endsWith(QStringLiteral("/libexec/vorn"))) {
        dir.cdUp();
        dir.cdUp();
    } else {
        dir.cdUp(); // bin/ or, in the build tree, tests/
    }
    return dir.absolutePath();
}

QString engineExecutable() { return installPrefix() + QStringLiteral("/libexec/vorn/vorn-engine"); }
QString daemonExecutable() { return installPrefix() + QStringLiteral("/libexec/vorn/vornd"); }
QString applicationExecutable() { return installPrefix() + QStringLiteral("/bin/vorn-pro"); }
QString resourcesFolder() { return installPrefix() + QStringLiteral("/share/vorn"); }

} // namespace vorn::paths
