#include "engine/catalog/CatalogFile.h"

#include "core/catalog/CatalogArchive.h"
#include "core/util/FileDescriptorIO.h"
#include "core/util/Log.h"
#include "core/util/UniqueFd.h"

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
    const UniqueFd fd(::open(path.constData(), O_RDONLY | O_CLOEXEC));
    if (!fd.isValid()) return std::nullopt;
    QByteArray bytes;
    if (const int failure = readToEnd(fd.get(), bytes); failure != 0) {
        errno = failure;
        return std::nullopt;
    }
    return bytes;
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
    UniqueFd fd(::mkostemp(temporary.data(), O_CLOEXEC));
    if (!fd.isValid())
        return Error::fromErrno(loc(kLocTemporary),
                                QStringLiteral("Couldn't create a catalog beside ") + path);

    // Mode and owner on the open descriptor: the engine may run as root.
    [[maybe_unused]] const int modeResult = ::fchmod(fd.get(), 0700);
    if (owner) {
        [[maybe_unused]] const int ownerResult = ::fchown(fd.get(), *owner, gid_t(-1));
    }

    // Nothing is left behind when the catalog can't be put in place: the old one stays.
    const auto fail = [&](const char* site, int code, const char* what) -> Status {
        ::unlink(temporary.constData());
        return Error::posix(code, loc(site), QString::fromLatin1(what) + path);
    };
    if (const int failure = writeAll(fd.get(), bytes); failure != 0)
        return fail(kLocWrite, failure, "Couldn't write catalog ");
    if (::fsync(fd.get()) != 0) return fail(kLocSync, errno, "Couldn't write catalog ");
    if (::close(fd.release()) != 0) return fail(kLocWrite, errno, "Couldn't write catalog ");
    if (::rename(temporary.constData(), QFile::encodeName(path).constData()) != 0)
        return fail(kLocRename, errno, "Couldn't replace catalog ");
    const UniqueFd folder(::open(QFile::encodeName(info.absolutePath()).constData(),
                                 O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!folder.isValid() || ::fsync(folder.get()) != 0)
        return Error::fromErrno(loc(kLocFolderSync),
                                QStringLiteral("Couldn't flush the folder of catalog ") + path);
    return {};
}

} // namespace vorn::engine
