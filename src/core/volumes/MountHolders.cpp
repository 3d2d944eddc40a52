/*
 * Finds a process that keeps a volume busy by following the links under /proc for each running
 * process and comparing their targets with the mount path. The search stops at the first match.
 */
#include "core/volumes/MountHolders.h"

#include "core/util/ProcessList.h"

#include <QDir>
#include <QFileInfo>

namespace vorn::volumes {

namespace {
bool liesOn(const QString& target, const QString& mountPath) {
    // The added slash keeps /mnt/ab from counting as part of /mnt/a. Links that can't be read have
    // an empty target and match nothing.
    return !target.isEmpty() && (target == mountPath || target.startsWith(mountPath + u'/'));
}

bool processUses(pid_t pid, const QString& mountPath) {
    const QString base = QStringLiteral("/proc/%1/").arg(pid);
    for (const char* link : {"cwd", "exe"})
        if (liesOn(QFileInfo(base + QLatin1String(link)).symLinkTarget(), mountPath)) return true;
    // A chroot below "/" on the volume counts too; everyone's root is "/" otherwise.
    if (mountPath != QLatin1String("/") &&
        liesOn(QFileInfo(base + QStringLiteral("root")).symLinkTarget(), mountPath))
        return true;
    const QDir fds(base + QStringLiteral("fd"));
    // QDir::System is needed to list links whose target is no existing path, such as an open file
    // that has been deleted but still holds the volume.
    for (const QString& fd : fds.entryList(QDir::AllEntries | QDir::System | QDir::NoDotAndDotDot))
        if (liesOn(QFileInfo(fds.filePath(fd)).symLinkTarget(), mountPath)) return true;
    return false;
}
} // namespace

QString processUsingVolume(const QString& mountPath) {
    // The links in /proc hold resolved paths, so the mount path must be resolved before comparing.
    const QString top = QFileInfo(mountPath).canonicalFilePath();
    if (top.isEmpty()) return {};
    auto processes = processList();
    if (!processes) return {};
    for (const ProcessInfo& process : *processes)
        if (processUses(process.pid, top)) return process.command;
    return {};
}

} // namespace vorn::volumes
