#include "core/auth/AuthFile.h"

#include "core/archive/PropertyListDecoding.h"
#include "core/archive/XmlPlistNesting.h"
#include "core/util/FileDescriptorIO.h"
#include "core/util/Paths.h"
#include "core/util/UniqueFd.h"
#include "core/util/WholeFile.h"

#include <QByteArray>
#include <QFile>

#include <plist/plist.h>

#include <cerrno>
#include <fcntl.h>
#include <memory>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

namespace vorn::auth {

namespace {

struct PlistFree {
    void operator()(void* node) const { plist_free(static_cast<plist_t>(node)); }
};
using PlistPtr = std::unique_ptr<void, PlistFree>;

QString lockFilePath() {
    return paths::systemSupportFolder() + QStringLiteral("/auth.lock");
}

// A name with a NUL would reach the file cut short and name someone else.
bool isUsableKey(const QString& key) {
    return !key.isEmpty() && !key.contains(QChar(0));
}

// The file is a flat dictionary of account names: one nested deeper or far larger is no auth
// file, and the parser, which builds and frees its tree recursively, never sees it.
constexpr int kMaxDepth = 4;
constexpr std::uint64_t kMaxFileSize = 4 << 20;

bool withinBounds(const QByteArray& bytes) {
    if (bytes.startsWith("bplist")) return archive::variantFromBinaryPlist(bytes, kMaxDepth).ok();
    return archive::checkXmlPlistNesting(bytes, kMaxDepth).ok();
}

// The dictionary of the auth file, or a new {"!allUsersHaveAuth": NO} when it can't be read.
PlistPtr readAuthDict() {
    if (Result<QByteArray> bytes = readRegularFile(authFilePath(), kMaxFileSize);
        bytes && !bytes->isEmpty() && withinBounds(*bytes)) {
        plist_t node = nullptr;
        plist_from_memory(bytes->constData(), static_cast<uint32_t>(bytes->size()), &node);
        PlistPtr dict(node);
        if (dict && plist_get_node_type(node) == PLIST_DICT) return dict;
    }
    PlistPtr dict(plist_new_dict());
    plist_dict_set_item(dict.get(), kAllUsersHaveAuthKey, plist_new_bool(0));
    return dict;
}

bool boolForKey(plist_t dict, const QString& key) {
    if (!isUsableKey(key)) return false;
    plist_t item = plist_dict_get_item(dict, key.toUtf8().constData());
    if (!item || plist_get_node_type(item) != PLIST_BOOLEAN) return false;
    uint8_t value = 0;
    plist_get_bool_val(item, &value);
    return value != 0;
}

// Writes the dictionary under a temporary name with its final owner and mode, then renames it
// over the auth file, so readers see the old or the new file and never a partial one.
Status replaceAuthFile(plist_t dict) {
    char* xml = nullptr;
    uint32_t length = 0;
    plist_to_xml(dict, &xml, &length);
    if (!xml)
        return Error::vorn(1, QStringLiteral("C6979D15-B25E-4B4B-99B4-A7F48D2B2DFD"),
                           QStringLiteral("Couldn't encode the auth file"));
    const QByteArray contents(xml, static_cast<qsizetype>(length));
    plist_to_xml_free(xml);

    const QString folder = paths::systemSupportFolder();
    QByteArray tempPath = (folder + QStringLiteral("/auth.tmp.XXXXXX")).toLocal8Bit();
    UniqueFd temp(::mkostemp(tempPath.data(), O_CLOEXEC));
    if (temp.get() < 0)
        return Error::fromErrno(QStringLiteral("0BDC54D4-EB86-465F-B744-23246E070FFD"),
                                QStringLiteral("Couldn't create a temporary auth file"));
    Status status;
    if (const int failure = writeAll(temp.get(), contents); failure != 0)
        status = Error::posix(failure, QStringLiteral("0A7E8477-A1A8-4DB8-A680-B31225BEE997"),
                              QStringLiteral("Couldn't write the auth file"));
    if (status && ::fchown(temp.get(), 0, 0) != 0)
        status = Error::fromErrno(QStringLiteral("856005E2-A5C2-400A-A4C3-00AA6331960D"),
                                  QStringLiteral("Couldn't give the auth file to root"));
    if (status && ::fchmod(temp.get(), 0644) != 0)
        status = Error::fromErrno(QStringLiteral("FD353D15-A248-4F3D-BB35-FE1A8F001DF6"),
                                  QStringLiteral("Couldn't set the auth file's permissions"));
    if (status && ::fsync(temp.get()) != 0)
        status = Error::fromErrno(QStringLiteral("87EC4397-9A53-4D34-BB14-CC7E9CFC503A"),
                                  QStringLiteral("Couldn't flush the auth file"));
    if (status && ::close(temp.release()) != 0)
        status = Error::fromErrno(QStringLiteral("5340DD33-2123-46DB-8736-C919548E9FC6"),
                                  QStringLiteral("Couldn't close the auth file"));
    if (status && ::rename(tempPath.constData(), authFilePath().toLocal8Bit().constData()) != 0)
        status = Error::fromErrno(QStringLiteral("D0AF9D43-9B6A-40B3-B417-17F19498D0BB"),
                                  QStringLiteral("Couldn't put the new auth file in place"));
    if (!status) {
        ::unlink(tempPath.constData());
        return status;
    }
    if (UniqueFd dir(::open(folder.toLocal8Bit().constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
        dir.get() >= 0)
        ::fsync(dir.get());
    return {};
}

// Read, change one key and replace the file, all under an exclusive lock on a lock file beside
// it, so two writers can't each drop the other's change.
Status storeBool(const QString& key, bool value) {
    if (::geteuid() != 0)
        return Error::posix(EPERM, QStringLiteral("E928CC63-40EF-4E8D-841C-1134E90032B9"),
                            QStringLiteral("Only root may change the auth file"));
    if (!isUsableKey(key))
        return Error::posix(EINVAL, QStringLiteral("4C520D75-0A3D-40B2-8AA2-27463F4B3031"),
                            QStringLiteral("Not an account name: \"%1\"").arg(key));

    if (paths::applicationSupportDir(paths::FolderDomain::Local).isEmpty())
        return Error::vorn(1, QStringLiteral("7B6A5367-42E3-4629-9C86-0EA35A1D5F6D"),
                           QStringLiteral("Couldn't create the system support folder"));
    UniqueFd lock(::open(lockFilePath().toLocal8Bit().constData(),
                         O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600));
    if (lock.get() < 0)
        return Error::fromErrno(QStringLiteral("D7A71F37-5A16-44D4-BE67-FA556BE28FA2"),
                                QStringLiteral("Couldn't open the auth file's lock"));
    int locked;
    while ((locked = ::flock(lock.get(), LOCK_EX)) != 0 && errno == EINTR) {
    }
    if (locked != 0)
        return Error::fromErrno(QStringLiteral("C3FE7FD6-DECA-4192-ACBA-6F7908CD18F4"),
                                QStringLiteral("Couldn't lock the auth file"));

    PlistPtr dict = readAuthDict();
    plist_dict_set_item(dict.get(), key.toUtf8().constData(), plist_new_bool(value ? 1 : 0));
    return replaceAuthFile(dict.get()); // the lock goes with the descriptor
}

} // namespace

QString authFilePath() {
    return paths::systemSupportFolder() + QLatin1Char('/') + QLatin1String(kAuthFileName);
}

bool allUsersHaveAuth() {
    return boolForKey(readAuthDict().get(), QString::fromLatin1(kAllUsersHaveAuthKey));
}

bool userHasAuth(const QString& accountName) {
    const PlistPtr dict = readAuthDict();
    return boolForKey(dict.get(), QString::fromLatin1(kAllUsersHaveAuthKey)) ||
           boolForKey(dict.get(), accountName);
}

Status setAllUsersHaveAuth(bool allowed) {
    return storeBool(QString::fromLatin1(kAllUsersHaveAuthKey), allowed);
}

Status setUserHasAuth(const QString& accountName, bool allowed) {
    return storeBool(accountName, allowed);
}

} // namespace vorn::auth
