#include "engine/catalog/CatalogFile.h"

#include "core/catalog/CatalogArchive.h"
#include "core/util/FileDescriptorIO.h"
#include "core/util/HugePages.h"
#include "core/util/Log.h"
#include "core/util/OwnedFolder.h"
#include "engine/catalog/MappedCatalog.h"

#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

namespace vorn::engine {

namespace {

constexpr const char* kLocRead = "F6017780-03EE-40A8-BF0B-E5D1EF104CDB";
constexpr const char* kLocTemporary = "196CA7B8-48CB-48C3-9759-00EA771E8607";
constexpr const char* kLocWrite = "2AF09D4A-063C-44DC-B00F-9B60FFD5CBF4";
constexpr const char* kLocSync = "7535492A-2C9D-43E1-BD15-AEFB7A401FB6";
constexpr const char* kLocRename = "B1D34E28-F1D4-46E2-AAC0-A0F62BA14C31";
constexpr const char* kLocFolder = "D257CF5A-D543-4157-8607-5959912C025C";
constexpr const char* kLocNotPlain = "D7C283F8-8213-4FA2-8202-8DB47946FA35";
constexpr const char* kLocTooLarge = "201BADF9-BB17-4C75-838B-E420FA8D8771";
constexpr const char* kLocFolderSync = "C0F5B0F6-4E7B-4B0A-9E7C-6A3D52E1A8B7";

QString loc(const char* guid) {
    return QString::fromLatin1(guid);
}

// The folder of a catalog, opened as openOwnedFolder does, and the file's name in it.
struct CatalogPlace {
    UniqueFd folder;
    QByteArray name;
};

Result<CatalogPlace> placeOf(const QString& path, std::optional<uid_t> owner) {
    const QFileInfo info(path);
    Result<UniqueFd> folder = openOwnedFolder(info.absolutePath(), owner, loc(kLocFolder));
    if (!folder) return folder.error();
    return CatalogPlace{std::move(folder).value(), QFile::encodeName(info.fileName())};
}

// Memory a catalog file is read into, mapped for it alone: the load is on the run's critical
// path, and the heap would fault the copy in a page at a time.
class CatalogBuffer {
public:
    CatalogBuffer() = default;
    ~CatalogBuffer() {
        if (data_) ::munmap(data_, capacity_);
    }
    CatalogBuffer(const CatalogBuffer&) = delete;
    CatalogBuffer& operator=(const CatalogBuffer&) = delete;

    // Room for capacity bytes, the first expected of them faulted in at once. A large catalog
    // gets huge pages where the kernel gives them: the decode reads all over it, and with
    // ordinary pages most of its time went to TLB misses.
    bool map(std::size_t capacity, std::size_t expected) {
        void* map = nullptr;
        if (expected >= kHugePageSize / 2) {
            capacity = (capacity + kHugePageSize - 1) / kHugePageSize * kHugePageSize;
            map = mapHugePages(capacity);
        } else {
            map = ::mmap(nullptr, capacity, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1,
                         0);
            if (map == MAP_FAILED) map = nullptr;
        }
        if (!map) return false;
        data_ = static_cast<char*>(map);
        capacity_ = capacity;
        // Only advice: without it the pages fault in one by one as the file is read.
        if (expected > 0) (void)::madvise(data_, expected, MADV_POPULATE_WRITE);
        return true;
    }
    // Twice the room, the bytes kept.
    bool grow() {
        void* map = ::mremap(data_, capacity_, 2 * capacity_, MREMAP_MAYMOVE);
        if (map == MAP_FAILED) return false;
        data_ = static_cast<char*>(map);
        capacity_ *= 2;
        return true;
    }
    char* data() const { return data_; }
    std::size_t capacity() const { return capacity_; }

private:
    char* data_ = nullptr;
    std::size_t capacity_ = 0;
};

// Where a catalog's bytes live while it is decoded: its file mapped in place, or a copy of it.
struct CatalogSource {
    UniqueFd fd;
    // Gone before the file is closed: its lease is the open file's.
    std::unique_ptr<MappedCatalog> mapped;
    CatalogBuffer buffer;
};

Error tooLargeError(const QString& path) {
    return Error::posix(EFBIG, loc(kLocTooLarge),
                        QStringLiteral("The catalog %1 is larger than %2 bytes")
                            .arg(path)
                            .arg(kMaxCatalogBytes));
}

Error readError(const QString& path) {
    return Error::fromErrno(loc(kLocRead), QStringLiteral("Couldn't read catalog ") + path);
}

// The whole of source's file, from its start, copied into source's buffer; `expected` is the
// size it was measured at.
Result<QByteArray> readWhole(CatalogSource& source, const QString& path, std::size_t expected) {
    CatalogBuffer& buffer = source.buffer;
    // A page past the size, so the read that finds the end has room; a file that grew since it
    // was measured gets more.
    if (!buffer.data() && !buffer.map(expected + std::size_t(::getpagesize()), expected))
        return readError(path);
    std::size_t size = 0;
    for (;;) {
        if (size == buffer.capacity() && !buffer.grow()) return readError(path);
        const ssize_t n = ::pread(source.fd.get(), buffer.data() + size, buffer.capacity() - size,
                                  off_t(size));
        if (n == 0) break;
        if (n < 0) {
            if (errno == EINTR) continue;
            return readError(path);
        }
        size += std::size_t(n);
        if (size > std::size_t(kMaxCatalogBytes)) return tooLargeError(path);
    }
    return QByteArray::fromRawData(buffer.data(), qsizetype(size));
}

// The whole file, or an error; a missing file is ENOENT. Only a plain file of at most
// kMaxCatalogBytes is read: a link isn't followed, and a FIFO or device is refused without
// waiting on it. The bytes returned live in source.
Result<QByteArray> readCatalogBytes(const CatalogPlace& place, const QString& path,
                                    CatalogSource& source) {
    source.fd = UniqueFd(::openat(place.folder.get(), place.name.constData(),
                                  O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
    const UniqueFd& fd = source.fd;
    if (!fd.isValid()) return readError(path);
    struct stat st {};
    if (::fstat(fd.get(), &st) != 0) return readError(path);
    if (!S_ISREG(st.st_mode))
        return Error::posix(EINVAL, loc(kLocNotPlain),
                            QStringLiteral("The catalog %1 is not a plain file").arg(path));
    if (st.st_size > kMaxCatalogBytes) return tooLargeError(path);
    if ((source.mapped = MappedCatalog::map(fd.get(), std::size_t(kMaxCatalogBytes))))
        return source.mapped->bytes();
    return readWhole(source, path, std::size_t(st.st_size));
}

// The tree from the bytes; a mapped file's pages are handed back as it is decoded. A mapping
// whose lease broke meanwhile read zeros from then on: what was decoded is thrown away and the
// file, let go of for its writer, is read again whole, as one that can't be leased is.
Result<UnarchivedCatalog> decode(const QByteArray& bytes, CatalogSource& source,
                                 const QString& path, bool withTree) {
    const MappedCatalog* mapped = source.mapped.get();
    if (!mapped) return unarchiveStampedCatalog(bytes, {}, withTree);
    Result<UnarchivedCatalog> tree = unarchiveStampedCatalog(
        bytes, [mapped] { mapped->handBack(); }, withTree);
    if (mapped->intact()) return tree;
    const auto size = std::size_t(bytes.size());
    source.mapped.reset();
    Result<QByteArray> again = readWhole(source, path, size);
    if (!again) return again.error();
    return unarchiveStampedCatalog(*again, {}, withTree);
}

// The page cache keeps a file in pieces as large as the writes that made them (up to 2 MB), and
// a mapping takes in a whole piece at its first touch. The next run maps the catalog and hands
// its pages back every few thousand nodes; written in one go, the threads decoding it would
// touch every piece between two hand-backs, and all of the file would be resident at once.
constexpr std::size_t kWritePiece = 64 * 1024;

int writeInPieces(int fd, const QByteArray& bytes) {
    const auto size = std::size_t(bytes.size());
    for (std::size_t at = 0; at < size; at += kWritePiece)
        if (const int failure =
                writeAll(fd, bytes.constData() + at, std::min(kWritePiece, size - at));
            failure != 0)
            return failure;
    return 0;
}

} // namespace

QString corruptCatalogPath(const QString& path) {
    return path + QStringLiteral(".corrupt");
}

LoadedCatalog loadCatalogFile(const QString& path, std::optional<uid_t> owner, bool withTree) {
    LoadedCatalog loaded;
    loaded.root = std::make_unique<CatalogNode>();
    Result<CatalogPlace> place = placeOf(path, owner);
    CatalogSource source;
    Result<QByteArray> bytes = place ? readCatalogBytes(*place, path, source) : place.error();
    if (!bytes) {
        if (bytes.error().domain() != errorDomain::posix || bytes.error().code() != ENOENT) {
            loaded.problem = bytes.error();
            logMessage(loaded.problem->toString());
        }
        return loaded;
    }

    Result<UnarchivedCatalog> tree = decode(*bytes, source, path, withTree);
    source.mapped.reset();
    if (tree) {
        loaded.root = std::move(tree->root);
        loaded.stamp = std::move(tree->stamp);
        loaded.treeUnread = !loaded.root;
        loaded.unreadTopDate = tree->topModDate;
        return loaded;
    }
    // Kept aside rather than deleted, so a damaged catalog can still be looked at; the run goes
    // on as after a first run.
    loaded.problem = tree.error();
    logMessage(QStringLiteral("Caught exception loading catalog: %1").arg(tree.error().toString()));
    const QByteArray aside = place->name + ".corrupt";
    if (::renameat(place->folder.get(), place->name.constData(), place->folder.get(),
                   aside.constData()) != 0)
        logMessage(
            QStringLiteral("Couldn't keep damaged catalog %1 aside (%2)").arg(path).arg(errno));
    return loaded;
}

WrittenCatalog::WrittenCatalog(UniqueFd folder, QByteArray temporary, QByteArray name, QString path)
    : folder_(std::move(folder)), temporary_(std::move(temporary)), name_(std::move(name)),
      path_(std::move(path)) {}

WrittenCatalog::WrittenCatalog(WrittenCatalog&& other) noexcept
    : folder_(std::move(other.folder_)), temporary_(std::move(other.temporary_)),
      name_(std::move(other.name_)), path_(std::move(other.path_)) {
    other.temporary_.clear();
}

WrittenCatalog::~WrittenCatalog() {
    if (folder_.isValid() && !temporary_.isEmpty())
        ::unlinkat(folder_.get(), temporary_.constData(), 0);
}

Status WrittenCatalog::place() {
    const int folder = folder_.get();
    if (::renameat(folder, temporary_.constData(), folder, name_.constData()) != 0)
        return Error::fromErrno(loc(kLocRename),
                                QStringLiteral("Couldn't replace catalog ") + path_);
    temporary_.clear();
    if (::fsync(folder) != 0)
        return Error::fromErrno(loc(kLocFolderSync),
                                QStringLiteral("Couldn't flush the folder of catalog ") + path_);
    return {};
}

Result<WrittenCatalog> writeCatalogBeside(const CatalogNode& root, const QString& path,
                                          std::optional<uid_t> owner, const CatalogStamp& stamp) {
    const QByteArray bytes = archiveCatalog(root, stamp);
    Result<CatalogPlace> place = placeOf(path, owner);
    if (!place) return place.error();
    const int folder = place->folder.get();
    const QByteArray temporary =
        "." + place->name + "." + QByteArray::number(QRandomGenerator::system()->generate64(), 36);
    UniqueFd fd(::openat(folder, temporary.constData(),
                         O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
    if (!fd.isValid())
        return Error::fromErrno(loc(kLocTemporary),
                                QStringLiteral("Couldn't create a catalog beside ") + path);
    // Removed again on any failure below.
    WrittenCatalog written(std::move(place->folder), temporary, place->name, path);

    // Mode and owner on the open descriptor: the engine may run as root.
    [[maybe_unused]] const int modeResult = ::fchmod(fd.get(), 0700);
    if (owner) {
        [[maybe_unused]] const int ownerResult = ::fchown(fd.get(), *owner, gid_t(-1));
    }
    if (const int failure = writeInPieces(fd.get(), bytes); failure != 0) {
        errno = failure;
        return Error::fromErrno(loc(kLocWrite), QStringLiteral("Couldn't write catalog ") + path);
    }
    if (::fsync(fd.get()) != 0)
        return Error::fromErrno(loc(kLocSync), QStringLiteral("Couldn't write catalog ") + path);
    if (::close(fd.release()) != 0)
        return Error::fromErrno(loc(kLocWrite), QStringLiteral("Couldn't write catalog ") + path);
    return written;
}

Status saveCatalogFile(const CatalogNode& root, const QString& path, std::optional<uid_t> owner,
                       const CatalogStamp& stamp) {
    Result<WrittenCatalog> written = writeCatalogBeside(root, path, owner, stamp);
    if (!written) return written.error();
    return written->place();
}

} // namespace vorn::engine
