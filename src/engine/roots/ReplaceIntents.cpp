/*
 * Keeps a small JSON file on disk while a multi-step replacement is under way, and uses files left
 * by an interrupted run to put the old object back. The caller records the intent before its first
 * step, holds on to the answered path and passes it to forgetReplaceIntent after the last. Later,
 * replayReplaceIntents reads the leftover files, has undo mend the folder and only then forgets
 * the record. Recording and replaying meet through replaceIntentFolder, so both must run with the
 * same setting.
 */
#include "engine/roots/ReplaceIntents.h"

#include "core/util/Log.h"
#include "core/util/UniqueFd.h"
#include "core/util/UniqueID.h"
#include "engine/base/EngineProcess.h"
#include "engine/roots/Descriptors.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace vorn::engine {

namespace {
const QString kRecordLoc = QStringLiteral("DAE3F7BA-64AD-486D-BB16-38A46AFE9A40");
const QString kReplayLoc = QStringLiteral("6A0A9E42-EB5E-434F-B698-E2BCC7AD44F8");
// Replay lists only names ending in this, so a record still being written as
// "X.vornintent.partial" isn't picked up.
const QString kRecordSuffix = QStringLiteral(".vornintent");

QString& folderSetting() {
    static QString folder;
    return folder;
}

// File names are raw bytes that need not be valid text, which a JSON string can't hold, so they
// travel as Base64: the single byte 0xFF becomes "/w==".
QString text(const std::string& bytes) {
    return QString::fromLocal8Bit(QByteArray::fromStdString(bytes).toBase64());
}

// A missing or non-string value comes out empty, which replay's check of the needed fields relies
// on.
std::string bytes(const QJsonValue& value) {
    return QByteArray::fromBase64(value.toString().toLatin1()).toStdString();
}

void syncFolder(const QString& folder) {
    UniqueFd fd(::open(QFile::encodeName(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (fd.isValid()) fsync(fd.get());
}

// Looks at a link itself, not its target, so a dangling link counts as existing. `st` is
// meaningful only when the answer is true.
bool exists(int folderFd, const std::string& name, struct stat* st = nullptr) {
    struct stat local;
    return fstatat(folderFd, name.c_str(), st ? st : &local, AT_SYMLINK_NOFOLLOW) == 0;
}

// Puts the folder back as it was before the replacement began.
Status undo(const ReplaceIntent& intent) {
    UniqueFd root(::open(intent.rootPath.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!root.isValid()) return Error::fromErrno(kReplayLoc);
    Result<UniqueFd> folder = openBeneath(root.get(), intent.folder, O_RDONLY | O_DIRECTORY);
    if (!folder) return folder.error();
    const int dir = folder->get();
    struct stat named, aside;
    const bool hasName = exists(dir, intent.name, &named);
    const bool hasAside = !intent.claimed && exists(dir, intent.setAside, &aside);
    // The copy leaves its temporary name only by taking the claimed one: while the temporary
    // name is there, an empty file under the name is the claim and goes. Once it is gone, the
    // name holds the copy, which stays even when it is empty.
    if (intent.claimed && hasName && S_ISREG(named.st_mode) && named.st_size == 0 &&
        exists(dir, intent.temporary) && unlinkat(dir, intent.name.c_str(), 0) != 0 &&
        errno != ENOENT)
        return Error::fromErrno(kReplayLoc);
    // Example: if both names lead to inode 7, only the set-aside link is removed, because renaming
    // one link over another of the same file does nothing and would leave both. If the name leads
    // to inode 9 and the set-aside to 7, the rename puts 7 back over 9.
    if (hasAside) {
        if (hasName && named.st_dev == aside.st_dev && named.st_ino == aside.st_ino) {
            // Only linked: the name still holds the old object.
            if (unlinkat(dir, intent.setAside.c_str(), 0) != 0) return Error::fromErrno(kReplayLoc);
        } else if (renameat(dir, intent.setAside.c_str(), dir, intent.name.c_str()) != 0) {
            // The old object goes back over the new copy (or under a free name) in one step;
            // a folder can't go over a file, so the copy steps aside first.
            if ((errno != ENOTDIR && errno != EISDIR) || !hasName ||
                renameat(dir, intent.name.c_str(), dir, intent.temporary.c_str()) != 0 ||
                renameat(dir, intent.setAside.c_str(), dir, intent.name.c_str()) != 0)
                return Error::fromErrno(kReplayLoc);
        }
    }
    // Comes after the old object is back, since the step above may have just moved the copy to
    // this name. An already missing copy is fine.
    if (exists(dir, intent.temporary) && unlinkat(dir, intent.temporary.c_str(), 0) != 0 &&
        errno != ENOENT)
        return Error::fromErrno(kReplayLoc);
    // Flushes the mended folder before the caller removes the record that could repeat the work.
    fsync(dir);
    return {};
}
} // namespace

void setReplaceIntentFolder(const QString& folder) {
    folderSetting() = folder;
}

// A folder that was set wins. Otherwise a store at "/a/b/scripts" gives "/a/b/Intents". Empty
// means there is no place for records: recording then fails, while replaying has nothing to do.
QString replaceIntentFolder() {
    if (!folderSetting().isEmpty()) return folderSetting();
    const QString store = engineProcess().storePath;
    if (store.isEmpty()) return {};
    return QFileInfo(store).absolutePath() + QStringLiteral("/Intents");
}

Result<QString> recordReplaceIntent(const ReplaceIntent& intent) {
    const QString folder = replaceIntentFolder();
    if (folder.isEmpty() || !QDir().mkpath(folder))
        return Error::posix(ENOENT, kRecordLoc, QStringLiteral("No folder for replace records"));
    QJsonObject record{{QStringLiteral("root"), text(intent.rootPath)},
                       {QStringLiteral("folder"), text(intent.folder)},
                       {QStringLiteral("name"), text(intent.name)},
                       {QStringLiteral("temporary"), text(intent.temporary)},
                       {QStringLiteral("setAside"), text(intent.setAside)},
                       {QStringLiteral("claimed"), intent.claimed}};
    const QByteArray data = QJsonDocument(record).toJson(QJsonDocument::Compact);
    const QString file = folder + QLatin1Char('/') + newUniqueID() + kRecordSuffix;
    const QByteArray partial = QFile::encodeName(file + QStringLiteral(".partial"));
    // O_EXCL refuses a partial file that already exists instead of writing into it.
    UniqueFd fd(::open(partial.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600));
    if (!fd.isValid()) return Error::fromErrno(kRecordLoc);
    if (write(fd.get(), data.constData(), size_t(data.size())) != data.size() ||
        fsync(fd.get()) != 0) {
        // The error is taken before unlink, which may overwrite errno.
        const Error error = Error::fromErrno(kRecordLoc);
        unlink(partial.constData());
        return error;
    }
    // The data is flushed by now, so the final name appears in one step and never stands for a
    // half-written record.
    if (rename(partial.constData(), QFile::encodeName(file).constData()) != 0) {
        const Error error = Error::fromErrno(kRecordLoc);
        unlink(partial.constData());
        return error;
    }
    syncFolder(folder);
    return file;
}

void forgetReplaceIntent(const QString& recordFile) {
    if (recordFile.isEmpty()) return;
    QFile::remove(recordFile);
    // Without this flush a removed record could come back after a crash and be replayed.
    syncFolder(QFileInfo(recordFile).absolutePath());
}

Status replayReplaceIntents(const std::string& rootPath) {
    const QString folder = replaceIntentFolder();
    if (folder.isEmpty()) return {};
    const QStringList records =
        QDir(folder).entryList({QLatin1Char('*') + kRecordSuffix}, QDir::Files, QDir::Name);
    // Only the first failure is answered, but the loop goes on, so one bad record doesn't keep the
    // others from being mended.
    std::optional<Error> firstFailure;
    for (const QString& name : records) {
        const QString file = folder + QLatin1Char('/') + name;
        QFile in(file);
        QJsonObject record;
        if (in.open(QIODevice::ReadOnly)) record = QJsonDocument::fromJson(in.readAll()).object();
        const ReplaceIntent intent{bytes(record.value(QStringLiteral("root"))),
                                   bytes(record.value(QStringLiteral("folder"))),
                                   bytes(record.value(QStringLiteral("name"))),
                                   bytes(record.value(QStringLiteral("temporary"))),
                                   bytes(record.value(QStringLiteral("setAside"))),
                                   record.value(QStringLiteral("claimed")).toBool()};
        // A file that can't be opened or parsed also ends here, as its fields are all empty. An
        // empty folder is allowed, meaning the root's own. This check precedes the root filter, so
        // such a record is reported whichever root is asked for.
        if (intent.rootPath.empty() || intent.name.empty() || intent.temporary.empty() ||
            (intent.setAside.empty() && !intent.claimed)) {
            logMessage(QStringLiteral("Unreadable replace record %1 kept").arg(file));
            if (!firstFailure) firstFailure = Error::posix(EINVAL, kReplayLoc, file);
            continue;
        }
        if (!rootPath.empty() && intent.rootPath != rootPath) continue;
        const Status undone = undo(intent);
        if (!undone) {
            logMessage(QStringLiteral("Couldn't mend the replacement of %1: %2")
                           .arg(file, undone.error().toString()));
            if (!firstFailure) firstFailure = undone.error();
            continue;
        }
        // Should a crash come before this, the next replay finds neither the set-aside nor the
        // temporary name and changes nothing.
        forgetReplaceIntent(file);
    }
    if (firstFailure) return *firstFailure;
    return {};
}

} // namespace vorn::engine
