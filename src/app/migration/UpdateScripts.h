#pragma once

#include "app/migration/StoreMigrationChain.h"
#include "core/store/Model.h"
#include "core/store/ObjectContext.h"
#include "core/util/Result.h"

#include <QHash>
#include <QSet>
#include <QString>

#include <functional>
#include <memory>

namespace vorn::app {

// One step of the script store's conversion from one model version to the next: the old file
// is opened with the old model, a complete new store is built beside it (the store path with
// ".new" added) by copying every object reachable from the preferences, the settings and the
// scripts, and the files are then swapped, the old one kept as "<store>-<old version>".
//
// Every entity is a plain ManagedObject while a step runs, so no model code (such as a fresh
// uuid on insert) touches the copies. Objects that can be reached more than once are copied
// once: the correspondence map takes each old object to its copy.
//
// The base class copies every attribute that the old and the new entity share; a step
// overrides the conversions its model change needs. Failures: the store's own errors, the
// file-manager error of the swap, and the codes of MigrationErrors.h.
class UpdateScripts {
public:
    UpdateScripts();
    virtual ~UpdateScripts();
    UpdateScripts(const UpdateScripts&) = delete;
    UpdateScripts& operator=(const UpdateScripts&) = delete;

    virtual QString oldVersion() const = 0;
    virtual QString newVersion() const = 0;

    // Opens the store at storePath and makes the new store beside it (an older ".new" file is
    // removed first).
    Status open(const QString& storePath);
    // The whole step: conversion, the new store stamped with newVersion() and saved, then the
    // swap. Before the swap a failure leaves the store file untouched and removes the new one.
    Status doUpdate();

    // Converts the store, stamped storeVersion (empty: a store without a stamp, "Scripts_v0"),
    // one step at a time until it is "Scripts_v7", telling progress of each step as it begins
    // (the first stage is 1, the last stageCount). A failed step ends the chain, leaving the store
    // in the last version reached, stamped with it. Fits StoreMigrationChain.
    static Status runChain(const QString& storePath, const QString& storeVersion,
                           MigrationProgress& progress);
    // The same with the steps that a factory makes for each version (nullptr: no step from it).
    using StepFactory = std::function<std::unique_ptr<UpdateScripts>(const QString& version)>;
    static Status runChainWithSteps(const QString& storePath, const QString& storeVersion,
                                    MigrationProgress& progress, const StepFactory& makeStep);
    // The step from a version to the next, nullptr for "Scripts_v7" and unknown versions.
    static std::unique_ptr<UpdateScripts> stepFrom(const QString& version);

    // Why each script that doUpdate left out was left out (store::kStoreObjectsLoop: its objects
    // contain themselves, so no walk of them ends). The rest of the store is converted; the
    // script stays in the old store, which is kept.
    const QList<Error>& refusedScripts() const { return refusedScripts_; }

protected:
    using Object = store::ManagedObject;
    using Converted = Result<Object*>;

    // The three passes of a step, in this order.
    virtual Status convertStoreInformation();
    Status convertAllSettings();
    Status convertScripts();

    // Each takes an old object (nullptr gives nullptr) and answers its copy in the new store.
    virtual Converted convertScript(Object* script);
    virtual Converted convertSettings(Object* settings);
    virtual Converted convertRoot(Object* root);
    Converted convertRoot(Object* root, const QSet<QString>& exceptAttributes);
    Converted convertRule(Object* rule);
    virtual Converted convertScheduleRule(Object* rule);
    Converted convertRuleCriterion(Object* criterion);
    Converted convertRunLog(Object* runLog);

    // The script with or without its run logs.
    Converted convertScript(Object* script, bool withRunLogs);

    // Every old object of the entity, sub-entities included.
    Result<QList<Object*>> oldObjectsOfEntity(const QString& entityName);
    // The copy already made of an old object (nullptr when there is none).
    Object* convertedObject(const Object* old) const;
    void recordCorrespondence(const Object* old, Object* copy);
    // A new object of the old one's entity with its shared attributes.
    Object* directlyConvertObject(Object* old, bool saveCorrespondence,
                                  const QSet<QString>& exceptAttributes = {});
    // A new object of the named entity of the new model.
    Object* insertNew(const QString& entityName);
    // Every attribute of the old object's entity that the new object's entity has too, but the
    // exceptions. Relationships are never copied here.
    static void copyAttributes(const Object& from, Object& to,
                               const QSet<QString>& exceptAttributes = {});
    // Sets "encrypted" on the root and on every root it contains, at any depth, each once.
    static void markEncrypted(Object* root);

    const QString& storePath() const { return storePath_; }
    store::ObjectContext& oldContext() { return *oldContext_; }
    store::ObjectContext& newContext() { return *newContext_; }

private:
    // Finds the scripts and settings whose objects contain themselves, before anything walks
    // them: they are refused, and a batch converts without them.
    Status refuseLoopingScripts();
    bool isRefused(const Object* old) const;

    void close();
    QString storePath_;
    QString tempNewStorePath_;
    std::shared_ptr<store::ObjectStore> oldStore_;
    std::shared_ptr<store::ObjectStore> newStore_;
    std::unique_ptr<store::ObjectContext> oldContext_;
    std::unique_ptr<store::ObjectContext> newContext_;
    QHash<store::ObjectID, Object*> correspondence_;
    QSet<store::ObjectID> refused_;
    QList<Error> refusedScripts_;
};

} // namespace vorn::app
