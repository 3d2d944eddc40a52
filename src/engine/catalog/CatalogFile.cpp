#include "engine/catalog/CatalogFile.h"

#include "core/catalog/CatalogArchive.h"
#include "core/util/Log.h"

#include <QFileInfo>

#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace vorn::engine {

namespace {

constexpr const char* kLocRead = "F6017780-03EE-40A8-BF0B-E5D1EF104CDB";
constexpr const char* kLocTemporary = "196CA7B8-48CB-48C3-9759-00EA771E8607";
constexpr const char* kLocWrite = "2AF09D4A-063C-44DC-B00F-9B60FFD5CBF4";
constexpr const char* kLocSync = "7535492A-2C9D-43E1-BD15-AEFB7A401FB6";
constexpr const char* kLocRename = "B1D34E28-F1D4-46E2-AAC0-A0F62BA14C31";
constexpr const char* kLocFolderSync = "C0F5B0F6-4E7B-4B0A-9E7C-6A3D52E1A8B7";

QString loc(const char* guid) {
    return QString::fromLatin1(guid);
}

// The whole file, or nothing with errno set; a missing file leaves errno ENOENT.
std::optional<QByteArray> readWholeFile(const QByteArray& path) {
    const int fd = ::open(path.constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return std::nullopt;
    QByteArray bytes;
    struct stat st {};
    if (::fstat(fd, &st) == 0 && st.st_size > 0) bytes.reserve(qsizetype(st.st_size));
    char buffer[1 << 16];
    for (;;) {
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n == 0) break;
        if (n < 0) {
            if (errno == EINTR) continue;
            const int saved = errno;
            ::close(fd);
            errno = saved;
            return std::nullopt;
        }
        bytes.append(buffer, qsizetype(n));
    }
    ::close(fd);
    return bytes;
}

bool writeAll(int fd, const QByteArray& bytes) {
    const char* p = bytes.constData();
    qsizetype left = bytes.size();
    while (left > 0) {
        const ssize_t n = ::write(fd, p, std::size_t(left));
        if (n < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        p += n;
        left -= n;
    }
    return true;
}

} // namespace

QString corruptCatalogPath(const QString& path) {
    return path + QStringLiteral(".corrupt");
}

LoadedCatalog loadCatalogFile(const QString& path) {
    LoadedCatalog loaded;
    const QByteArray nativePath = QFile::encodeName(path);
    std::optional<QByteArray> bytes = readWholeFile(nativePath);
    if (!bytes) {
        if (errno != ENOENT) {
            loaded.problem =
                Error::fromErrno(loc(kLocRead), QStringLiteral("Couldn't read catalog ") + path);
            logMessage(loaded.problem->toString());
        }
        loaded.root = std::make_unique<CatalogNode>();
        return loaded;
    }

    Result<UnarchivedCatalog> tree = unarchiveStampedCatalog(*bytes);
    if (tree) {
        loaded.root = std::move(tree->root);
        loaded.stamp = std::move(tree->stamp);
        return loaded;
    }
    // Kept aside rather than deleted, so a damaged catalog can still be looked at; the run goes
    // on as after a first run.
    loaded.problem = tree.error();
    logMessage(QStringLiteral("Caught exception loading catalog: %1").arg(tree.error().toString()));
    const QByteArray aside = QFile::encodeName(corruptCatalogPath(path));
    if (::rename(nativePath.constData(), aside.constData()) != 0)
        logMessage(
            QStringLiteral("Couldn't keep damaged catalog %1 aside (%2)").arg(path).arg(errno));
    loaded.root = std::make_unique<CatalogNode>();
    return loaded;
}

Status saveCatalogFile(const CatalogNode& root, const QString& path, std::optional<uid_t> owner,
                       const CatalogStamp& stamp) {
    const QByteArray bytes = archiveCatalog(root, stamp);
    const QFileInfo info(path);
    QByteArray temporary = QFile::encodeName(info.absolutePath() + QStringLiteral("/.") +
                                             info.fileName() + QStringLiteral(".XXXXXX"));
    const int fd = ::mkostemp(temporary.data(), O_CLOEXEC);
    if (fd < 0)
        return Error::fromErrno(loc(kLocTemporary),
                                QStringLiteral("Couldn't create a catalog beside ") + path);

    // Mode and owner on the open descriptor: the engine may run as root.
    [[maybe_unused]] const int modeResult = ::fchmod(fd, 0700);
    if (owner) {
        [[maybe_unused]] const int ownerResult = ::fchown(fd, *owner, gid_t(-1));
    }

    const auto fail = [&](const char* site, const char* what) -> Status {
        Error error = Error::fromErrno(loc(site), QString::fromLatin1(what) + path);
        ::close(fd);
        ::unlink(temporary.constData());
        return error;
    };
    if (!writeAll(fd, bytes)) return fail(kLocWrite, "Couldn't write catalog ");
    if (::fsync(fd) != 0) return fail(kLocSync, "Couldn't write catalog ");
    if (::close(fd) != 0) {
        Error error =
            Error::fromErrno(loc(kLocWrite), QStringLiteral("Couldn't write catalog ") + path);
        ::unlink(temporary.constData());
        return error;
    }
    if (::rename(temporary.constData(), QFile::encodeName(path).constData()) != 0) {
        Error error =
            Error::fromErrno(loc(kLocRename), QStringLiteral("Couldn't replace catalog ") + path);
        ::unlink(temporary.constData());
        return error;
    }
    const int folder = ::open(QFile::encodeName(info.absolutePath()).constData(),
                              O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (folder < 0 || ::fsync(folder) != 0) {
        Error error = Error::fromErrno(
            loc(kLocFolderSync), QStringLiteral("Couldn't flush the folder of catalog ") + path);
        if (folder >= 0) ::close(folder);
        return error;
    }
    ::close(folder);
    return {};
}

} // namespace vorn::engine
