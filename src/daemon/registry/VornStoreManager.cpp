#include "daemon/registry/VornStoreManager.h"

#include "core/model/ModelNames.h"
#include "core/model/Script.h"
#include "core/store/ObjectStore.h"
#include "core/util/Log.h"
#include "daemon/registry/StoreSnapshot.h"

#include <QFile>

#include <cerrno>

namespace vorn::daemon {

std::shared_ptr<VornStoreManager> VornStoreManager::open(const QString& path, uid_t owner,
                                                         const store::Model& model,
                                                         const QString& copyFolder) {
    std::shared_ptr<VornStoreManager> manager(new VornStoreManager(path, owner));
    Result<QString> copy = takeStoreSnapshot(path, owner, copyFolder);
    if (!copy.ok()) {
        if (copy.error().domain() == errorDomain::posix && copy.error().code() == ENOENT)
            logMessage(QStringLiteral("VornStoreManager: store didn't exist: %1").arg(path));
        else
            logMessage(QStringLiteral("VornStoreManager: couldn't read the store %1: %2")
                           .arg(path, copy.error().toString()));
        return nullptr;
    }
    manager->copyPath_ = *copy;

    Result<QMap<QString, QString>> metadata = store::ObjectStore::readMetadata(*copy);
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
        store::ObjectStore::open(*copy, model, store::OpenMode::ReadOnly);
    Result<std::unique_ptr<store::ObjectContext>> context =
        opened.ok() ? store::ObjectContext::create(*opened)
                    : Result<std::unique_ptr<store::ObjectContext>>(opened.error());
    if (!context.ok()) {
        logMessage(QStringLiteral("VornStoreManager: couldn't create MOC"));
        logMessage(context.error().toString());
        return nullptr;
    }
    manager->context_ = std::move(*context);
    if (const std::optional<QList<model::Script*>> scripts = manager->scripts())
        for (const model::Script* script : *scripts)
            manager->scriptUUIDs_.insert(script->uuid());
    return manager;
}

VornStoreManager::~VornStoreManager() {
    context_.reset();
    if (!copyPath_.isEmpty()) QFile::remove(copyPath_);
}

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
