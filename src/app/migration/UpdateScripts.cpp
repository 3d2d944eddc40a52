/*
 * Converts a store by reading its objects through one context and building their copies through a
 * second one. open() must succeed before doUpdate(), which runs the loop check, then the
 * preferences, the settings and the scripts, and stops at the first failure. The passes share a
 * map from old object identity to copy, so settings copied in their own pass are found again when
 * their script is converted. They also share a set of refused identities that keeps damaged
 * objects out of the recursion. Relationships are followed by hand, entity by entity, while
 * attributes go through one generic copy.
 */
#include "app/migration/UpdateScripts.h"

#include "app/migration/MigrationErrors.h"
#include "app/migration/StoreFileSwap.h"
#include "core/model/EarlierScriptsModels.h"
#include "core/model/ObjectLoops.h"
#include "core/model/ScriptsModel.h"
#include "core/store/ManagedObject.h"
#include "core/store/ModelRegistry.h"
#include "core/store/ObjectStore.h"
#include "core/util/Log.h"

#include <QFile>
#include <QFileInfo>

namespace vorn::app {

namespace {

// The lookup comes after both registrations, since a step asks for two models by name. A failed
// lookup is returned as it came, so the caller gets the registry's own error.
Result<store::Model> plainModel(const QString& versionName) {
    model::registerModels();
    model::registerEarlierScriptsModels();
    Result<store::Model> model = store::ModelRegistry::model(versionName);
    // No entity class's code may run while a store is converted.
    if (model.ok()) model->clearClasses();
    return model;
}

// The journal goes with its store: left behind, it could be taken for the journal of the next file
// made under the same name. The results are ignored because a missing file is a normal case here.
void removeStoreFile(const QString& path) {
    QFile::remove(path);
    QFile::remove(path + QStringLiteral("-journal"));
}

} // namespace

UpdateScripts::UpdateScripts() = default;

// A step dropped between open() and doUpdate() still releases everything in the order close()
// needs. The ".new" file then stays until the next open() of the same store removes it.
UpdateScripts::~UpdateScripts() {
    close();
}

// The order matters: the map points at objects of the new context, and the contexts were created
// on the stores, so each goes before what it depends on. The refused lists are kept, because
// refusedScripts() is read after doUpdate() has closed the step. Calling it twice does no harm.
void UpdateScripts::close() {
    correspondence_.clear();
    oldContext_.reset();
    newContext_.reset();
    oldStore_.reset();
    newStore_.reset();
}

Status UpdateScripts::open(const QString& storePath) {
    storePath_ = storePath;
    tempNewStorePath_ = storePath + QStringLiteral(".new");
    // The new store must start empty, or objects from an interrupted run would mix with the copies
    // made now.
    removeStoreFile(tempNewStorePath_);
    if (!QFileInfo::exists(storePath)) {
        logMessage(QStringLiteral("Existing store didn't exist"));
        return Error::vorn(kMigrationStoreMissing,
                           QStringLiteral("5B8E0A43-1D6C-4F2B-9A07-C3E4F5168D92"),
                           QStringLiteral("There is no store at %1 to convert").arg(storePath))
            .with(QStringLiteral("path"), storePath);
    }
    // Only whether the metadata can be read counts here; the values are not used. Nothing is open
    // yet, so a file that is no readable store ends the step with nothing to undo.
    if (auto metadata = store::ObjectStore::readMetadata(storePath); !metadata.ok()) {
        logMessage(
            QStringLiteral("Can't get existing store type (%1)").arg(metadata.error().toString()));
        return metadata.error();
    }
    // Both models are fetched before any store is opened, so an unknown version name fails without
    // a new file having been made.
    Result<store::Model> oldModel = plainModel(oldVersion());
    if (!oldModel.ok()) return oldModel.error();
    Result<store::Model> newModel = plainModel(newVersion());
    if (!newModel.ok()) return newModel.error();

    // Read-write, so that a journal left by a write that was cut short is rolled back.
    auto oldStore = store::ObjectStore::open(storePath, *oldModel, store::OpenMode::ReadWrite);
    if (!oldStore.ok()) {
        logMessage(
            QStringLiteral("Can't open existing store (%1)").arg(oldStore.error().toString()));
        return oldStore.error();
    }
    oldStore_ = *oldStore;
    auto newStore =
        store::ObjectStore::open(tempNewStorePath_, *newModel, store::OpenMode::ReadWriteCreate);
    if (!newStore.ok()) {
        logMessage(QStringLiteral("Can't open new store (%1)").arg(newStore.error().toString()));
        // oldStore_ is already set at this point, so close() lets go of it; the removal then takes
        // whatever the failed attempt left at the new path.
        close();
        removeStoreFile(tempNewStorePath_);
        return newStore.error();
    }
    newStore_ = *newStore;
    auto oldContext = store::ObjectContext::create(oldStore_);
    auto newContext = store::ObjectContext::create(newStore_);
    // The contexts stay in locals until both exist. newContext_ is therefore set only for a
    // completely opened step, which is what doUpdate() tests. If both fail, the old one's error is
    // reported.
    if (!oldContext.ok() || !newContext.ok()) {
        close();
        removeStoreFile(tempNewStorePath_);
        return oldContext.ok() ? newContext.error() : oldContext.error();
    }
    oldContext_ = std::move(oldContext).value();
    newContext_ = std::move(newContext).value();
    return {};
}

// Each stage runs only if the one before it succeeded, so done holds the first error when the
// chain of conditions ends. As close() empties newContext_, a second call without a new open()
// gets the "not opened" error.
Status UpdateScripts::doUpdate() {
    Status done = newContext_
                      ? Status()
                      : Status(Error::vorn(kMigrationStoreMissing,
                                           QStringLiteral("0E6D3B2F-97A4-4C18-B5E1-6A2F8C4D0B73"),
                                           QStringLiteral("The step was not opened")));
    // This has to come before the passes, because they recurse through the relationships and would
    // not end on objects that contain themselves.
    if (done.ok()) done = refuseLoopingScripts();
    if (done.ok()) done = convertStoreInformation();
    if (done.ok()) done = convertAllSettings();
    if (done.ok()) done = convertScripts();
    if (done.ok()) done = newContext_->save();
    // Stamped before the swap: a chain that stops after it leaves a store that says what it is.
    if (done.ok()) done = newStore_->setMetadataValue(store::kStoreVersionKey, newVersion());
    // Runs on success and on failure alike: both stores must be let go before their files are
    // swapped or removed.
    close();
    if (!done.ok()) {
        removeStoreFile(tempNewStorePath_);
        return done;
    }
    // With the store at "/data/store" and an old version of "Scripts_v2", the kept file is
    // "/data/store-Scripts_v2".
    const QString keptPath = QStringLiteral("%1-%2").arg(storePath_, oldVersion());
    done = replaceStoreKeepingOld(storePath_, tempNewStorePath_, keptPath);
    if (!done.ok()) removeStoreFile(tempNewStorePath_);
    return done;
}

// --- The graph walk ---

Status UpdateScripts::refuseLoopingScripts() {
    // Settings are checked on their own as well as through scripts, since convertAllSettings()
    // reaches them directly. A refused one is only logged: refusedScripts_ lists scripts alone.
    Result<QList<Object*>> settings = oldObjectsOfEntity(QStringLiteral("Settings"));
    if (!settings.ok()) return settings.error();
    for (const Object* s : *settings)
        if (Status sound = model::checkSettingsLoops(*s); !sound) {
            logMessage(QStringLiteral("%1: left out of the upgrade of %2")
                           .arg(sound.error().description(), storePath_));
            refused_.insert(s->objectID());
        }
    Result<QList<Object*>> scripts = oldObjectsOfEntity(QStringLiteral("Script"));
    if (!scripts.ok()) return scripts.error();
    for (const Object* script : *scripts) {
        // A batch converts without its damaged scripts: each is checked on its own.
        const Status sound = model::checkScriptLoops(*script, false);
        if (sound.ok()) continue;
        Error refusal = sound.error();
        // Names the file that doUpdate() will make in the swap, so this pattern must stay the same
        // as that of keptPath there.
        refusal.with(QStringLiteral("keptStore"),
                     QStringLiteral("%1-%2").arg(storePath_, oldVersion()));
        logMessage(QStringLiteral("%1: left out of the upgrade of %2")
                       .arg(refusal.description(), storePath_));
        refused_.insert(script->objectID());
        // The settings are refused along with their script, or convertAllSettings() would still
        // copy them into the new store, with the script that used them left out.
        if (const Object* own = script->toOne(u"settings")) refused_.insert(own->objectID());
        refusedScripts_.append(std::move(refusal));
    }
    return {};
}

// Identity is compared, not the pointer, so the answer is the same whether the object came from a
// fetch or through a relationship.
bool UpdateScripts::isRefused(const Object* old) const {
    return refused_.contains(old->objectID());
}

// Only the first object is carried over. A store without preferences is no failure: the new one
// then gets none from this pass.
Status UpdateScripts::convertStoreInformation() {
    Result<QList<Object*>> preferences = oldObjectsOfEntity(QStringLiteral("UserPreferences"));
    if (!preferences.ok()) return preferences.error();
    if (!preferences->isEmpty()) directlyConvertObject(preferences->first(), true);
    return {};
}

// Covers settings that no script refers to as well. Those of scripts are copied here too, and
// convertScript() later finds the copies in the map and links them.
Status UpdateScripts::convertAllSettings() {
    Result<QList<Object*>> settings = oldObjectsOfEntity(QStringLiteral("Settings"));
    if (!settings.ok()) return settings.error();
    for (Object* s : *settings) {
        if (isRefused(s)) continue;
        if (Converted c = convertSettings(s); !c.ok()) return c.error();
    }
    return {};
}

// The fetch includes sub-entities, so a script inside a batch turns up both here and as a member.
// Whichever comes first makes the copy and the other finds it, so the order of the list doesn't
// matter.
Status UpdateScripts::convertScripts() {
    Result<QList<Object*>> scripts = oldObjectsOfEntity(QStringLiteral("Script"));
    if (!scripts.ok()) return scripts.error();
    for (Object* s : *scripts) {
        if (isRefused(s)) continue;
        if (Converted c = convertScript(s); !c.ok()) return c.error();
    }
    return {};
}

// This is the form that steps override. Batch members are converted through it too, so an override
// that leaves out run logs holds for them as well.
UpdateScripts::Converted UpdateScripts::convertScript(Object* script) {
    return convertScript(script, true);
}

UpdateScripts::Converted UpdateScripts::convertScript(Object* old, bool withRunLogs) {
    if (!old) return nullptr;
    if (Object* found = convertedObject(old)) return found;
    // The copy is recorded before any relationship is followed, so a later reference to this
    // script finds it even while its members are still being converted.
    Object* script = directlyConvertObject(old, true);
    if (withRunLogs) {
        for (Object* log : old->toMany(u"runLogs")) {
            Converted c = convertRunLog(log);
            if (!c.ok()) return c;
            script->addToMany(u"runLogs", *c);
        }
    }
    // A script without settings gives nullptr here, which leaves the relationship empty in the
    // copy.
    Converted settings = convertSettings(old->toOne(u"settings"));
    if (!settings.ok()) return settings;
    script->setToOne(u"settings", *settings);
    if (old->isKindOf(u"BatchScript")) {
        for (Object* member : old->toMany(u"scripts")) {
            if (isRefused(member)) continue;
            Converted c = convertScript(member);
            if (!c.ok()) return c;
            script->addToMany(u"scripts", *c);
        }
    } else if (old->isKindOf(u"RunScript")) {
        // An absent archive or master gives nullptr and stays absent. In the base conversion a
        // root that is both the master and one of the roots is copied once, as the second call
        // finds it in the map.
        Converted archive = convertRoot(old->toOne(u"archive"));
        if (!archive.ok()) return archive;
        script->setToOne(u"archive", *archive);
        Converted master = convertRoot(old->toOne(u"masterRoot"));
        if (!master.ok()) return master;
        script->setToOne(u"masterRoot", *master);
        for (Object* root : old->toMany(u"roots")) {
            Converted c = convertRoot(root);
            if (!c.ok()) return c;
            script->addToMany(u"roots", *c);
        }
    } else {
        // The copy has already been inserted by now, but the error makes doUpdate() discard the
        // whole new store before it is saved.
        logMessage(QStringLiteral("Unknown script type in old store"));
        return Error::vorn(
            kMigrationUnknownScriptType, QStringLiteral("9C41E7B0-3A25-4F6D-8E19-D07B2C5A6F38"),
            QStringLiteral("Unknown script type %1 in old store").arg(old->entityName()));
    }
    return script;
}

UpdateScripts::Converted UpdateScripts::convertSettings(Object* old) {
    if (!old) return nullptr;
    if (Object* found = convertedObject(old)) return found;
    Object* settings = directlyConvertObject(old, true);
    // Actions are copied without a map entry, since nothing looks them up again.
    for (const char16_t* key : {u"afterActions", u"beforeActions"})
        for (Object* action : old->toMany(key))
            settings->addToMany(key, directlyConvertObject(action, false));
    for (const char16_t* key : {u"rules", u"archiveRules"}) {
        for (Object* rule : old->toMany(key)) {
            Converted c = convertRule(rule);
            if (!c.ok()) return c;
            settings->addToMany(key, *c);
        }
    }
    for (Object* rule : old->toMany(u"scheduleRules")) {
        Converted c = convertScheduleRule(rule);
        if (!c.ok()) return c;
        settings->addToMany(u"scheduleRules", *c);
    }
    return settings;
}

UpdateScripts::Converted UpdateScripts::convertRoot(Object* root) {
    return convertRoot(root, QSet<QString>());
}

// The exceptions apply to this root alone: its members go through the virtual form with one
// argument, which passes an empty set here and lets a step convert them its own way.
UpdateScripts::Converted UpdateScripts::convertRoot(Object* old,
                                                    const QSet<QString>& exceptAttributes) {
    if (!old) return nullptr;
    if (Object* found = convertedObject(old)) return found;
    Object* root = directlyConvertObject(old, true, exceptAttributes);
    const store::Entity& entity = old->entity();
    // The name found on the old entity is also used to write to the copy. A step in which the
    // relationship changes its name must therefore convert such roots itself.
    const char16_t* members = entity.hasRelationship(u"subroots")         ? u"subroots"
                              : entity.hasRelationship(u"containedRoots") ? u"containedRoots"
                                                                          : nullptr;
    if (members) {
        for (Object* member : old->toMany(members)) {
            Converted c = convertRoot(member);
            if (!c.ok()) return c;
            root->addToMany(members, *c);
        }
    }
    // The entity is asked first, since a root's entity need not have this relationship.
    if (entity.hasRelationship(u"iconData")) {
        Object* icon = old->toOne(u"iconData");
        if (icon && !root->toOne(u"iconData"))
            root->setToOne(u"iconData", directlyConvertObject(icon, false));
    }
    return root;
}

UpdateScripts::Converted UpdateScripts::convertRule(Object* old) {
    if (!old) return nullptr;
    Object* rule = directlyConvertObject(old, true);
    Converted tree = convertRuleCriterion(old->toOne(u"decisionTree"));
    if (!tree.ok()) return tree;
    if (*tree) rule->setToOne(u"decisionTree", *tree);
    return rule;
}

// Recurses to any depth without looking in the map, so it relies on refuseLoopingScripts() having
// kept looping settings away. A criterion without members ends the recursion.
UpdateScripts::Converted UpdateScripts::convertRuleCriterion(Object* old) {
    if (!old) return nullptr;
    Object* criterion = directlyConvertObject(old, true);
    for (Object* member : old->toMany(u"criteria")) {
        Converted c = convertRuleCriterion(member);
        if (!c.ok()) return c;
        criterion->addToMany(u"criteria", *c);
    }
    return criterion;
}

// Only a ProWeeklySchedule has related objects to bring along, its times; for other kinds the
// attributes are the whole copy.
UpdateScripts::Converted UpdateScripts::convertScheduleRule(Object* old) {
    if (!old) return nullptr;
    Object* rule = directlyConvertObject(old, false);
    if (old->isKindOf(u"ProWeeklySchedule"))
        for (Object* time : old->toMany(u"times"))
            rule->addToMany(u"times", directlyConvertObject(time, false));
    return rule;
}

// A run can be reached from its script's runLogs and from a batch log's scriptRuns. The map gives
// both the same copy.
UpdateScripts::Converted UpdateScripts::convertRunLog(Object* old) {
    if (!old) return nullptr;
    if (Object* found = convertedObject(old)) return found;
    Object* log = directlyConvertObject(old, true);
    if (old->isKindOf(u"BatchRunLog")) {
        for (Object* run : old->toMany(u"scriptRuns")) {
            Converted c = convertRunLog(run);
            if (!c.ok()) return c;
            log->addToMany(u"scriptRuns", *c);
        }
    }
    return log;
}

// --- The generic copy ---

Result<QList<store::ManagedObject*>> UpdateScripts::oldObjectsOfEntity(const QString& entityName) {
    // An entity that the old model lacks counts as having no objects, so a pass can ask for it in
    // every version. In v0, for instance, the preferences have another entity name.
    if (!oldContext_->model().entity(entityName)) return QList<Object*>();
    return oldContext_->fetch(entityName);
}

store::ManagedObject* UpdateScripts::convertedObject(const Object* old) const {
    return correspondence_.value(old->objectID(), nullptr);
}

void UpdateScripts::recordCorrespondence(const Object* old, Object* copy) {
    correspondence_.insert(old->objectID(), copy);
}

store::ManagedObject* UpdateScripts::directlyConvertObject(Object* old, bool saveCorrespondence,
                                                           const QSet<QString>& exceptAttributes) {
    // The new model must have an entity of the same name. A step that renames one inserts the
    // object itself and calls copyAttributes().
    Object* copy = insertNew(old->entityName());
    copyAttributes(*old, *copy, exceptAttributes);
    if (saveCorrespondence) recordCorrespondence(old, copy);
    return copy;
}

store::ManagedObject* UpdateScripts::insertNew(const QString& entityName) {
    return newContext_->insert(entityName);
}

void UpdateScripts::copyAttributes(const Object& from, Object& to,
                                   const QSet<QString>& exceptAttributes) {
    // An attribute that only the old entity has is dropped, and one that only the new entity has
    // keeps whatever insertion gave it. Transient attributes are passed over on either side.
    for (const store::Attribute* a : from.entity().attributes()) {
        if (a->transient || exceptAttributes.contains(a->name)) continue;
        const store::Attribute* target = to.entity().attribute(a->name);
        if (target && !target->transient) to.setValue(*target, from.value(*a));
    }
}

// Works on copies in the new store and follows containedRoots, so it must run after the members
// have been attached.
void UpdateScripts::markEncrypted(Object* root) {
    QSet<const Object*> reached{root};
    QList<Object*> pending{root};
    while (!pending.isEmpty()) {
        Object* next = pending.takeFirst();
        next->setValue(u"encrypted", true);
        for (Object* member : next->toMany(u"containedRoots"))
            if (!reached.contains(member)) {
                // Marked as reached when queued, not when visited: if A and B both contain C, C is
                // queued by A and skipped by B. This also ends the walk on roots that contain each
                // other.
                reached.insert(member);
                pending.append(member);
            }
    }
}

} // namespace vorn::app
