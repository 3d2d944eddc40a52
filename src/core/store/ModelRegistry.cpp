/*
 * Keeps one process-wide hash from a model's own name to the model, with a mutex held through each
 * call.
 */
#include "core/store/ModelRegistry.h"

#include "core/store/StoreError.h"

#include <QHash>

#include <mutex>

namespace vorn::store {

namespace {
std::mutex gMutex;
// Created on first use. The reference gives direct access to the hash, so callers must hold
// gMutex.
QHash<QString, Model>& models() {
    static QHash<QString, Model> all;
    return all;
}
} // namespace

void ModelRegistry::add(const Model& model) {
    std::lock_guard lock(gMutex);
    models().insert(model.name(), model);
}

Result<Model> ModelRegistry::model(const QString& versionName) {
    std::lock_guard lock(gMutex);
    auto it = models().constFind(versionName);
    if (it == models().cend())
        return Error::vorn(
            kStoreUnknownModel, QStringLiteral("C745A617-441D-41A4-BED2-1CE88600CA7E"),
            QStringLiteral("No model is registered for the version \"%1\"").arg(versionName));
    // The copy is made before the lock is released, so a concurrent add() can't replace the entry
    // while it is read.
    return *it;
}

bool ModelRegistry::contains(const QString& versionName) {
    std::lock_guard lock(gMutex);
    return models().contains(versionName);
}

QStringList ModelRegistry::names() {
    std::lock_guard lock(gMutex);
    QStringList names = models().keys();
    names.sort();
    return names;
}

} // namespace vorn::store
