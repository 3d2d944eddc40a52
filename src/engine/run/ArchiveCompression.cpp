/*
 * Replaces a folder with a zip made by the external zip tool. The steps build on each other: a
 * free name, the zip run, the size check, the test run and last the deletion, so a failure before
 * the deletion leaves the folder as it was. The outcome and the error tell the caller how far it
 * got.
 */
#include "engine/run/ArchiveCompression.h"

#include "core/util/Log.h"
#include "core/util/ToolRunner.h"
#include "engine/copier/DeleteTree.h"

#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace vorn::engine {

namespace {

const QString kLocZip = QStringLiteral("9C3E5A17-6B2D-4F80-A4E9-1D7B3C58F260");
const QString kLocTest = QStringLiteral("2F8D6C41-A3B5-4E19-8C70-5E9A1B4D3F27");
const QString kLocParent = QStringLiteral("7A41E9B3-0C6D-4F25-B8E1-94D2C7A35E6B");

// Compressing a large archive can take long; the run waits for it.
constexpr int kZipTimeoutMs = 24 * 60 * 60 * 1000;

// lstat looks at the name itself, so a link whose target is gone still counts as taken.
bool exists(const QString& path) {
    struct stat st {};
    return ::lstat(QFile::encodeName(path).constData(), &st) == 0;
}

Status runZip(const QStringList& arguments, const QString& workingDirectory, const QString& loc,
              const QString& what) {
    ToolOptions options;
    options.timeoutMs = kZipTimeoutMs;
    options.workingDirectory = workingDirectory;
    const Result<ToolResult> ran = ToolRunner::run(QStringLiteral("zip"), arguments, options);
    if (!ran) return ran.error();
    // A tool that ran but failed becomes EIO, with its exit code or "crashed" and what it wrote to
    // standard error.
    if (!ran->succeeded())
        return Error::posix(
            EIO, loc,
            QStringLiteral("%1 failed (%2): %3")
                .arg(what)
                .arg(ran->crashed ? QStringLiteral("crashed") : QString::number(ran->exitCode))
                .arg(QString::fromLocal8Bit(ran->standardError).trimmed()));
    return {};
}

// Deletes by name relative to the opened parent. The path must not end in a slash, as fileName()
// would then be empty.
Status removeFolder(const QString& folder) {
    const QFileInfo info(folder);
    const int parent = ::open(QFile::encodeName(info.absolutePath()).constData(),
                              O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (parent < 0)
        return Error::fromErrno(kLocParent, QStringLiteral("Couldn't open ") + info.absolutePath());
    std::string reportPath = QFile::encodeName(folder).toStdString();
    const Status removed =
        copier::deleteObjectAt(parent, QFile::encodeName(info.fileName()).constData(), reportPath);
    ::close(parent);
    return removed;
}

} // namespace

QString freshZipPath(const QString& folder) {
    QString candidate = folder + QStringLiteral(".zip");
    // With "A.zip" and "A-1.zip" taken, n = 1 gives "A-1.zip", still taken, and n = 2 gives
    // "A-2.zip", which ends the loop.
    for (int n = 1; exists(candidate); ++n)
        candidate = QStringLiteral("%1-%2.zip").arg(folder).arg(n);
    return candidate;
}

ArchiveCompression compressArchiveFolder(const QString& folder) {
    ArchiveCompression result;
    const QFileInfo info(folder);
    // Absolute, because zip runs in the parent folder; free, because zip would update an archive
    // already there.
    result.zipPath = freshZipPath(info.absoluteFilePath());
    // -y keeps links as links; the folder's own name is the top of the zip.
    Status zipped = runZip({QStringLiteral("-r"), QStringLiteral("-y"), QStringLiteral("-q"),
                            result.zipPath, info.fileName()},
                           info.absolutePath(), kLocZip, QStringLiteral("zip"));
    // size() is also 0 for a file that doesn't exist, so a zip that was never written fails here
    // too.
    if (zipped && QFileInfo(result.zipPath).size() == 0)
        zipped = Error::posix(EIO, kLocZip, QStringLiteral("zip wrote an empty file"));
    if (zipped)
        zipped = runZip({QStringLiteral("-T"), QStringLiteral("-q"), result.zipPath},
                        info.absolutePath(), kLocTest, QStringLiteral("zip -T"));
    // The outcome is still NotCompressed by default. A failed delete is only logged, so the error
    // stays that of the zip step.
    if (!zipped) {
        result.error = zipped.error();
        if (exists(result.zipPath) && !QFile::remove(result.zipPath))
            logMessage(QStringLiteral("Couldn't delete defunct zip file"));
        return result;
    }
    // The tested zip stays even if this fails.
    if (Status removed = removeFolder(info.absoluteFilePath()); !removed) {
        result.outcome = ArchiveCompression::Outcome::FolderNotRemoved;
        result.error = removed.error();
        return result;
    }
    result.outcome = ArchiveCompression::Outcome::Compressed;
    return result;
}

} // namespace vorn::engine
