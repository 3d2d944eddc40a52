#pragma once

#include "core/model/ScriptsModel.h"
#include "core/store/ManagedObject.h"
#include "core/store/ObjectContext.h"
#include "core/store/ObjectStore.h"

#include <QString>
#include <QStringList>

#include <memory>
#include <stdexcept>

namespace vorn::test {

// A script store made the way the application makes one, holding one run script of that name.
inline void makeStoreWithRunScript(const QString& storePath, const QString& scriptName) {
    auto store = store::ObjectStore::open(storePath, model::scriptsModelWithClasses(),
                                          store::OpenMode::ReadWriteCreate)
                     .value();
    auto context = store::ObjectContext::create(store).value();
    store::ManagedObject* script = context->insert(QStringLiteral("RunScript"));
    script->setValue(u"name", scriptName);
    script->setToOne(u"settings", context->insert(QStringLiteral("Settings")));
    if (const Status saved = context->save(); !saved)
        throw std::runtime_error(saved.error().toString().toStdString());
}

// Gives the script a folder root for each path, in that order.
inline void addFolderRoots(store::ObjectContext& context, store::ManagedObject* script,
                           const QStringList& folders) {
    for (int i = 0; i < folders.size(); ++i) {
        store::ManagedObject* root = context.insert(QStringLiteral("PathRoot"));
        root->setValue(u"path", folders.at(i));
        root->setValue(u"order", i);
        script->addToMany(u"roots", root);
    }
}

// A store holding one run script of that name that backs the first folder up onto the others.
inline store::ManagedObject*
makeStoreWithBackupScript(const QString& storePath, const QString& scriptName,
                          const QStringList& folders,
                          std::unique_ptr<store::ObjectContext>& context) {
    makeStoreWithRunScript(storePath, scriptName);
    context = store::ObjectContext::create(
                  store::ObjectStore::open(storePath, model::scriptsModelWithClasses(),
                                           store::OpenMode::ReadWrite)
                      .value())
                  .value();
    store::ManagedObject* script = context->fetch(QStringLiteral("RunScript")).value().first();
    addFolderRoots(*context, script, folders);
    for (store::ManagedObject* root : script->toMany(u"roots"))
        if (root->value(u"order").toInt() == 0) script->setToOne(u"masterRoot", root);
    return script;
}

// A context on the store as another process sees it now, to read what a run left there.
inline std::unique_ptr<store::ObjectContext> readStore(const QString& storePath) {
    return store::ObjectContext::create(store::ObjectStore::open(storePath,
                                                                 model::scriptsModelWithClasses(),
                                                                 store::OpenMode::ReadOnly)
                                            .value())
        .value();
}

} // namespace vorn::test
