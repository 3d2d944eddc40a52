/*
 * Runs the outside tools for volume work and manages the folders that volumes are mounted on.
 * mountOnNewFolder ties the parts together: it makes a folder, runs "mount" through runVolumeTool,
 * checks that something is really mounted there, and removes the folder again on failure. A caller
 * that gets a path back therefore has a mounted volume, and one that gets an error has no new path
 * to clean up after.
 */
#include "core/volumes/VolumeTools.h"

#include "core/util/Paths.h"
#include "core/volumes/MountedVolumes.h"
#include "core/volumes/VolumeErrors.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <sys/stat.h>
#include <unistd.h>

namespace vorn::volumes {

namespace {
// Makes one path component out of any text: "a/b" becomes "a_b" and ".data" becomes "_data", so
// the folder is not hidden. Empty, "." and ".." become "Untitled"; that test comes before the dot
// is replaced, or ".." would end up as "_.".
QString folderNameFor(const QString& preferredName) {
    QString name;
    for (const QChar c : preferredName.trimmed())
        name.append(c == u'/' || c.category() == QChar::Other_Control ? u'_' : c);
    if (name.isEmpty() || name == QLatin1String(".") || name == QLatin1String(".."))
        name = QStringLiteral("Untitled");
    if (name.startsWith(u'.')) name.replace(0, 1, u'_');
    return name.left(200);
}
} // namespace

// The effective user counts, since the kernel goes by it when a process asks for root's rights.
MountAuthority currentMountAuthority() {
    return geteuid() == 0 ? MountAuthority::Root : MountAuthority::Session;
}

Result<ToolResult> runVolumeTool(const QString& tool, const QStringList& arguments,
                                 const QString& errorLoc, const ToolOptions& options) {
    auto result = ToolRunner::run(tool, arguments, options);
    // An error from ToolRunner itself is passed on as it is, without errorLoc; only a tool that
    // ran and failed gets the error built below.
    if (!result) return result.error();
    if (result->succeeded()) return result;
    const QString message = QString::fromLocal8Bit(result->standardError).trimmed();
    // "losetup --detach" reads better in a log than "losetup"; options alone say nothing.
    const QString verb = arguments.isEmpty() || arguments.first().startsWith(u'-')
                             ? QString()
                             : u' ' + arguments.first();
    // All four texts go into one arg() call, so a "%1" in the tool's output is not taken for a
    // placeholder. A failed "gio mount" reads "gio mount failed (status 2): ...", while "mount -t
    // cifs" reads "mount failed (...)".
    return Error::vorn(kVolumeToolFailed, errorLoc,
                       QStringLiteral("%1%2 failed (%3): %4")
                           .arg(tool, verb,
                                result->crashed ? QStringLiteral("killed")
                                                : QStringLiteral("status %1").arg(result->exitCode),
                                message))
        .with(QStringLiteral("tool"), tool)
        .with(QStringLiteral("exitStatus"), result->exitCode)
        .with(QStringLiteral("standardError"), message);
}

Result<QString> makeMountPointFolder(const QString& preferredName) {
    const QString folder = paths::volumeMountFolder();
    if (!QDir().mkpath(folder))
        return Error::posix(errno, QStringLiteral("1492A763-41C8-4F97-8045-9A6A1013ADB5"),
                            QStringLiteral("Couldn't create %1").arg(folder));
    // The kernel lists mount points with every link resolved; so do we.
    const QString parent = QFileInfo(folder).canonicalFilePath();
    const QString base = folderNameFor(preferredName);
    // Tries "Backup", then "Backup 1" up to "Backup 999". mkdir both tests and claims the name in
    // one step, so two processes can't get the same folder. Only a taken name leads to the next
    // try; any other error would come back for each name and ends the loop.
    for (int counter = 0; counter < 1000; ++counter) {
        const QString path =
            parent + u'/' + (counter == 0 ? base : QStringLiteral("%1 %2").arg(base).arg(counter));
        if (mkdir(QFile::encodeName(path).constData(), 0755) == 0) return path;
        if (errno != EEXIST)
            return Error::posix(errno, QStringLiteral("CCD7EED1-E792-43D9-8CBB-D541B20725ED"),
                                QStringLiteral("Couldn't create %1").arg(path));
    }
    return Error::vorn(kNoMountPointFolder, QStringLiteral("6326E7F1-F510-4A67-B15D-14BF9383796E"),
                       QStringLiteral("No free mount point for %1").arg(base));
}

// The arguments must leave out the mount point, because the new folder is added as the last one.
Result<QString> mountOnNewFolder(const QString& preferredName, const QStringList& arguments,
                                 const QString& errorLoc, const ToolOptions& options) {
    auto folder = makeMountPointFolder(preferredName);
    if (!folder) return folder.error();
    auto mounted = runVolumeTool(QStringLiteral("mount"), QStringList(arguments) << *folder,
                                 errorLoc, options);
    // An exit status of 0 is not enough: without this check the caller could write into an
    // ordinary folder on the local disk.
    if (mounted && !isMountPoint(*folder))
        mounted = Error::vorn(
            kNotAMountPoint, QStringLiteral("3C1593B8-C689-45F4-AF7D-A402551F3301"),
            QStringLiteral("mount reported success but nothing is mounted on %1").arg(*folder));
    if (!mounted) {
        removeMountPointFolder(*folder);
        return mounted.error();
    }
    return *folder;
}

// Only direct children of the mount folder qualify: "/media/Backup" does under "/media",
// "/media/Backup/sub" does not. No result is reported, so a folder that stays behind goes
// unnoticed by the caller.
void removeMountPointFolder(const QString& path) {
    const QString parent = QFileInfo(paths::volumeMountFolder()).canonicalFilePath();
    // Without cleanPath a trailing slash would make absolutePath() answer the folder itself
    // instead of its parent.
    const QFileInfo folder(QDir::cleanPath(path));
    // canonicalFilePath() is empty for a missing folder, and two empty texts would be equal; hence
    // the separate test for an empty parent.
    if (parent.isEmpty() || QFileInfo(folder.absolutePath()).canonicalFilePath() != parent) return;
    // rmdir refuses a folder that is not empty or still has a volume mounted on it.
    rmdir(QFile::encodeName(path).constData());
}

} // namespace vorn::volumes
