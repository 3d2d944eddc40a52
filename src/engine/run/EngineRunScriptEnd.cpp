#include "engine/run/EngineRunScript.h"

#include "core/codes/EventCodes.h"
#include "core/model/Root.h"
#include "core/model/RunLog.h"
#include "core/model/RunStatus.h"
#include "core/model/Settings.h"
#include "core/store/ObjectContext.h"
#include "core/store/ObjectStore.h"
#include "core/util/Log.h"
#include "engine/catalog/CatalogFile.h"
#include "engine/run/ArchiveCompression.h"
#include "engine/run/RootRunSteps.h"
#include "engine/runlog/ArchiveURL.h"
#include "engine/running/RunStoppingErrors.h"

#include <QCoreApplication>
#include <QFile>
#include <QSet>

#include <new>

#include <system_error>
#include <utility>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace vorn::engine {

namespace {

QString tr(const char* text) {
    return QCoreApplication::translate("Script", text);
}

// The account that owns the store file: its catalogs belong to it, also when root runs.
std::optional<uid_t> storeOwnerOf(const store::ManagedObject& object) {
    struct stat st {};
    if (object.context() && object.context()->store() &&
        ::stat(QFile::encodeName(object.context()->store()->path()).constData(), &st) == 0)
        return st.st_uid;
    return std::nullopt;
}

bool settingIsOn(const model::Settings* settings, QStringView key) {
    return settings && settings->value(key).toBool();
}

} // namespace

bool EngineRunScript::catalogFilesAsStartingUser() const {
    // A run-as user is taken after the run record is saved and left before the catalog is
    // saved: only the run thread knows when.
    return !takesRunAsUser() && ::geteuid() == ::getuid() && ::getegid() == ::getgid();
}

void EngineRunScript::readRunConfiguration() const {
    (void)allLeafRoots();
    (void)masterRoot();
    (void)hasBeforeActions();
    if (const model::Settings* settings = this->settings()) {
        (void)settings->secondsSlop();
        (void)settings->rulesArray();
    }
}

void EngineRunScript::beginNewRun() {
    ranWhole_ = false;
    readRunConfiguration();
    if (catalog_ || catalogTreeUnread_ || catalogLoading_.valid()) return;
    // Read as the user the preflight reads it as: a script with a run-as user reads its catalog
    // then.
    if (!catalogFilesAsStartingUser()) return;
    const Result<QString> path = catalogStoragePath();
    if (!path) return;
    // With Stillpass on, the scan may want none of the tree: the preflight says so once it has
    // the roots' data.
    catalogGate_ = std::make_shared<CatalogGate>();
    if (!settingIsOn(settings(), u"useMonitorData")) catalogGate_->open(true);
    try {
        catalogLoading_ =
            std::async(std::launch::async,
                       [path = path.value(), owner = storeOwnerOf(*this), gate = catalogGate_] {
                           return loadCatalogFile(path, owner, gate->waitUntilOpen());
                       });
    } catch (const std::system_error&) {
        // No thread to spare: the preflight reads it itself.
    }
}

void EngineRunScript::loadCatalog() {
    if (catalog_ || catalogTreeUnread_) return;
    LoadedCatalog loaded;
    if (catalogLoading_.valid()) {
        // Asked before the preflight knew: the tree is read as ever.
        catalogGate_->open(true);
        loaded = catalogLoading_.get();
    } else {
        const Result<QString> path = catalogStoragePath();
        if (!path) {
            logMessage(path.error().toString());
            catalog_ = std::make_unique<CatalogNode>();
            return;
        }
        loaded = loadCatalogFile(path.value(), storeOwnerOf(*this));
    }
    // A catalog that couldn't be read for want of memory is no empty one to go on with: the run
    // ends as every run without memory does.
    if (loaded.problem && runStoppingEventFor(*loaded.problem) == event::kOutOfMemory)
        throw std::bad_alloc();
    catalog_ = std::move(loaded.root);
    catalogTreeUnread_ = loaded.treeUnread;
    unreadTopDate_ = loaded.unreadTopDate;
    loadedStamp_ = std::move(loaded.stamp);
    // A file that was read (or is missing, as an empty tree is) holds the tree as loaded.
    if (!loaded.problem) catalogOnDisk_ = CatalogOnDisk{loadedStamp_, CatalogNode::changeCount()};
}

CatalogNode& EngineRunScript::rootCatalogNode() {
    loadCatalog();
    if (!catalog_) readUnreadCatalogTree();
    return *catalog_;
}

bool EngineRunScript::rootCatalogDateIs(const QDateTime& date) {
    loadCatalog();
    return catalog_ ? catalog_->modDate() == date : unreadTopDate_ == date;
}

void EngineRunScript::readUnreadCatalogTree() {
    catalogTreeUnread_ = false;
    const Result<QString> path = catalogStoragePath();
    LoadedCatalog loaded;
    if (path) {
        loaded = loadCatalogFile(path.value(), storeOwnerOf(*this));
        if (loaded.problem && runStoppingEventFor(*loaded.problem) == event::kOutOfMemory)
            throw std::bad_alloc();
    } else {
        logMessage(path.error().toString());
    }
    // Replaced since its stamp was read (or gone, or damaged): the file's tree may have been made
    // for other roots, and is dropped as such a catalog is.
    if (!path || loaded.problem || !catalogOnDisk_ || loaded.stamp != catalogOnDisk_->stamp) {
        catalog_ = std::make_unique<CatalogNode>();
        catalogOnDisk_.reset();
        return;
    }
    catalog_ = std::move(loaded.root);
    catalogOnDisk_->changeCount = CatalogNode::changeCount();
}

bool EngineRunScript::catalogUnchangedOnDisk() const {
    return catalogOnDisk_ && catalogOnDisk_->changeCount == CatalogNode::changeCount() &&
           catalogOnDisk_->stamp == loadedStamp_;
}

void EngineRunScript::beginSavingCatalog() {
    if (catalogWriting_.valid() || !catalogFilesAsStartingUser()) return;
    // A catalog still being read ahead (a preflight that failed before it asked) is waited for:
    // the file is neither removed nor replaced under the reading.
    if (catalogLoading_.valid()) loadCatalog();
    forgetRootsFreeOfEncryptedCopies();
    if (!catalog_ || !needCatalog() || catalogUnchangedOnDisk()) return;
    const Result<QString> path = catalogStoragePath();
    if (!path) return;
    // Nothing changes the tree once the run has ended; its new file is written and flushed while
    // the run's roots are, and only put in its place once they have been.
    writtenChangeCount_ = CatalogNode::changeCount();
    try {
        catalogWriting_ =
            std::async(std::launch::async, [root = catalog_.get(), path = path.value(),
                                            owner = storeOwnerOf(*this), stamp = loadedStamp_] {
                return writeCatalogBeside(*root, path, owner, stamp);
            });
    } catch (const std::system_error&) {
        // No thread to spare: saveCatalog writes it itself.
    }
}

void EngineRunScript::saveCatalog() {
    // A catalog written ahead is taken (or, no longer wanted, removed) whatever happens below.
    std::optional<Result<WrittenCatalog>> written;
    if (catalogWriting_.valid()) written.emplace(catalogWriting_.get());
    // A catalog still being read ahead (a preflight that failed before it asked) is waited for:
    // the file is neither removed nor replaced under the reading.
    if (catalogLoading_.valid()) loadCatalog();
    forgetRootsFreeOfEncryptedCopies();
    if (!needCatalog()) {
        written.reset();
        saveStampWithoutCatalog();
        return;
    }
    // A run that changed nothing (Stillpass data that records no change) leaves the file as it is;
    // a tree left unread is the file's.
    if ((catalog_ || catalogTreeUnread_) && catalogUnchangedOnDisk()) return;
    setCurrentItemPath(tr("Saving catalog"));
    const Result<QString> path = catalogStoragePath();
    if (!path) {
        logGlobal(event::kCouldntSaveCatalog, path.error());
        return;
    }
    // What was written ahead holds the tree as it is now, unless something changed it since.
    if (written && *written && writtenChangeCount_ != CatalogNode::changeCount()) written.reset();
    const Status saved = !written   ? saveCatalogFile(rootCatalogNode(), path.value(),
                                                      storeOwnerOf(*this), loadedStamp_)
                         : *written ? (*written)->place()
                                    : Status(written->error());
    if (!saved) {
        catalogOnDisk_.reset();
        logGlobal(event::kCouldntSaveCatalog, saved.error());
        return;
    }
    catalogOnDisk_ = CatalogOnDisk{loadedStamp_, CatalogNode::changeCount()};
}

void EngineRunScript::saveStampWithoutCatalog() {
    // Never read (a preflight that failed before it asked, as the run-as user): what the file
    // remembers is unknown, and it stays as it is.
    if (!catalog_) return;
    catalogOnDisk_.reset();
    if (loadedStamp_.encryptedRoots.isEmpty()) {
        if (Status cleared = clearCatalog(); !cleared) logMessage(cleared.error().toString());
        return;
    }
    const Result<QString> path = catalogStoragePath();
    if (!path) {
        logGlobal(event::kCouldntSaveCatalog, path.error());
        return;
    }
    // The tree stays empty, so the run after reads it as no catalog at all; nor are volumes
    // kept, as no items are that a volume gone missing would make read as deleted.
    CatalogStamp stamp = loadedStamp_;
    stamp.volumeIdentities.clear();
    if (Status saved = saveCatalogFile(CatalogNode(), path.value(), storeOwnerOf(*this), stamp);
        !saved)
        logGlobal(event::kCouldntSaveCatalog, saved.error());
}

void EngineRunScript::compressArchive() {
    auto* log = dynamic_cast<model::RunLog*>(currentRunLog());
    if (!settingIsOn(settings(), u"compressArchive") || !log || log->archiveURL().isEmpty()) return;
    const std::optional<QByteArray> folderBytes = folderOfArchiveURL(log->archiveURL());
    if (!folderBytes || *folderBytes == "/") return;
    const QString folder = QFile::decodeName(*folderBytes);
    setCurrentItemPath(tr("Compressing archive"));
    const ArchiveCompression done = compressArchiveFolder(folder);
    switch (done.outcome) {
    case ArchiveCompression::Outcome::Compressed:
        break;
    case ArchiveCompression::Outcome::FolderNotRemoved:
        logGlobal(event::kCouldntRemoveCompressedArchive, done.error,
                  {{model::rootDetail::kPaths, folder}});
        break;
    case ArchiveCompression::Outcome::NotCompressed:
        logMessage(QStringLiteral("Couldn't compress archive %1").arg(folder));
        if (done.error) logMessage(done.error->toString());
        logGlobal(event::kCouldntCompressArchive, std::nullopt,
                  {{model::rootDetail::kPaths, folder}});
        break;
    }
    setCurrentItemPath(QString());
}

void EngineRunScript::syncWrittenRoots() {
    // A run that changed nothing in the roots has nothing of its own to flush, and a flush of a
    // whole file system waits for everyone else's writes.
    if (!triedWritingRoots_) return;
    QList<model::Root*> written = allLeafRoots();
    if (model::Root* archiveRoot = archive();
        archiveRoot && settingIsOn(settings(), u"archivingEnabled"))
        written.append(archiveRoot->leafRoots());
    // One flush per file system, however many roots share it.
    QSet<dev_t> flushed;
    for (const model::Root* root : written) {
        const QString path = root->localFSPath();
        if (path.isEmpty()) continue;
        const int fd =
            ::open(QFile::encodeName(path).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (fd < 0) continue;
        struct stat st {};
        if (::fstat(fd, &st) == 0 && !flushed.contains(st.st_dev)) {
            flushed.insert(st.st_dev);
            if (::syncfs(fd) != 0)
                logMessage(
                    QStringLiteral("Couldn't flush the volume of %1 (%2)").arg(path).arg(errno));
        }
        ::close(fd);
    }
}

void EngineRunScript::closeRoots(bool bless) {
    // Only what this run opened (or began to open: a failed open may have mounted a volume), and
    // each once, also after a nesting failure closed them early.
    const QList<model::Root*> roots = std::exchange(openedRoots_, {});
    for (model::Root* root : roots) {
        if (bless && !root->localFSPath().isEmpty())
            if (Status blessed = blessForBooting(*root); !blessed) {
                QVariantMap details;
                if (!root->localFSPath().isEmpty())
                    details.insert(model::rootDetail::kPaths, root->localFSPath());
                logGlobal(event::kCouldntMakeBootable, blessed.error(), details);
            }
        root->close();
    }
    if (model::Root* archiveRoot = std::exchange(openedArchive_, nullptr)) archiveRoot->close();
}

void EngineRunScript::volumeDisappeared(const Error& error) {
    if (!vanishedVolume_) vanishedVolume_ = error;
    control_.fatalError();
}

void EngineRunScript::beforeEndRun(int endStatus) {
    if (vanishedVolume_) {
        logGlobal(event::kBaseVanished, vanishedVolume_);
        vanishedVolume_.reset();
    }
    compressArchive();
    if (previewRoot_ && previewRoot_->useMonitorData()) {
        // Only a completed run leaves the monitor data matching the file system.
        if (endStatus == model::kRunStatusCompleted)
            for (model::Root* root : rootsArray())
                validateMonitorData(*root);
        for (model::Root* root : rootsArray())
            saveMonitorData(*root);
    }
    // Whatever the end, the daemon merges this run's monitor data back.
    announceEngineFinished();
    syncWrittenRoots();
    closeRoots(shouldMakeBootable());
}

} // namespace vorn::engine
