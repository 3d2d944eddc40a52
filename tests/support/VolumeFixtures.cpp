/*
 * Builds small disk images, mounts them through loop devices or FUSE drivers, swaps outside tools
 * for recording scripts, and undoes it all in destructors. Set-up goes through runSetupTool, which
 * marks the running test as failed but lets it continue, while clean-up goes through runQuietly,
 * which ignores failures. Clean-up asks sysfs and the mount table what is attached or mounted now
 * instead of remembering what was done, so it also catches devices that mount or the tested code
 * attached. A TempDir passed in must outlive the guards made from it, or its removal would walk
 * into a volume still mounted.
 */
#include "support/VolumeFixtures.h"

#include "core/util/ToolRunner.h"
#include "support/LoopDetach.h"
#include "support/ProcessSignal.h"
#include "support/StoppedProcess.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRandomGenerator>
#include <QStandardPaths>
#include <QUuid>

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

namespace vorn::test {

namespace {
// Falls back to the path as given when nothing exists there, since Qt answers an empty string for
// that.
QString canonical(const QString& path) {
    const QString c = QFileInfo(path).canonicalFilePath();
    return c.isEmpty() ? path : c;
}

// A missing or unreadable entry gives an empty string, which callers take as "not that kind of
// device". The trailing newline sysfs adds is trimmed, or the exact comparisons made with the
// result would fail.
QString readSys(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) return {};
    return QString::fromUtf8(file.readAll()).trimmed();
}

// Quietly runs a tool during clean-up, where a failure must not stop the rest of it. Stand-ins
// a test set up are bypassed: clean-up always uses the real tools.
void runQuietly(const QString& tool, const QStringList& arguments) {
    QProcess process;
    process.setProgram(tool);
    process.setArguments(arguments);
    process.setStandardOutputFile(QProcess::nullDevice());
    process.setStandardErrorFile(QProcess::nullDevice());
    process.start();
    // Waits at most a minute; a tool still running then is killed when the QProcess is destroyed.
    process.waitForFinished(60000);
}

// Matches by device number, not name: a device whose "dev" entry reads "7:3" owns the mountinfo
// lines whose third field is "7:3", and the fifth field is the mount point. Later mounts come
// first in the result, so a mount made on top of another is taken away before it.
QStringList mountPointsOfDevice(const QString& device) {
    const QString number = readSys(QStringLiteral("/sys/class/block/%1/dev").arg(device));
    QStringList points;
    QFile table(QStringLiteral("/proc/self/mountinfo"));
    if (number.isEmpty() || !table.open(QIODevice::ReadOnly)) return points;
    for (const QByteArray& line : table.readAll().split('\n')) {
        const QList<QByteArray> fields = line.split(' ');
        if (fields.size() > 4 && QString::fromUtf8(fields[2]) == number)
            points.prepend(
                QString::fromUtf8(fields[4]).replace(QStringLiteral("\\040"), QStringLiteral(" ")));
    }
    return points;
}

// Frees a loop device from the top down, since a device in use below another can't be released.
// With a partition loop3p1 that carries the mapping dm-0, the stack starts as loop3p1, loop3 and
// becomes dm-0, loop3p1, loop3. Each level is unmounted, then closed if it is a device-mapper
// device, and the loop device itself is detached last.
void takeDown(const QString& device, const QString& imagePath) {
    const QString base = QStringLiteral("/sys/class/block/") + device;
    QStringList stack;
    for (const QString& child : QDir(base).entryList(QDir::Dirs | QDir::NoDotAndDotDot))
        if (QFileInfo::exists(base + u'/' + child + QStringLiteral("/partition")))
            stack.append(child);
    stack.append(device);
    // Iterates over a copy, because the loop body prepends to the stack.
    for (const QString& level : QStringList(stack)) {
        const QStringList holders =
            QDir(QStringLiteral("/sys/class/block/%1/holders").arg(level))
                .entryList(QDir::Dirs | QDir::NoDotAndDotDot | QDir::System);
        for (const QString& holder : holders)
            stack.prepend(holder);
    }
    for (const QString& level : stack) {
        for (const QString& point : mountPointsOfDevice(level)) {
            runQuietly(QStringLiteral("umount"), {QStringLiteral("-l"), point});
            // Removes the folder only if it is empty, so a mount point with files of its own
            // stays.
            QDir().rmdir(point);
        }
        const QString mapped = readSys(QStringLiteral("/sys/class/block/%1/dm/name").arg(level));
        if (!mapped.isEmpty())
            runQuietly(QStringLiteral("cryptsetup"), {QStringLiteral("close"), mapped});
    }
    detachIfBackedBy(device, imagePath);
}
} // namespace

// A tool that can't be run yields empty output; one that runs and exits with an error still yields
// what it printed. Both add a non-fatal failure, so callers go on with the result and must cope
// with an empty one.
QByteArray runSetupTool(const QString& tool, const QStringList& arguments,
                        const QByteArray& standardInput) {
    ToolOptions options;
    options.standardInput = standardInput;
    auto result = ToolRunner::run(tool, arguments, options);
    if (!result) {
        ADD_FAILURE() << tool.toStdString() << ": " << result.error().toString().toStdString();
        return {};
    }
    if (!result->succeeded())
        ADD_FAILURE() << tool.toStdString() << " " << arguments.join(u' ').toStdString()
                      << " failed: " << result->standardError.toStdString();
    return result->standardOutput;
}

namespace {
// Resizing gives the file its 16 MiB without writing data. The path goes last on the mkfs command
// line, after the caller's options, and is returned even on failure, when the test is already
// marked as failed.
QString makeImage(const TempDir& dir, const QString& name, const QString& mkfs,
                  QStringList arguments) {
    const QString path = dir.filePath(name);
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || !file.resize(16 * 1024 * 1024)) {
        ADD_FAILURE() << "cannot make " << path.toStdString();
        return path;
    }
    file.close();
    runSetupTool(mkfs, arguments << path);
    return path;
}
} // namespace

QString makeExt4Image(const TempDir& dir, const QString& name, const QString& uuid,
                      const QString& label) {
    // -F makes mkfs.ext4 accept a regular file where it expects a block device.
    QStringList arguments = {QStringLiteral("-q"), QStringLiteral("-F"), QStringLiteral("-U"),
                             uuid};
    if (!label.isEmpty()) arguments << QStringLiteral("-L") << label;
    return makeImage(dir, name, QStringLiteral("mkfs.ext4"), arguments);
}

QString makeVfatImage(const TempDir& dir, const QString& name, const QString& serial,
                      const QString& label) {
    QStringList arguments = {QStringLiteral("-i"), serial};
    if (!label.isEmpty()) arguments << QStringLiteral("-n") << label;
    return makeImage(dir, name, QStringLiteral("mkfs.vfat"), arguments);
}

QString makeLuksImage(const TempDir& dir, const QString& name, const QByteArray& password) {
    // Larger than the other images because a LUKS2 header takes 16 MiB by default, which leaves
    // about 4 MiB for data.
    const QString path = dir.writeFile(name, QByteArray(20 * 1024 * 1024, '\0'));
    // The password arrives on standard input as a key file, so each byte counts, a trailing
    // newline included.
    runSetupTool(QStringLiteral("cryptsetup"),
                 {QStringLiteral("luksFormat"), QStringLiteral("--type"), QStringLiteral("luks2"),
                  QStringLiteral("-q"), QStringLiteral("--pbkdf"), QStringLiteral("pbkdf2"),
                  QStringLiteral("--pbkdf-force-iterations"), QStringLiteral("1000"),
                  QStringLiteral("--key-file=-"), path},
                 password);
    return path;
}

// The kernel reports a loop device's backing file by its resolved path, so the image should exist
// before the guard is made: a path through a symbolic link would otherwise never match in
// loopDevices.
ImageGuard::ImageGuard(QString imagePath) : imagePath_(canonical(imagePath)) {}

ImageGuard::~ImageGuard() {
    for (const QString& device : loopDevices())
        takeDown(device, imagePath_);
}

QString ImageGuard::attach() const {
    const QByteArray out =
        runSetupTool(QStringLiteral("losetup"),
                     {QStringLiteral("--find"), QStringLiteral("--show"), imagePath_});
    // losetup prints "/dev/loop3"; the part after the last slash is "loop3". If it printed
    // nothing, the answer is empty.
    return QString::fromLocal8Bit(out).trimmed().section(u'/', -1);
}

QStringList ImageGuard::loopDevices() const {
    QStringList devices;
    for (const QString& name :
         QDir(QStringLiteral("/sys/class/block"))
             .entryList({QStringLiteral("loop*")}, QDir::AllEntries | QDir::System))
        if (readSys(QStringLiteral("/sys/class/block/%1/loop/backing_file").arg(name)) ==
            imagePath_)
            devices.append(name);
    return devices;
}

ToolStandIns::~ToolStandIns() {
    ToolRunner::clearProgramPaths();
}

// Each call appends its arguments one per line and then "--end--", so a call with "-a b" adds
// three lines and a call without arguments adds just the marker. Input is appended too, but the
// environment file is overwritten. The body runs last, so its exit status is the script's, and it
// finds standard input already read to the end.
void ToolStandIns::record(const TempDir& dir, const QString& tool, const QByteArray& body) {
    const QByteArray base = dir.filePath(tool).toLocal8Bit();
    const QByteArray script = "#!/bin/sh\n"
                              "printf '%s\\n' \"$@\" --end-- >> '" +
                              base +
                              ".calls'\n"
                              "cat >> '" +
                              base +
                              ".stdin'\n"
                              "env > '" +
                              base + ".env'\n" + body;
    const QString path = dir.writeFile(tool + QStringLiteral(".sh"), script);
    QFile::setPermissions(path, QFile::permissions(path) | QFile::ExeOwner);
    ToolRunner::setProgramPath(tool, path);
}

QList<QStringList> ToolStandIns::recordedCalls(const TempDir& dir, const QString& tool) const {
    QFile file(dir.filePath(tool + QStringLiteral(".calls")));
    QList<QStringList> calls;
    if (!file.open(QIODevice::ReadOnly)) return calls;
    QStringList current;
    // Empty lines are skipped, so an empty argument doesn't show up in the recorded call.
    for (const QString& line : QString::fromUtf8(file.readAll()).split(u'\n', Qt::SkipEmptyParts)) {
        if (line == QLatin1String("--end--")) {
            calls.append(current);
            current.clear();
        } else {
            current.append(line);
        }
    }
    return calls;
}

QByteArray ToolStandIns::recordedInput(const TempDir& dir, const QString& tool) const {
    QFile file(dir.filePath(tool + QStringLiteral(".stdin")));
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

QByteArray ToolStandIns::recordedEnvironment(const TempDir& dir, const QString& tool) const {
    QFile file(dir.filePath(tool + QStringLiteral(".env")));
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

MountPointGuard::~MountPointGuard() {
    if (path_.isEmpty()) return;
    const QString canonicalPath = canonical(path_);
    QFile table(QStringLiteral("/proc/self/mountinfo"));
    // The spaces around the path make it match a whole field: "/a/b" is not found in a line for
    // "/a/bc".
    if (table.open(QIODevice::ReadOnly) &&
        table.readAll().contains(" " + canonicalPath.toUtf8() + " "))
        runQuietly(QStringLiteral("umount"), {QStringLiteral("-l"), canonicalPath});
    QDir().rmdir(canonicalPath);
}

// The members' order matters: the image and folder must exist before mount runs, and destruction
// goes in reverse, so the folder is unmounted before the image's loop device is detached. The loop
// device that mount attaches by itself is found by image_ through its backing file.
MountedExt4::MountedExt4(const TempDir& dir, const QString& name)
    : image_(makeExt4Image(dir, name + QStringLiteral(".img"), freshFileSystemUuid())),
      mountPoint_(QFileInfo(dir.makeFolder(name)).canonicalFilePath()), mount_(mountPoint_) {
    runSetupTool(QStringLiteral("mount"),
                 {QStringLiteral("-o"), QStringLiteral("loop"), image_.imagePath(), mountPoint_});
}

Tmpfs::Tmpfs(const QString& path) : path_(QFile::encodeName(path)) {
    mounted_ = ::mount("tmpfs", path_.constData(), "tmpfs", 0, "size=1m") == 0;
}

Tmpfs::~Tmpfs() {
    // Skipped when the mount failed, so that something else mounted on the path is left alone.
    if (mounted_) ::umount2(path_.constData(), MNT_DETACH);
}

QString freshFileSystemUuid() {
    return QUuid::createUuid().toString(QUuid::WithoutBraces);
}

std::optional<QString> mountFuseView(const QString& source, const QString& mountPoint) {
    const QString bindfs = QStandardPaths::findExecutable(QStringLiteral("bindfs"));
    if (bindfs.isEmpty()) return QStringLiteral("no FUSE file system to mount (bindfs)");
    QProcess mount;
    mount.start(bindfs, {source, mountPoint});
    // bindfs puts itself in the background once mounted, so the end of the started process means
    // the view is ready, not that its server is gone.
    if (!mount.waitForFinished(30000) || mount.exitCode() != 0)
        return QStringLiteral("FUSE mounts are refused here: ") +
               QString::fromLocal8Bit(mount.readAllStandardError());
    return std::nullopt;
}

FuseFatVolume::FuseFatVolume(const TempDir& dir, Kind kind) {
    const bool fat = kind == Kind::Fat;
    const QString driver = QStandardPaths::findExecutable(
        fat ? QStringLiteral("fusefat") : QStringLiteral("mount.exfat-fuse"),
        {QStringLiteral("/usr/bin"), QStringLiteral("/usr/sbin"), QStringLiteral("/sbin")});
    const QString mkfs = fat ? QStringLiteral("mkfs.vfat") : QStringLiteral("mkfs.exfat");
    if (driver.isEmpty() || QStandardPaths::findExecutable(mkfs, {QStringLiteral("/usr/sbin"),
                                                                  QStringLiteral("/sbin")})
                                .isEmpty()) {
        unavailable_ = QStringLiteral("no FUSE driver for %1 (scripts/deps installs it)")
                           .arg(fat ? QStringLiteral("FAT") : QStringLiteral("exFAT"));
        // Leaves mountPoint_ empty, which tells the destructor there is nothing to unmount.
        return;
    }
    const QString name = fat ? QStringLiteral("fat") : QStringLiteral("exfat");
    const QString image = makeImage(dir, name + QStringLiteral(".img"), mkfs, {});
    mountPoint_ = dir.makeFolder(name);
    QString source = image;
    if (!fat) {
        // This driver mounts block devices only.
        image_ = std::make_unique<ImageGuard>(image);
        source = QStringLiteral("/dev/") + image_->attach();
    }
    QProcess mount;
    mount.start(driver, fat ? QStringList{QStringLiteral("-o"), QStringLiteral("rw+"), source,
                                          mountPoint_}
                            : QStringList{source, mountPoint_});
    if (!mount.waitForFinished(30000) || mount.exitStatus() != QProcess::NormalExit ||
        mount.exitCode() != 0)
        unavailable_ = QStringLiteral("FUSE mounts are refused here: ") +
                       QString::fromLocal8Bit(mount.readAllStandardError());
}

FuseFatVolume::~FuseFatVolume() {
    if (!mountPoint_.isEmpty()) {
        // The guard's own scope ends here, so the unmount happens before the loop device under it
        // is released.
        const MountPointGuard unmount(mountPoint_);
    }
    image_.reset();
}

// Compares the path with whole command-line arguments, so it must be spelled just as it was given
// to mountFuseView.
pid_t fuseServerOf(const QString& mountPoint) {
    for (const QString& entry : QDir(QStringLiteral("/proc")).entryList(QDir::Dirs)) {
        bool isPid = false;
        const pid_t pid = entry.toInt(&isPid);
        if (!isPid) continue;
        QFile f(QStringLiteral("/proc/%1/cmdline").arg(pid));
        if (!f.open(QIODevice::ReadOnly)) continue;
        const QList<QByteArray> arguments = f.readAll().split('\0');
        if (!arguments.isEmpty() && arguments.first().endsWith("bindfs") &&
            arguments.contains(QFile::encodeName(mountPoint)))
            return pid;
    }
    return 0;
}

bool stopFuseServer(pid_t pid) {
    if (!stopProcess(pid)) return false;
    QThread::msleep(1500);
    return true;
}

// Locals are destroyed in reverse, so declare this after the mount's guard to have the server
// running again before the unmount.
ContinueOnExit::~ContinueOnExit() {
    signalProcess(pid, SIGCONT);
}

QString freshVfatSerial() {
    // Setting bit 28 keeps the first digit from being zero: 0x0000ABCD becomes "1000ABCD".
    return QStringLiteral("%1")
        .arg(QRandomGenerator::global()->generate() | 0x10000000u, 8, 16, QLatin1Char('0'))
        .toUpper();
}

} // namespace vorn::test
