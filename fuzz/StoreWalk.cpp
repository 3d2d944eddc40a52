/*
 * Puts input bytes on disk as a store file, supplies the model to open it with, and reads through
 * whatever opens. A harness calls setUpStores first, then placeStore, opens the path with
 * applicationModel, and hands the context to readEveryObject. The values read are thrown away: the
 * walk is there to run the reading code, not to judge the data.
 */
#include "StoreWalk.h"

#include "FuzzSupport.h"

#include "core/model/EarlierScriptsModels.h"
#include "core/model/RunScript.h"
#include "core/model/Script.h"
#include "core/model/ScriptsModel.h"
#include "core/store/Entity.h"
#include "core/store/ManagedObject.h"
#include "core/store/ObjectContext.h"
#include "daemon/schedules/ScheduleClasses.h"
#include "logs/reader/BatchRunLogReading.h"
#include "logs/reader/RunLogReading.h"

#include <QDir>

namespace vorn::fuzz {

QString placeStore(const QString& folder, const QByteArray& bytes) {
    const QString path = scratchFolder() + QLatin1Char('/') + folder;
    QDir(path).removeRecursively();
    return writeFile(path + QStringLiteral("/Vorn6Pro.vorndata"), bytes);
}

void setUpStores() {
    setUpOnce();
    // The initializer of a local static runs on the first call only, so the models are registered
    // once however many inputs follow in the same process.
    static const bool registered = [] {
        model::registerModels();
        model::registerEarlierScriptsModels();
        return true;
    }();
    (void)registered;
}

store::Model applicationModel() {
    store::Model model = model::scriptsModelWithClasses();
    // Log entities get the reader's classes here, where the seed writer gives RunLog the engine's
    // writing class.
    model.setClass<logs::RunLogReading>(QStringLiteral("RunLog"));
    model.setClass<logs::BatchRunLogReading>(QStringLiteral("BatchRunLog"));
    schedules::setScheduleRuleClasses(model);
    return model;
}

void readEveryObject(store::ObjectContext& context) {
    // Starting from the root entities, the walk takes attributes and relationships from each
    // object's own entity, so what a derived entity adds is read too.
    for (const store::Entity* entity : context.model().rootEntities()) {
        Result<QList<store::ManagedObject*>> objects = context.fetch(entity->name());
        // A failed fetch passes over this entity only, so damage in one place doesn't keep the
        // rest from being read.
        if (!objects) continue;
        for (store::ManagedObject* object : *objects) {
            for (const store::Attribute* attribute : object->entity().attributes())
                (void)object->value(*attribute).isValid();
            for (const store::Relationship* relationship : object->entity().relationships()) {
                if (relationship->isToOne())
                    (void)object->toOne(relationship->name);
                else
                    (void)object->toMany(relationship->name).size();
            }
            // This test and the next are independent, so an object that is of both classes is
            // asked both sets of questions.
            if (auto* script = dynamic_cast<model::Script*>(object)) {
                (void)script->settings();
                (void)script->runLogs();
                (void)script->enclosingBatchScripts();
                (void)script->lastRun();
                (void)script->nextScheduledRun();
                (void)script->volumesNeededForAutostart();
            }
            if (auto* script = dynamic_cast<model::RunScript*>(object)) {
                (void)script->rootsArray();
                (void)script->masterRoot();
                (void)script->archive();
            }
        }
    }
}

} // namespace vorn::fuzz
