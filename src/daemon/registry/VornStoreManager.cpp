/*
 * Opens a user's store by way of a private copy: the file is examined, room is reserved in the
 * owner's budget, the copy is made, and its version is checked before it is opened read-only. Each
 * step needs the one before, and a failure at any of them is logged and gives null. The manager
 * owns the copy and its share of the budget, so both go when its last holder lets go.
 */
#include "daemon/registry/VornStoreManager.h"

#include "core/model/ModelNames.h"
#include "core/model/Script.h"
#include "core/store/ObjectStore.h"
#include "core/util/Log.h"
#include "daemon/userstores/StoreSnapshot.h"

#include <QFile>
#include <QUuid>

#include <algorithm>
#include <cerrno>

namespace vorn::daemon {

namespace {

// Also logs a refused reservation, which is a posix error too but not ENOENT.
void logUnread(const QString& path, const Error& error) {
    if (error.domain() == errorDomain::posix && error.code() == ENOENT)
        logMessage(QStringLiteral("VornStoreManager: store didn't exist: %1").arg(path));
    else
        logMessage(QStringLiteral("VornStoreManager: couldn't read the store %1: %2")
                       .arg(path, error.toString()));
}

// The most the copy of the examined file may take: what the file takes, with a little room for
// the blocks of another file system.
std::uint64_t roomForCopy(const struct stat& status) {
    // Rounds up to a multiple of 64 KiB and adds 64 KiB more. A file of 200 blocks takes 102400
    // bytes, which rounds to 131072 and gives 196608; a file with no blocks gets 65536. st_blocks
    // counts units of 512 bytes whatever the file system's block size.
    constexpr std::uint64_t kSlack = 64 << 10;
    const std::uint64_t allocated = std::uint64_t(status.st_blocks) * 512;
    return std::min(kMaxStoreBytes, (allocated + kSlack - 1) / kSlack * kSlack + kSlack);
}

} // namespace

std::shared_ptr<VornStoreManager> VornStoreManager::open(const QString& path, uid_t owner,
                                                         const store::Model& model,
                                                         const QString& copyFolder,
                                                         StoreCopyBudget& budget) {
    std::shared_ptr<VornStoreManager> manager(new VornStoreManager(path, owner));
    // Comes before the reservation because its status gives the size to ask for, and a file
    // refused here uses none of the budget.
    Result<ExaminedUserFile> examined = examineUserStoreFile(path, {.owner = owner});
    if (!examined.ok()) {
        logUnread(path, examined.error());
        return nullptr;
    }
    const std::uint64_t room = roomForCopy(examined->status);
    Result<std::unique_ptr<StoreCopyBudget::Share>> share = budget.reserve(owner, path, room);
    if (!share.ok()) {
        logUnread(path, share.error());
        return nullptr;
    }
    // A fresh name each time: during a refresh the manager being replaced may still be reading its
    // own copy in the same folder.
    const QString copy = copyFolder + QLatin1Char('/') +
                         QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper() +
                         QStringLiteral(".vorndata");
    Result<std::uint64_t> copied =
        takeStoreSnapshot(path, {.file = {.owner = owner}, .maxData = room}, copy);
    if (!copied.ok()) {
        logUnread(path, copied.error());
        return nullptr;
    }
    // From here on the manager's destructor deletes the copy, so the failing returns below need no
    // cleanup of their own.
    manager->copyPath_ = copy;
    manager->copyShare_ = std::move(*share);
    manager->copyShare_->settle(*copied);

    Result<QMap<QString, QString>> metadata = store::ObjectStore::readMetadata(copy);
    if (!metadata.ok()) {
        logMessage(QStringLiteral("VornStoreManager: couldn't get store metadata, error %1")
                       .arg(metadata.error().toString()));
        return nullptr;
    }
    // Upgrading an older store is the application's business; the daemon never migrates.
    const QString version = metadata->value(store::kStoreVersionKey, QStringLiteral("Scripts_v0"));
    if (version != model::kScriptsModelName) {
        logMessage(QStringLiteral(
            "VornStoreManager: vornd doesn't understand this version of the file format"));
        return nullptr;
    }
    Result<std::shared_ptr<store::ObjectStore>> opened =
        store::ObjectStore::open(copy, model, store::OpenMode::ReadOnly);
    // Passes on the error of the failed opening, so one check below handles both steps.
    Result<std::unique_ptr<store::ObjectContext>> context =
        opened.ok() ? store::ObjectContext::create(*opened)
                    : Result<std::unique_ptr<store::ObjectContext>>(opened.error());
    if (!context.ok()) {
        logMessage(QStringLiteral("VornStoreManager: couldn't create MOC"));
        logMessage(context.error().toString());
        return nullptr;
    }
    manager->context_ = std::move(*context);
    // When the scripts can't be fetched the store still opens, with an empty set of UUIDs.
    if (const std::optional<QList<model::Script*>> scripts = manager->scripts())
        for (const model::Script* script : *scripts)
            manager->scriptUUIDs_.insert(script->uuid());
    return manager;
}

VornStoreManager::~VornStoreManager() {
    // The context goes first, so the database is no longer in use by it when its file is removed.
    // copyPath_ is empty when opening failed before a copy was made. The budget share is a member,
    // given back only after this body, once the removal has been tried.
    context_.reset();
    if (!copyPath_.isEmpty()) QFile::remove(copyPath_);
}

// No value means the fetch failed; a store without scripts gives an empty list, and callers must
// keep the two apart.
std::optional<QList<model::Script*>> VornStoreManager::scripts() const {
    Result<QList<store::ManagedObject*>> fetched = context_->fetch(QStringLiteral("Script"));
    if (!fetched.ok()) {
        logMessage(QStringLiteral("(loc: %1) Couldn't get scripts: %2")
                       .arg(QStringLiteral("BB49F319-1BC2-45CD-9AA0-6F0BCDE36F87"),
                            fetched.error().toString()));
        return std::nullopt;
    }
    QList<model::Script*> scripts;
    scripts.reserve(fetched->size());
    for (store::ManagedObject* object : *fetched)
        if (auto* script = dynamic_cast<model::Script*>(object)) scripts.append(script);
    return scripts;
}

} // namespace vorn::daemon
