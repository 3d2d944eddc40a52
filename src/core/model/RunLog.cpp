/*
 * Derives the paths of a run record's two files from the store's path and the record's uuid, and
 * deletes those files. Working out a path and removing the files both begin with the same check of
 * uuid and store, before either is used to build a file name. The path getters may create the
 * folder and keep the path once it is known; the removal doesn't use the kept path. Failures come
 * back as Result or Status values.
 */
#include "core/model/RunLog.h"

#include "core/model/BatchRunLog.h"
#include "core/model/StoreFolders.h"
#include "core/store/ObjectContext.h"
#include "core/store/ObjectStore.h"
#include "core/util/OwnedFolder.h"
#include "core/util/UniqueID.h"

#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace vorn::model {

namespace {

const QString kRunsFolderName = QStringLiteral("Runs");

// The store path of a record whose uuid may name a file.
Result<QString> storePathForFiles(const RunLog& log) {
    // The uuid becomes a path component, so one holding a slash or ".." could lead out of the
    // folder; a canonical UUID can hold neither.
    if (!isCanonicalUuid(log.uuid()))
        return Error::vorn(1, QStringLiteral("CBF8C0A5-896A-444F-9D9B-C41515F4DABC"),
                           QStringLiteral("The run record's identifier can't name a run-log file"))
            .with(QStringLiteral("uuid"), log.uuid());
    if (!log.context() || !log.context()->store())
        return Error::vorn(2, QStringLiteral("D7364625-35E9-4249-BD6B-FBD00725BA8E"),
                           QStringLiteral("The run record belongs to no store"));
    return log.context()->store()->path();
}

Status unlinkIfPresent(int folder, const QByteArray& name, const QString& folderPath,
                       const char* errorLoc) {
    // ENOENT counts as success, so a removal that failed halfway can be repeated.
    if (unlinkat(folder, name.constData(), 0) != 0 && errno != ENOENT)
        return Error::fromErrno(
            QString::fromLatin1(errorLoc),
            QStringLiteral("Couldn't delete %1/%2").arg(folderPath, QFile::decodeName(name)));
    return {};
}

} // namespace

QString detailsFilePathFor(const QString& logFilePath) {
    return logFilePath + QStringLiteral("-D");
}

Result<QString> RunLog::logFilePath() {
    // Kept after the first success; a failure leaves it empty, so the next call tries again.
    if (!logFilePath_.isEmpty()) return logFilePath_;
    const Result<QString> storePath = storePathForFiles(*this);
    if (!storePath) return storePath.error();
    const Result<QString> folder = privateFolderBesideStore(
        storePath.value(), kRunsFolderName, QStringLiteral("2F9FBE76-BD81-44C7-A64D-44CDAE80B53D"));
    if (!folder) return folder.error();
    logFilePath_ = folder.value() + QLatin1Char('/') + uuid();
    return logFilePath_;
}

Result<QString> RunLog::detailsFilePath() {
    const Result<QString> log = logFilePath();
    if (!log) return log.error();
    return detailsFilePathFor(log.value());
}

Status RunLog::removeFiles() const {
    // Worked out afresh, so that removing a record's files never makes the folder.
    const Result<QString> storePath = storePathForFiles(*this);
    if (!storePath) return storePath.error();
    const QString folder =
        QFileInfo(storePath.value()).absolutePath() + QLatin1Char('/') + kRunsFolderName;
    struct stat store;
    // The store file's owner is needed below: it is the owner that the folder is opened against.
    if (stat(QFile::encodeName(storePath.value()).constData(), &store) != 0)
        return Error::fromErrno(
            QStringLiteral("9F0A9A60-D29C-473A-B533-405D723D009B"),
            QStringLiteral("Couldn't look at the store %1").arg(storePath.value()));
    // Removed relative to the checked folder: a link in place of "Runs" must not lead a root
    // process into removing files of another folder.
    const Result<UniqueFd> runs = openOwnedFolder(
        folder, store.st_uid, QStringLiteral("64187685-5CB8-4CDB-BF42-88C880FA8D98"));
    if (!runs) {
        const Error& error = runs.error();
        // No folder means no files, so ENOENT ends in success; any other error is passed on.
        return error.domain() == errorDomain::posix && error.code() == ENOENT ? Status() : error;
    }
    // The names are relative to the open folder: the bare uuid, then the uuid with "-D".
    const QByteArray log = QFile::encodeName(uuid());
    const Status removedLog =
        unlinkIfPresent(runs->get(), log, folder, "64187685-5CB8-4CDB-BF42-88C880FA8D98");
    const Status removedDetails =
        unlinkIfPresent(runs->get(), QFile::encodeName(detailsFilePathFor(uuid())), folder,
                        "2E95CD76-1666-4C9A-B61F-A93E6FD06B90");
    // Both deletions have been tried by now, even if the first failed; when both fail, the log
    // file's error is the one returned.
    return removedLog ? removedDetails : removedLog;
}

BatchRunLog* RunLog::parentBatchRun() const {
    return toOneAs<BatchRunLog>(u"parentBatchRun");
}

QString RunLog::description() const {
    return QStringLiteral("RunLog(0x%1): %2")
        .arg(quintptr(this), 0, 16)
        .arg(startTime().toLocalTime().toString(Qt::ISODate));
}

} // namespace vorn::model
