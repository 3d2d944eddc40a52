/*
 * Helpers for the copier tests: they make and read file content, list folders, read and change
 * inode flags, and call the copier with defaults filled in. Failures to open or to change flags
 * are thrown as exceptions, so a test can't carry on with a broken setup.
 */
#include "CopierTestSupport.h"

#include <QDir>
#include <QFile>

#include <fcntl.h>
#include <linux/fs.h>
#include <stdexcept>
#include <sys/ioctl.h>
#include <unistd.h>

namespace vorn::test {

std::string native(const QString& path) {
    return QFile::encodeName(path).toStdString();
}

QByteArray readAll(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw std::runtime_error("cannot read " + path.toStdString());
    return file.readAll();
}

// The same size and seed give the same bytes each time, and a shorter result is the start of a
// longer one. Each byte is the top eight bits of the state, which vary more than the low ones.
QByteArray patternBytes(qsizetype size, char seed) {
    QByteArray bytes(size, Qt::Uninitialized);
    uint32_t state = 0x9E3779B9u ^ uint8_t(seed);
    for (qsizetype i = 0; i < size; ++i) {
        state = state * 1664525u + 1013904223u;
        bytes[i] = char(state >> 24);
    }
    return bytes;
}

QStringList folderNames(const QString& folder) {
    // QDir::System adds what is otherwise left out, such as FIFOs and broken links.
    return QDir(folder).entryList(
        QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
}

namespace {
// O_NONBLOCK keeps a FIFO from blocking the open, and O_NOFOLLOW makes a link fail instead of
// reaching its target.
int openForFlags(const QString& path) {
    const int fd =
        open(QFile::encodeName(path).constData(), O_RDONLY | O_NONBLOCK | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) throw std::runtime_error("cannot open " + path.toStdString());
    return fd;
}
} // namespace

int fileFlags(const QString& path) {
    const int fd = openForFlags(path);
    int flags = 0;
    ioctl(fd, FS_IOC_GETFLAGS, &flags);
    close(fd);
    return flags;
}

void setFileFlags(const QString& path, int flags, bool on) {
    const int fd = openForFlags(path);
    int word = 0;
    // Reads the word first so that other flags survive: clearing 0x10 in 0x30 leaves 0x20. Nothing
    // is written if the read fails.
    const bool ok =
        ioctl(fd, FS_IOC_GETFLAGS, &word) == 0 &&
        (word = on ? (word | flags) : (word & ~flags), ioctl(fd, FS_IOC_SETFLAGS, &word) == 0);
    close(fd);
    if (!ok) throw std::runtime_error("cannot change the flags of " + path.toStdString());
}

Result<std::string> copyInto(const QString& source, const QString& folder, const QString& name,
                             const copier::CopyOptions& options) {
    copier::CopyOptions withName = options;
    withName.newName = native(name);
    // Filled in only when the caller gave no switches; the name, by contrast, is always replaced.
    if (!withName.switches) withName.switches = fs::AttributeSwitches{};
    return copier::qxfsCopyObject(native(source), native(folder), withName);
}

} // namespace vorn::test
