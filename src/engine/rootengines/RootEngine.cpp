/*
 * Opens a root's folder, hands out its top item, checks that the folder is still there and manages
 * the root's monitor data. For that data the daemon names a store, openMonitorStore opens it, and
 * monitorData returns the top node of its single RootInfo. prepareMonitorData can do the first two
 * steps for many roots ahead of their scans. Afterwards setMonitorDataValid marks the data and a
 * save keeps the mark. Trouble with monitor data is mostly logged and turns the use or trust flags
 * off; it doesn't make the root itself fail.
 */
#include "engine/rootengines/RootEngine.h"

#include "core/codes/EventCodes.h"
#include "core/ipc/BusNames.h"
#include "core/ipc/DaemonConnection.h"
#include "core/model/AbstractRunLog.h"
#include "core/model/Root.h"
#include "core/model/RunScript.h"
#include "core/model/Settings.h"
#include "core/monitor/FSMonitorData.h"
#include "core/monitor/MonitorModel.h"
#include "core/monitor/RootInfo.h"
#include "core/store/ObjectContext.h"
#include "core/store/ObjectStore.h"
#include "core/store/OpenedStoreFile.h"
#include "core/util/Log.h"
#include "core/util/NameBytes.h"
#include "engine/base/EngineProcess.h"
#include "engine/items/ConcreteItem.h"
#include "engine/roots/ReplaceIntents.h"
#include "engine/roots/RootNameRules.h"

#include <QFile>

#include <cerrno>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

namespace vorn::engine {

namespace {
const QString kRootObjectLoc = QStringLiteral("A735B1D7-47CE-480F-80AE-917383C84CC2");
const QString kRootInfoFetchLoc = QStringLiteral("8EA0C299-97FD-46FA-8E90-F369698883A5");
const QString kRootInfoValidateLoc = QStringLiteral("3167367F-7F24-4F1F-8B54-D95B3E753369");
const QString kRootInfoEntity = QStringLiteral("RootInfo");

// A slow daemon delays the scan of a root by at most this much.
constexpr int kDaemonTimeoutMs = 10'000;

// The daemon keeps the monitor data of a root under the owner of the script store.
uid_t scriptStoreOwner() {
    // The opened file is asked first, since the file behind a path can change after the opening.
    // With neither at hand, the process's effective user is taken.
    if (const EngineProcess& process = engineProcess(); process.store)
        if (const auto& file = process.store->options().openedFile) return file->owner();
    struct stat st;
    const QString store = engineProcess().storePath;
    if (!store.isEmpty() && stat(QFile::encodeName(store).constData(), &st) == 0) return st.st_uid;
    return geteuid();
}

// Fills one log line together with describeFetchError: a fetch that finds two objects gives "2
// objects" and "none", a failed one "none" and the error's text.
QString describeFetch(const Result<QList<store::ManagedObject*>>& infos) {
    return infos.ok() ? QStringLiteral("%1 objects").arg(infos->size()) : QStringLiteral("none");
}

QString describeFetchError(const Result<QList<store::ManagedObject*>>& infos) {
    return infos.ok() ? QStringLiteral("none") : infos.error().toString();
}
} // namespace

RootEngine::~RootEngine() = default;

// Null for a null root too, as dynamic_cast passes null through, so callers test the result once.
RootEngine* engineOf(model::Root* root) {
    return dynamic_cast<RootEngine*>(root);
}

Status RootEngine::openConcreteRoot() {
    model::Root& root = modelRoot();
    const QString path = root.localFSPath();
    if (Status opened = concreteRoot_.open(textToNameBytes(path).toStdString()); !opened)
        return Error(opened.error().domain(), opened.error().code(), kRootObjectLoc,
                     {{QStringLiteral("path"), path}});
    // A replacement that a crash left half done is mended before anything reads the folder.
    const Status replayed = replayReplaceIntents(concreteRoot_.path());
    if (!replayed) logMessage(replayed.error().toString());
    // A failed mending doesn't stop the open; it is logged and remembered here.
    concreteRoot_.unmendedReplacements = !replayed.ok();
    concreteRoot_.names = learnNameRules(concreteRoot_.descriptor());
    concreteRoot_.encrypted = root.encrypted();
    concreteRoot_.modelRoot = &root;
    // Looks the password up at each call, not at the open, so it follows the script's current
    // settings. The root captured by reference must outlive the callback.
    concreteRoot_.password = [&root]() -> std::optional<QByteArray> {
        const model::RunScript* script = root.owner();
        const model::Settings* settings = script ? script->settings() : nullptr;
        return settings ? settings->encryptionPWCString() : std::nullopt;
    };
    return {};
}

Result<std::unique_ptr<ConcreteItem>> RootEngine::concreteItemWithError() {
    model::Root& root = modelRoot();
    // A contained root answers for the one around it, and may pass the call on in turn.
    if (model::Root* contained = root.anyContainedRoot()) {
        if (RootEngine* engine = engineOf(contained)) return engine->concreteItemWithError();
        return Error::posix(ENOENT, kRootObjectLoc, QStringLiteral("A root of no engine class"));
    }
    // Opens the folder on demand, so the caller needn't have done it before.
    if (!concreteRoot_.isOpen())
        if (Status opened = openConcreteRoot(); !opened) return opened.error();
    Result<std::unique_ptr<ConcreteItem>> item = ConcreteItem::make(concreteRoot_, std::string());
    if (!item)
        return Error(item.error().domain(), item.error().code(), kRootObjectLoc,
                     {{QStringLiteral("path"), root.localFSPath()}});
    return item;
}

bool RootEngine::stillExists() {
    model::Root& root = modelRoot();
    const QString path = root.localFSPath();
    bool there = false;
    if (concreteRoot_.isOpen()) {
        // The folder must be the one opened: an unmounted volume leaves an empty mount point.
        there = concreteRoot_.stillThere();
    } else if (!path.isEmpty()) {
        // With no folder open the path is all there is to go by. A failed stat counts as gone,
        // whatever its cause, and so does an empty path.
        struct stat st;
        there = stat(textToNameBytes(path).constData(), &st) == 0;
    }
    if (there) return true;
    reportGlobalEvent(event::kBaseVanished, {{QStringLiteral("Paths"), path}});
    return false;
}

// Without a script or a current run log the event is dropped.
void RootEngine::reportGlobalEvent(int code, const QVariantMap& details) {
    if (const model::RunScript* script = modelRoot().owner())
        if (model::AbstractRunLog* log = script->currentRunLog())
            log->logGlobalEvent(code, std::nullopt, details);
}

// Callers rely on one entry for each engine, in the same order: prepareMonitorData pairs them by
// index and monitorData takes the front one.
std::vector<std::optional<QString>>
RootEngine::askDaemonForMonitorStores(const QList<RootEngine*>& engines) {
    QList<QVariantList> requests;
    for (RootEngine* engine : engines) {
        const model::Root& root = engine->modelRoot();
        requests.append(QVariantList{root.uuid(), qint32(::getpid()), engineProcess().storePath,
                                     root.localFSPath()});
    }
    // A daemon that isn't there answers each at once that no one serves its name.
    const std::vector<ipc::Reply<QString>> answers =
        ipc::vorndMonitorService(kDaemonTimeoutMs)
            .callEachFor<QString>(ipc::kStartNewRunWithRootMethod, requests);
    std::vector<std::optional<QString>> storeUUIDs;
    // A failed reply and an empty UUID both mean that there is no store.
    for (const ipc::Reply<QString>& storeUUID : answers)
        storeUUIDs.push_back(storeUUID && !storeUUID.value().isEmpty()
                                 ? std::optional<QString>(storeUUID.value())
                                 : std::nullopt);
    return storeUUIDs;
}

// Returns whether the context for storeUUID is open at the end. A store already open under that
// UUID is kept as it is.
bool RootEngine::openMonitorStore(const QString& storeUUID) {
    // Each run gets its store from the daemon; a different one replaces what is open.
    if (monitorDataContext_ && monitorStoreUUID_ != storeUUID) releaseMonitorData();
    if (monitorDataContext_) return true;
    const uid_t owner = scriptStoreOwner();
    Result<QString> storePath = ipc::monitorDataStorePathForStoreUUID(storeUUID, owner);
    // The copy lies in a folder its owner can write to: it is opened once, never by its name
    // again, and its journal never through a link (see OpenedStoreFile).
    auto file =
        storePath
            ? store::OpenedStoreFile::open(*storePath, store::OpenedStoreFile::Access::ReadWrite)
            : Result<std::shared_ptr<const store::OpenedStoreFile>>(storePath.error());
    // With owner 501, a file of user 501 or of root (0) passes, while one of user 502 becomes an
    // EPERM error.
    if (file && (*file)->owner() != owner && (*file)->owner() != 0)
        file = Error::posix(
            EPERM, QStringLiteral("5B1D08E3-9C47-4A2F-B6E0-73D4A19F2C85"),
            QStringLiteral("The monitor-data store %1 is not its owner's").arg(*storePath));
    // The daemon trusts no monitor data after a restart, so a system crash loses nothing that a
    // wait for the disk at each save would keep: the saves don't wait for it.
    auto opened = file ? store::ObjectStore::open(*file, monitor::monitorModelWithClasses(),
                                                  store::OpenMode::ReadWrite, {.durable = false})
                       : Result<std::shared_ptr<store::ObjectStore>>(file.error());
    auto context = opened ? store::ObjectContext::create(*opened)
                          : Result<std::unique_ptr<store::ObjectContext>>(opened.error());
    // An error from the path, the file, the ownership check or the store is carried along to here,
    // so one log line covers them all.
    if (!context) {
        logMessage(
            QStringLiteral("Couldn't make monitorDataContext: %1").arg(context.error().toString()));
        return false;
    }
    // The three members are set after the last step that can fail, so a failure leaves no
    // half-open store behind.
    monitorStore_ = *opened;
    monitorDataContext_ = std::move(*context);
    monitorStoreUUID_ = storeUUID;
    return true;
}

// Asks for all the engines in one batch. Each answer waits in preparedStoreUUID_ for that engine's
// next monitorData call.
void RootEngine::prepareMonitorData(const QList<RootEngine*>& engines) {
    if (engines.isEmpty()) return;
    std::vector<std::optional<QString>> storeUUIDs = askDaemonForMonitorStores(engines);
    for (qsizetype i = 0; i < engines.size(); ++i) {
        // A store that can't be opened now is tried again, as ever, when the scan asks.
        if (storeUUIDs[size_t(i)]) (void)engines[i]->openMonitorStore(*storeUUIDs[size_t(i)]);
        // Kept even when empty: the outer optional says that the daemon was asked, the inner one
        // what it answered. The move comes last because the line above still reads the UUID.
        engines[i]->preparedStoreUUID_ = std::move(storeUUIDs[size_t(i)]);
    }
}

// True needs a single RootInfo, marked valid, whose top node lists no children. The prepared
// answer is read but not used up, so monitorData can still take it.
bool RootEngine::preparedDataRecordsNoChange() {
    // A context left open under another UUID doesn't count: it must be the store the daemon named
    // in the prepared answer.
    if (!preparedStoreUUID_ || !*preparedStoreUUID_ || !monitorDataContext_ ||
        monitorStoreUUID_ != **preparedStoreUUID_)
        return false;
    try {
        const Result<QList<store::ManagedObject*>> infos =
            monitorDataContext_->fetch(kRootInfoEntity);
        if (!infos || infos->size() != 1) return false;
        auto* info = dynamic_cast<monitor::RootInfo*>(infos->first());
        monitor::FSMonitorData* top = info ? info->monitorData() : nullptr;
        return top && info->validData() && top->childrenNames().isEmpty();
    } catch (const std::exception&) {
        return false;
    }
}

// Returns the top node or null. The flags are turned off here but never on, so a false passed in
// stays false.
monitor::MonitorDataNode* RootEngine::monitorData(bool& useMonitorData, bool& trustMonitorData) {
    auto none = [&]() -> monitor::MonitorDataNode* {
        useMonitorData = false;
        trustMonitorData = false;
        return nullptr;
    };
    // The prepared answer serves one call: exchange empties it, and the next call asks the daemon
    // afresh. If the daemon was asked and named no store, the inner optional is empty and the call
    // ends in none() without asking again.
    const std::optional<QString> storeUUID = preparedStoreUUID_
                                                 ? *std::exchange(preparedStoreUUID_, std::nullopt)
                                                 : askDaemonForMonitorStores({this}).front();
    if (!storeUUID || !openMonitorStore(*storeUUID)) return none();

    const Result<QList<store::ManagedObject*>> infos = monitorDataContext_->fetch(kRootInfoEntity);
    // The store must hold exactly one RootInfo; with none or two there is no telling which data is
    // the root's.
    if (!infos || infos->size() != 1) {
        logMessage(QStringLiteral("Invalid return from fetch request to find RootInfo entity: %1 "
                                  "(error %2) (loc %3)")
                       .arg(describeFetch(infos), describeFetchError(infos), kRootInfoFetchLoc));
        return none();
    }
    auto* info = dynamic_cast<monitor::RootInfo*>(infos->first());
    monitor::FSMonitorData* top = info ? info->monitorData() : nullptr;
    // Use and trust are separate: a top node whose RootInfo isn't marked valid can still be used,
    // but not trusted.
    if (!top) useMonitorData = false;
    if (!info || !info->validData()) trustMonitorData = false;
    // A root that may still hold encrypted copies from before is scanned whole, so that none
    // is missed.
    if (concreteRoot_.formerlyEncrypted) trustMonitorData = false;
    return top;
}

// Contained roots come first, each with its own context. The mark is set on the object in the
// context, so saveMonitorDataContext or releaseMonitorData has to follow to save it.
void RootEngine::setMonitorDataValid(bool valid) {
    for (model::Root* contained : modelRoot().containedRootsArray())
        if (RootEngine* engine = engineOf(contained)) engine->setMonitorDataValid(valid);
    if (!monitorDataContext_) return;
    // A standard exception ends in a log line, so it doesn't reach the caller or stop the other
    // roots.
    try {
        const Result<QList<store::ManagedObject*>> infos =
            monitorDataContext_->fetch(kRootInfoEntity);
        if (infos && infos->size() == 1) {
            if (auto* info = dynamic_cast<monitor::RootInfo*>(infos->first()))
                info->setValidData(valid);
        } else {
            logMessage(
                QStringLiteral("Invalid return from fetch request to find RootInfo entity: %1 "
                               "(error %2) (loc %3)")
                    .arg(describeFetch(infos), describeFetchError(infos), kRootInfoValidateLoc));
        }
    } catch (const std::exception& e) {
        logMessage(QStringLiteral("Exception thrown validating monitor data context for %1: %2")
                       .arg(modelRoot().uuid(), QString::fromUtf8(e.what())));
    }
}

// A failed save is logged and the remaining roots still get theirs. The contexts stay open, unlike
// after releaseMonitorData.
void RootEngine::saveMonitorDataContext() {
    for (model::Root* contained : modelRoot().containedRootsArray())
        if (RootEngine* engine = engineOf(contained)) engine->saveMonitorDataContext();
    if (!monitorDataContext_) return;
    try {
        if (Status saved = monitorDataContext_->save(); !saved)
            logMessage(QStringLiteral("Couldn't save monitor data context for %1: %2")
                           .arg(modelRoot().uuid(), saved.error().toString()));
    } catch (const std::exception& e) {
        logMessage(QStringLiteral("Exception thrown saving monitor data context for %1: %2")
                       .arg(modelRoot().uuid(), QString::fromUtf8(e.what())));
    }
}

// Releases this root's data but not that of contained roots. With nothing open it changes nothing,
// so it may be called again.
void RootEngine::releaseMonitorData() {
    // The save must come before the reset, which drops the context. Its result is ignored, so an
    // error it returns doesn't hold up the release.
    if (monitorDataContext_) (void)monitorDataContext_->save();
    // The context goes before the store it was created on.
    monitorDataContext_.reset();
    monitorStore_.reset();
    monitorStoreUUID_.clear();
}

} // namespace vorn::engine
