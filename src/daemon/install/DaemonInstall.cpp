#include "daemon/install/DaemonInstall.h"

#include "core/util/AtomicFile.h"
#include "core/util/Log.h"
#include "core/util/Paths.h"
#include "core/util/RootOwnedPath.h"
#include "core/util/WholeFile.h"
#include "daemon/install/InstallSources.h"
#include "daemon/install/SystemControl.h"

#include <QDir>
#include <QFile>

#include <cerrno>
#include <sys/stat.h>
#include <unistd.h>

namespace vorn::daemon {

namespace {

constexpr mode_t kInstalledMode = 0755;
constexpr mode_t kConfigurationMode = 0644;

QString installedUnitPath() {
    return paths::systemdUnitFolder() + QLatin1Char('/') + QLatin1String(kDaemonUnitName);
}

QString installedBusPolicyPath() {
    return paths::systemBusPolicyFolder() + QLatin1Char('/') + QLatin1String(kBusPolicyName);
}

// A folder of the install, made when missing: root's, mode 755, never a link.
Status prepareInstallFolder(const QString& folder) {
    const QByteArray native = QFile::encodeName(folder);
    struct stat status {};
    if (::lstat(native.constData(), &status) != 0) {
        if (errno != ENOENT || !QDir().mkpath(folder))
            return Error::fromErrno(
                QStringLiteral("F2A81C57-3E9D-4B60-8D14-6C0B7E95A3F2"),
                QStringLiteral("Couldn't create directory at path %1").arg(folder));
    } else if (!S_ISDIR(status.st_mode)) {
        return Error::posix(ENOTDIR, QStringLiteral("7D3B95E0-1A6C-4F28-B94E-0A5C83D1F7E6"),
                            QStringLiteral("%1 isn't a folder").arg(folder));
    }
    if (::chown(native.constData(), 0, 0) != 0 || ::chmod(native.constData(), kInstalledMode) != 0)
        return Error::fromErrno(QStringLiteral("95E4C0A3-B7D1-4E6F-A028-3F1D6B8C9E57"),
                                QStringLiteral("Couldn't give %1 to root").arg(folder));
    return {};
}

void removeFile(const QString& path) {
    if (::unlink(QFile::encodeName(path).constData()) != 0 && errno != ENOENT)
        logMessage(QStringLiteral("Couldn't delete %1: %2").arg(path, qt_error_string(errno)));
}

bool installed(const Status& status, const char* done, const char* failed) {
    if (status.ok()) {
        logMessage(QLatin1String(done));
        return true;
    }
    logMessage(QLatin1String(failed));
    logMessage(status.error().toString());
    return false;
}

// The daemon and the engine it runs as root must lie where only root can change them: a
// copy that turns out to be in a place others can write is taken away again.
Status installProgram(const QString& source, const QString& target) {
    if (Status copied = copyFileAtomically(source, target, {kInstalledMode, true}); !copied.ok())
        return copied;
    if (Status safe = requireRootOwnedInstallPath(target); !safe.ok()) {
        removeFile(target);
        return safe;
    }
    return {};
}

Status installUnit(const InstallSources& sources) {
    if (Status folder = prepareInstallFolder(paths::systemdUnitFolder()); !folder.ok())
        return folder;
    // A template that can't be read whole is an error, never a unit written from part of it.
    Result<QByteArray> unitTemplate = readWholeFile(sources.unitTemplate);
    if (!unitTemplate.ok()) return unitTemplate.error();
    return writeFileAtomically(installedUnitPath(),
                               renderDaemonUnit(*unitTemplate, paths::installedDaemonExecutable()),
                               {kConfigurationMode, true});
}

Status installBusPolicy(const InstallSources& sources) {
    if (Status folder = prepareInstallFolder(paths::systemBusPolicyFolder()); !folder.ok())
        return folder;
    return copyFileAtomically(sources.busPolicy, installedBusPolicyPath(),
                              {kConfigurationMode, true});
}

} // namespace

int installVornd() {
    const std::optional<InstallSources> sources = locateInstallSources();
    if (!sources) return 1;
    removeVornd();

    const Status place = prepareInstallFolder(paths::systemSupportFolder());
    if (!installed(place.ok() ? installProgram(sources->daemon, paths::installedDaemonExecutable())
                              : place,
                   "Installed vornd executable", "Couldn't install vornd executable"))
        return 1;
    if (!installed(installProgram(sources->engine, paths::installedEngineExecutable()),
                   "Installed vornd engine", "Couldn't install vornd engine"))
        return 1;
    if (!installed(installUnit(*sources), "Installed vornd systemd unit",
                   "Couldn't install vornd systemd unit!"))
        return 1;
    if (!installed(installBusPolicy(*sources), "Installed vornd bus policy",
                   "Couldn't install vornd bus policy!"))
        return 1;
    reloadSystemBusPolicies();

    const QString unit = QLatin1String(kDaemonUnitName);
    if (!runSystemControl({QStringLiteral("daemon-reload")}).ok() ||
        !runSystemControl({QStringLiteral("enable"), QStringLiteral("--now"), unit}).ok()) {
        logMessage(QStringLiteral("Exception thrown when launching vornd through systemctl!"));
        return 1;
    }
    return 0;
}

int removeVornd() {
    // Through systemd only: stopping by process name could hit the process doing the removing
    // or another user's program of the same name.
    const QString unit = QLatin1String(kDaemonUnitName);
    // Failures are logged by the call; a removal goes on whatever systemd says.
    (void)runSystemControl({QStringLiteral("stop"), unit});
    (void)runSystemControl({QStringLiteral("disable"), unit});
    removeFile(installedUnitPath());
    (void)runSystemControl({QStringLiteral("daemon-reload")});
    removeFile(installedBusPolicyPath());
    reloadSystemBusPolicies();
    removeFile(paths::installedDaemonExecutable());
    removeFile(paths::installedEngineExecutable());
    return 0;
}

} // namespace vorn::daemon
