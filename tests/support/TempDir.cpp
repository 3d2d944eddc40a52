/*
 * Makes a uniquely named folder under /var/tmp for a test, builds paths and files inside it, and
 * deletes the whole tree on destruction. Relative names are appended to the folder's path, and
 * missing parent folders are made on the way. One process-wide callback hears of each folder made
 * after it is registered, so it has to be set before the first folder it should know of.
 */
#include "support/TempDir.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <atomic>
#include <cstdlib>
#include <stdexcept>
#include <sys/xattr.h>

namespace vorn::test {

namespace {
std::atomic<void (*)(const QString&)> gNoteMade = nullptr;
} // namespace

void TempDir::whenMade(void (*note)(const QString& path)) {
    gNoteMade = note;
}

TempDir::TempDir() {
    QByteArray pattern = QByteArrayLiteral("/var/tmp/vorn-test-XXXXXX");
    if (!mkdtemp(pattern.data())) throw std::runtime_error("cannot make a temporary folder");
    path_ = QString::fromLocal8Bit(pattern);
    // Loaded once, so the pointer tested is the one called even if another thread replaces it
    // meanwhile.
    if (const auto note = gNoteMade.load()) note(path_);
}

TempDir::~TempDir() {
    // Files a test made unreadable or read-only must still go.
    const QString quoted = path_;
    QDir(quoted).removeRecursively();
    // The shell runs only when Qt's removal left something behind; permissions and the immutable
    // flag are lifted first because they would stop rm too.
    if (QFileInfo::exists(quoted)) {
        const QByteArray cmd = "chmod -R u+rwx '" + quoted.toLocal8Bit() +
                               "' 2>/dev/null; chattr -R -i '" + quoted.toLocal8Bit() +
                               "' 2>/dev/null; rm -rf '" + quoted.toLocal8Bit() + "'";
        [[maybe_unused]] int rc = std::system(cmd.constData());
    }
}

QString TempDir::filePath(const QString& relative) const {
    return path_ + QLatin1Char('/') + relative;
}

QString TempDir::writeFile(const QString& relative, const QByteArray& contents) const {
    const QString full = filePath(relative);
    QDir().mkpath(QFileInfo(full).absolutePath());
    QFile file(full);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) ||
        file.write(contents) != contents.size())
        throw std::runtime_error("cannot write " + full.toStdString());
    return full;
}

QString TempDir::makeFolder(const QString& relative) const {
    const QString full = filePath(relative);
    QDir().mkpath(full);
    return full;
}

bool supportsUserXattrs(const QString& folder) {
    const QByteArray path = folder.toLocal8Bit();
    if (setxattr(path.constData(), "user.org.vorn.probe", "1", 1, 0) != 0) return false;
    removexattr(path.constData(), "user.org.vorn.probe");
    return true;
}

} // namespace vorn::test
