#pragma once

#include "support/TempDir.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <memory>
#include <optional>
#include <utility>

#include <sys/types.h>

namespace vorn::test {

// Runs a system tool the tests need for setting up (mkfs, losetup, mount); fails the test
// that calls it when the tool fails.
QByteArray runSetupTool(const QString& tool, const QStringList& arguments,
                        const QByteArray& standardInput = {});

// An image file in a temporary folder, formatted with a file system.
QString makeExt4Image(const TempDir& dir, const QString& name, const QString& uuid,
                      const QString& label = {});
QString makeVfatImage(const TempDir& dir, const QString& name, const QString& serial,
                      const QString& label = {});
// An encrypted container (LUKS2, cheap key derivation) of 20 MB with nothing inside yet.
QString makeLuksImage(const TempDir& dir, const QString& name, const QByteArray& password);

// Owns every loop device attached to its image, whoever attached it: on destruction each is
// unmounted (with everything stacked on it) and detached, whether the test passed or not.
class ImageGuard {
public:
    explicit ImageGuard(QString imagePath);
    ~ImageGuard();
    ImageGuard(const ImageGuard&) = delete;
    ImageGuard& operator=(const ImageGuard&) = delete;

    // Attaches the image and answers its device identifier ("loop3").
    QString attach() const;
    // The loop devices now attached to the image.
    QStringList loopDevices() const;
    const QString& imagePath() const { return imagePath_; }

private:
    QString imagePath_;
};

// Points outside tools at stand-ins for the life of the object.
class ToolStandIns {
public:
    ToolStandIns() = default;
    ~ToolStandIns();
    ToolStandIns(const ToolStandIns&) = delete;
    ToolStandIns& operator=(const ToolStandIns&) = delete;

    // A shell script that records each call's arguments, its standard input and its
    // environment in files beside it, then runs the given shell body.
    void record(const TempDir& dir, const QString& tool, const QByteArray& body = "exit 0\n");
    // The arguments of every call, in order.
    QList<QStringList> recordedCalls(const TempDir& dir, const QString& tool) const;
    // All that the calls read on standard input, one after the other.
    QByteArray recordedInput(const TempDir& dir, const QString& tool) const;
    // The environment of the last call, one "NAME=value" a line.
    QByteArray recordedEnvironment(const TempDir& dir, const QString& tool) const;
};

// Unmounts (lazily) whatever is mounted on the path and removes the folder, whatever happened.
class MountPointGuard {
public:
    explicit MountPointGuard(QString path) : path_(std::move(path)) {}
    ~MountPointGuard();
    MountPointGuard(const MountPointGuard&) = delete;
    MountPointGuard& operator=(const MountPointGuard&) = delete;

private:
    QString path_;
};

// A fresh ext4 image in `dir` ("<name>.img") mounted from a loop device on the folder `name`
// of `dir` while it lives; mounting needs root.
class MountedExt4 {
public:
    MountedExt4(const TempDir& dir, const QString& name);
    // As the mount table and the kernel name it.
    const QString& mountPoint() const { return mountPoint_; }

private:
    ImageGuard image_;
    QString mountPoint_;
    MountPointGuard mount_;
};

// A small tmpfs (1 MB) mounted on the folder `path` while it lives; mounting needs root.
class Tmpfs {
public:
    explicit Tmpfs(const QString& path);
    ~Tmpfs();
    Tmpfs(const Tmpfs&) = delete;
    Tmpfs& operator=(const Tmpfs&) = delete;
    bool mounted() const { return mounted_; }

private:
    QByteArray path_;
    bool mounted_ = false;
};

// Mounts a FUSE view (bindfs) of the folder `source` on `mountPoint`. Answers why not when
// this machine can't (no bindfs, FUSE mounts refused), for the test to skip.
std::optional<QString> mountFuseView(const QString& source, const QString& mountPoint);
// The pid of the FUSE server (bindfs) that serves mountPoint; 0 when there is none.
pid_t fuseServerOf(const QString& mountPoint);

// Stops the FUSE server and waits out the kernel's caches of its answers (a second, by FUSE's
// default; another test's look at every new mount fills them), so that from then on every look
// at the mount reaches the stopped server and hangs.
bool stopFuseServer(pid_t pid);

// Lets a stopped process go on, whatever the test did, before its mount is taken away.
struct ContinueOnExit {
    pid_t pid = 0;
    ~ContinueOnExit();
};

// A FAT or exFAT volume in an image in `dir`, mounted on a folder beside the image through a
// FUSE driver (fusefat; exfat-fuse on a loop device) for as long as this lives: the kernel here
// may have no FAT modules. Mounting needs root.
class FuseFatVolume {
public:
    enum class Kind { Fat, ExFat };
    FuseFatVolume(const TempDir& dir, Kind kind);
    ~FuseFatVolume();
    FuseFatVolume(const FuseFatVolume&) = delete;
    FuseFatVolume& operator=(const FuseFatVolume&) = delete;

    // Why no volume could be mounted (no driver, FUSE mounts refused), for the test to skip.
    const std::optional<QString>& unavailable() const { return unavailable_; }
    const QString& mountPoint() const { return mountPoint_; }

private:
    std::optional<QString> unavailable_;
    QString mountPoint_;
    std::unique_ptr<ImageGuard> image_;
};

// A fresh canonical UUID text in lower case, as mkfs takes it.
QString freshFileSystemUuid();
// Eight random hexadecimal digits: a FAT volume serial.
QString freshVfatSerial();

} // namespace vorn::test
