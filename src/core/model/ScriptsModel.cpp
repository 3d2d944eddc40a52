/*
 * Declares the two data models the program stores: the scripts model (scripts, settings, roots,
 * rules, actions, schedules and run logs) and the monitor model (a tree of names under a root).
 * The small helpers build attribute and relationship descriptions, the two entity lists put them
 * together, and the build functions turn each list into a store::Model. registerModels() puts both
 * in the process-wide registry once, and scriptsModelWithClasses() takes the scripts model from
 * there and ties entities to their C++ classes. Entities, inverses and classes are matched by name
 * strings, so the compiler finds no mismatch: a rename has to be made at each place the string
 * occurs.
 */
#include "core/model/ScriptsModel.h"

#include "core/model/AbstractRunLog.h"
#include "core/model/Action.h"
#include "core/model/ActionKinds.h"
#include "core/model/BatchRunLog.h"
#include "core/model/BatchScript.h"
#include "core/model/DiskImageRoot.h"
#include "core/model/ItemRuleCriteria.h"
#include "core/model/ItemizedRoot.h"
#include "core/model/MailLogAction.h"
#include "core/model/NetworkVolumeRoot.h"
#include "core/model/ObjectRuleCriteria.h"
#include "core/model/PathRoot.h"
#include "core/model/ProWeeklySchedule.h"
#include "core/model/Root.h"
#include "core/model/Rule.h"
#include "core/model/RuleCriterionGroups.h"
#include "core/model/RunLog.h"
#include "core/model/RunScript.h"
#include "core/model/ScheduleRule.h"
#include "core/model/Settings.h"
#include "core/model/WeeklySchedule.h"
#include "core/store/ModelRegistry.h"

#include <mutex>

namespace vorn::model {

using store::AttributeType;
using store::DeleteRule;
using A = store::AttributeDescription;
using R = store::RelationshipDescription;
using E = store::EntityDescription;

namespace {

// Members of ordered lists carry "order". It is fractional so that a drag move can place an
// item at target - 0.5 before the list is renumbered 0..n-1.
A orderAttribute() {
    // For example, dropping the item numbered 4 on target 3 gives it 2.5, which sorts between 2
    // and 3; renumbering then makes it 3 and moves the old 3 to 4. An integer type would lose the
    // half and leave a tie. The default of 0.0 means new members tie until someone numbers them.
    return {.name = QStringLiteral("order"), .type = AttributeType::Double, .defaultValue = 0.0};
}

// These helpers take a const char*, so they convert with fromLatin1: QStringLiteral accepts only a
// literal written in place. Keep the names plain ASCII. str() has no parameter for a default, so
// an attribute that needs one, or needs the transient flag, is written out in full, as localFSPath
// is.
A str(const char* name) {
    return {.name = QString::fromLatin1(name), .type = AttributeType::String};
}
// A call with one argument means off until set. The flags that start on pass true themselves:
// synchronizeDeletions, checkForUpdates, a rule's enabled and both useAutomount attributes.
A boolean(const char* name, bool value = false) {
    return {.name = QString::fromLatin1(name), .type = AttributeType::Bool, .defaultValue = value};
}
// The caller picks the width and sign, since these range from Int16 menu values to a UInt64 size.
// Leaving out the value passes on an invalid QVariant, which is no default rather than zero:
// runAsUser, startingYear and startingMonth rely on that to be told apart from a real 0. The value
// is handed on as it comes, without a check that it fits the type.
A integer(const char* name, AttributeType type, QVariant value = {}) {
    return {.name = QString::fromLatin1(name), .type = type, .defaultValue = value};
}
// Takes no default, so a field such as endTime or lastScheduleModification is given no starting
// date by the model.
A date(const char* name) {
    return {.name = QString::fromLatin1(name), .type = AttributeType::Date};
}
// The model records only that the attribute holds bytes. Their layout is a matter for the code
// that reads and writes them, so a change of layout doesn't show up here.
A binary(const char* name) {
    return {.name = QString::fromLatin1(name), .type = AttributeType::Binary};
}

// Describes one side of a relationship. The other side has to be declared on the destination
// entity with the names swapped: Script has toOne("settings", "Settings", "scriptUsers"), and
// Settings has toMany("scriptUsers", "Script", "settings"). Change both together. The rule applies
// when the object that declares this side is deleted, so Cascade belongs on the owner and the link
// back keeps the default Nullify.
R toOne(const char* name, const char* destination, const char* inverse,
        DeleteRule rule = DeleteRule::Nullify) {
    return {.name = QString::fromLatin1(name),
            .destinationEntity = QString::fromLatin1(destination),
            .toMany = false,
            .inverseName = QString::fromLatin1(inverse),
            .deleteRule = rule};
}
// Differs from toOne() only in the toMany flag. Pairing it with a toOne() inverse gives an owner
// with a list; pairing it with another toMany() gives many-to-many, as with BatchScript's scripts
// and Script's enclosingBatchScripts, where one script can be in several batches.
R toMany(const char* name, const char* destination, const char* inverse,
         DeleteRule rule = DeleteRule::Nullify) {
    return {.name = QString::fromLatin1(name),
            .destinationEntity = QString::fromLatin1(destination),
            .toMany = true,
            .inverseName = QString::fromLatin1(inverse),
            .deleteRule = rule};
}

// Five criteria share this shape and differ only in entity name, so an attribute added here
// reaches all five. The rel, matchAll and order attributes are declared on the parent,
// RuleCriterion, and aren't repeated. XAttrRuleCriterion also needs attrName and is therefore
// written out by hand.
E textCriterion(const char* name) {
    return {.name = QString::fromLatin1(name),
            .parentName = QStringLiteral("RuleCriterion"),
            .attributes = {str("text")}};
}
// Serves the modified and created criteria. A fixed date and a count with a unit stand side by
// side in the same entity, and nothing in the schema ties one to the other. The count and unit
// start at 0, while the date gets no default.
E dateCriterion(const char* name) {
    return {.name = QString::fromLatin1(name),
            .parentName = QStringLiteral("RuleCriterion"),
            .attributes = {date("date"), integer("count", AttributeType::Int32, 0),
                           integer("unit", AttributeType::Int16, 0)}};
}

// Ownership is read from the Cascade rules. No pair of inverses cascades both ways, so a deletion
// runs from owner to owned and doesn't climb back. RunScript's masterRoot keeps Nullify because
// the roots list already owns that root; the archive is outside the list and needs a Cascade of
// its own. Deleting a BatchScript unlinks its scripts and leaves them in place, since that side
// doesn't cascade either.
std::vector<E> scriptEntities() {
    // Designated initializers must follow the order in which the struct declares its members, so a
    // new field can't be put just anywhere in an entry. Parents stand before their kinds here,
    // while relationships freely name entities further down. Where one entity fills several roles,
    // each role has its own inverse: an Action is a before or an after action depending on which
    // owner is set. MonthlySchedule's days shows why the integer type matters: day 31 is 2^31 =
    // 2147483648, one more than a signed 32-bit field can hold.
    return {
        {.name = QStringLiteral("Script"),
         .abstract = true,
         .attributes = {str("uuid"), str("name"), orderAttribute()},
         .relationships = {toOne("settings", "Settings", "scriptUsers", DeleteRule::Cascade),
                           toMany("runLogs", "AbstractRunLog", "parentScript", DeleteRule::Cascade),
                           toMany("enclosingBatchScripts", "BatchScript", "scripts")}},
        {.name = QStringLiteral("RunScript"),
         .parentName = QStringLiteral("Script"),
         // The master root is also one of the roots; the archive root is not.
         .relationships = {toMany("roots", "Root", "rootsOwner", DeleteRule::Cascade),
                           toOne("masterRoot", "Root", "masterRootOwner"),
                           toOne("archive", "Root", "archiveOwner", DeleteRule::Cascade)}},
        {.name = QStringLiteral("BatchScript"),
         .parentName = QStringLiteral("Script"),
         .relationships = {toMany("scripts", "Script", "enclosingBatchScripts")}},

        {.name = QStringLiteral("Settings"),
         .attributes = {integer("runAsUser", AttributeType::Int64),
                        boolean("schedulingEnabled"),
                        date("lastScheduleModification"),
                        boolean("synchronizeDeletions", true),
                        integer("extraFilesHandling", AttributeType::UInt16, 1),
                        integer("sgDestNewer", AttributeType::UInt16, 100),
                        integer("sgModAndDeleted", AttributeType::UInt16, 100),
                        integer("sgMultMods", AttributeType::UInt16, 100),
                        integer("sgNewDifferentMods", AttributeType::UInt16, 100),
                        boolean("resolveLinks"),
                        boolean("useMonitorData"),
                        boolean("archivingEnabled"),
                        integer("archiveMode", AttributeType::Int16, 0),
                        boolean("compressArchive"),
                        boolean("deleteOldArchiveFolders"),
                        integer("deleteOldArchiveFoldersDays", AttributeType::Int32, 30),
                        binary("encryptionPWData"),
                        boolean("ignoreOwners"),
                        boolean("ignoreXattrs"),
                        boolean("ignoreACLs")},
         .relationships =
             {toMany("scriptUsers", "Script", "settings"),
              toMany("rules", "Rule", "rulesInverse", DeleteRule::Cascade),
              toMany("archiveRules", "Rule", "archiveRulesInverse", DeleteRule::Cascade),
              toMany("beforeActions", "Action", "beforeActionOwner", DeleteRule::Cascade),
              toMany("afterActions", "Action", "afterActionOwner", DeleteRule::Cascade),
              toMany("scheduleRules", "ScheduleRule", "parentSettings", DeleteRule::Cascade)}},
        {.name = QStringLiteral("UserPreferences"),
         .attributes = {integer("slopSeconds", AttributeType::UInt32, 5), boolean("deleteOldRuns"),
                        integer("maxRunAge", AttributeType::Int32, 30), boolean("deleteExcessRuns"),
                        integer("maxRunCount", AttributeType::Int32, 100),
                        boolean("checkForUpdates", true), boolean("sendSystemProfile")}},

        // A bare Root is an unset root; its kinds say where it is.
        {.name = QStringLiteral("Root"),
         .attributes =
             {str("uuid"),
              str("name"),
              orderAttribute(),
              // Where the root is open now: in memory only, so a run never stores mount paths.
              {.name = QStringLiteral("localFSPath"),
               .type = AttributeType::String,
               .transient = true},
              str("lastSeenFSPath"),
              boolean("encrypted")},
         .relationships = {toMany("containedRoots", "Root", "containedByRoot", DeleteRule::Cascade),
                           toOne("containedByRoot", "Root", "containedRoots"),
                           toOne("rootsOwner", "RunScript", "roots"),
                           toOne("masterRootOwner", "RunScript", "masterRoot"),
                           toOne("archiveOwner", "RunScript", "archive"),
                           toOne("iconData", "RootIconData", "root", DeleteRule::Cascade)}},
        {.name = QStringLiteral("PathRoot"),
         .parentName = QStringLiteral("Root"),
         .attributes = {str("path")}},
        {.name = QStringLiteral("VolumeRoot"),
         .parentName = QStringLiteral("Root"),
         .attributes = {str("volumeUUID"), str("volumeName"), boolean("autorunOnMount")}},
        {.name = QStringLiteral("DiskImageRoot"),
         .parentName = QStringLiteral("VolumeRoot"),
         .attributes = {binary("passwordData"), boolean("useAutomount", true)}},
        {.name = QStringLiteral("NetworkVolumeRoot"),
         .parentName = QStringLiteral("VolumeRoot"),
         .attributes = {str("urlString"), str("username"), binary("passwordData"),
                        boolean("useAutomount", true)}},
        {.name = QStringLiteral("ItemizedRoot"), .parentName = QStringLiteral("Root")},
        {.name = QStringLiteral("RootIconData"),
         .attributes = {binary("archivedNSImage")},
         .relationships = {toOne("root", "Root", "iconData")}},

        {.name = QStringLiteral("Rule"),
         .attributes = {str("name"), boolean("enabled", true),
                        integer("action", AttributeType::UInt16, 1), orderAttribute()},
         .relationships = {toOne("decisionTree", "RuleCriterion", "parentRule",
                                 DeleteRule::Cascade),
                           toOne("rulesInverse", "Settings", "rules"),
                           toOne("archiveRulesInverse", "Settings", "archiveRules")}},
        {.name = QStringLiteral("RuleCriterion"),
         .abstract = true,
         .attributes = {integer("rel", AttributeType::UInt16, 0), boolean("matchAll"),
                        orderAttribute()},
         .relationships = {toMany("criteria", "RuleCriterion", "parentCriterion",
                                  DeleteRule::Cascade),
                           toOne("parentCriterion", "RuleCriterion", "criteria"),
                           toOne("parentRule", "Rule", "decisionTree")}},
        {.name = QStringLiteral("ANDRuleCriterion"), .parentName = QStringLiteral("RuleCriterion")},
        {.name = QStringLiteral("ORRuleCriterion"), .parentName = QStringLiteral("RuleCriterion")},
        textCriterion("FileNameRuleCriterion"),
        textCriterion("FileExtensionRuleCriterion"),
        textCriterion("RelPathRuleCriterion"),
        textCriterion("PathRuleCriterion"),
        {.name = QStringLiteral("TypeRuleCriterion"),
         .parentName = QStringLiteral("RuleCriterion"),
         .attributes = {integer("type", AttributeType::UInt32, 0)}},
        {.name = QStringLiteral("CreatorRuleCriterion"),
         .parentName = QStringLiteral("RuleCriterion"),
         .attributes = {integer("creator", AttributeType::UInt32, 0)}},
        {.name = QStringLiteral("KindRuleCriterion"),
         .parentName = QStringLiteral("RuleCriterion"),
         .attributes = {integer("kind", AttributeType::Int16, 0)}},
        {.name = QStringLiteral("LabelRuleCriterion"),
         .parentName = QStringLiteral("RuleCriterion"),
         .attributes = {integer("label", AttributeType::Int16, 0)}},
        {.name = QStringLiteral("SizeRuleCriterion"),
         .parentName = QStringLiteral("RuleCriterion"),
         .attributes = {integer("size", AttributeType::UInt64, 0)}},
        // An integer flag (non-zero: visible) serves both the editor's menu tags and matching.
        {.name = QStringLiteral("VisibilityRuleCriterion"),
         .parentName = QStringLiteral("RuleCriterion"),
         .attributes = {integer("visible", AttributeType::Int16, 1)}},
        dateCriterion("DateModifiedRuleCriterion"),
        dateCriterion("DateCreatedRuleCriterion"),
        textCriterion("CommentsRuleCriterion"),
        {.name = QStringLiteral("XAttrRuleCriterion"),
         .parentName = QStringLiteral("RuleCriterion"),
         .attributes = {str("attrName"), str("text")}},

        {.name = QStringLiteral("Action"),
         .abstract = true,
         .attributes = {orderAttribute()},
         .relationships = {toOne("beforeActionOwner", "Settings", "beforeActions"),
                           toOne("afterActionOwner", "Settings", "afterActions")}},
        {.name = QStringLiteral("OpenFileAction"),
         .parentName = QStringLiteral("Action"),
         .attributes = {str("url")}},
        {.name = QStringLiteral("PlaySoundAction"),
         .parentName = QStringLiteral("Action"),
         .attributes = {str("soundName")}},
        {.name = QStringLiteral("PowerAction"),
         .parentName = QStringLiteral("Action"),
         .attributes = {integer("kind", AttributeType::Int16, 0)}},
        {.name = QStringLiteral("QuitSomeAppAction"),
         .parentName = QStringLiteral("Action"),
         .attributes = {str("appName")}},
        {.name = QStringLiteral("BounceDockIconAction"), .parentName = QStringLiteral("Action")},
        {.name = QStringLiteral("MailLogAction"),
         .parentName = QStringLiteral("Action"),
         .attributes = {str("smtpServer"), str("from"), str("to"),
                        integer("authType", AttributeType::Int16, 0), str("authUsername"),
                        str("authPassword"), boolean("onlyEmailOnProblems")}},

        {.name = QStringLiteral("ScheduleRule"),
         .abstract = true,
         .attributes = {orderAttribute()},
         .relationships = {toOne("parentSettings", "Settings", "scheduleRules")}},
        {.name = QStringLiteral("WeeklySchedule"),
         .parentName = QStringLiteral("ScheduleRule"),
         .attributes = {integer("days", AttributeType::UInt32, 0),
                        integer("hours", AttributeType::UInt32, 0)}},
        {.name = QStringLiteral("ProWeeklySchedule"),
         .parentName = QStringLiteral("ScheduleRule"),
         .attributes = {integer("days", AttributeType::UInt32, 0)},
         .relationships = {toMany("times", "ScheduleTime", "schedule", DeleteRule::Cascade)}},
        {.name = QStringLiteral("DateSchedule"),
         .parentName = QStringLiteral("ScheduleRule"),
         .attributes = {date("date")}},
        {.name = QStringLiteral("MonthlySchedule"),
         .parentName = QStringLiteral("ScheduleRule"),
         .attributes = {boolean("byWeek"), integer("weekType", AttributeType::UInt32, 0),
                        integer("dayOfWeek", AttributeType::UInt32, 0),
                        // Days 1..31 are bits 1..31: bit 31 needs an unsigned 32-bit field.
                        integer("days", AttributeType::UInt32, 0),
                        integer("hour", AttributeType::Int16, 0),
                        integer("minute", AttributeType::Int16, 0),
                        integer("stride", AttributeType::UInt16, 1),
                        integer("startingYear", AttributeType::Int32),
                        integer("startingMonth", AttributeType::Int16)}},
        {.name = QStringLiteral("DelaySchedule"),
         .parentName = QStringLiteral("ScheduleRule"),
         .attributes = {integer("value", AttributeType::UInt32, 1),
                        integer("unit", AttributeType::Int16, 0)}},
        {.name = QStringLiteral("ScheduleTime"),
         .attributes = {integer("hour", AttributeType::Int16, 0),
                        integer("minute", AttributeType::Int16, 0)},
         .relationships = {toOne("schedule", "ProWeeklySchedule", "times")}},

        {.name = QStringLiteral("AbstractRunLog"),
         .abstract = true,
         .attributes = {str("uuid"), date("startTime"), date("endTime"),
                        integer("result", AttributeType::UInt16, 3),
                        integer("enginePID", AttributeType::Int32, 0),
                        integer("numSuccesses", AttributeType::UInt32, 0),
                        integer("numWarnings", AttributeType::UInt32, 0),
                        integer("numErrors", AttributeType::UInt32, 0),
                        boolean("numEventsAreValid")},
         .relationships = {toOne("parentScript", "Script", "runLogs")}},
        {.name = QStringLiteral("RunLog"),
         .parentName = QStringLiteral("AbstractRunLog"),
         .attributes = {str("archiveURL")},
         .relationships = {toOne("parentBatchRun", "BatchRunLog", "scriptRuns")}},
        {.name = QStringLiteral("BatchRunLog"),
         .parentName = QStringLiteral("AbstractRunLog"),
         .relationships = {toMany("scriptRuns", "RunLog", "parentBatchRun", DeleteRule::Cascade)}},
    };
}

// Kept apart from the scripts model: its relationships stay within these two entities, and a root
// is referred to by plain strings such as rootUUID. Deleting a Root in the scripts model therefore
// cascades to nothing here; matching and removing the data is up to the code that uses it.
std::vector<E> monitorEntities() {
    // RootInfo points at one FSMonitorData node, and further nodes hang below it through children.
    // Both links cascade, so deleting a RootInfo removes its whole tree. The index starts with
    // parent because a name is unique to nothing wider than its siblings: reaching a/b takes one
    // lookup of (top, a) and one of (a, b), however many siblings each has.
    return {
        {.name = QStringLiteral("RootInfo"),
         .attributes = {str("rootUUID"), str("rootPath"), str("owningStorePath"),
                        boolean("validData")},
         .relationships = {toOne("monitorData", "FSMonitorData", "rootInfo", DeleteRule::Cascade)}},
        {.name = QStringLiteral("FSMonitorData"),
         .attributes = {{.name = QStringLiteral("name"),
                         .type = AttributeType::String,
                         .defaultValue = QString()},
                        integer("event", AttributeType::UInt16, 0)},
         .relationships = {toMany("children", "FSMonitorData", "parent", DeleteRule::Cascade),
                           toOne("parent", "FSMonitorData", "children"),
                           toOne("rootInfo", "RootInfo", "monitorData")},
         // Recording a change looks a node's child up by name without reading all its siblings.
         .indexes = {{QStringLiteral("parent"), QStringLiteral("name")}}},
    };
}

} // namespace

// Builds a new model at each call and sets no C++ classes on it; scriptsModelWithClasses() is the
// one that does.
store::Model buildScriptsModel() {
    return store::Model::build(kScriptsModelName, scriptEntities());
}

// Gives other files the list that is otherwise private to this one. Each call builds a new vector,
// so a caller may alter its entries without affecting the registered model or later callers.
std::vector<store::EntityDescription> scriptsEntityDescriptions() {
    return scriptEntities();
}

// Uses its own model name, which lets both models sit in the registry together.
store::Model buildMonitorModel() {
    return store::Model::build(kMonitorModelName, monitorEntities());
}

// May be called repeatedly and from several threads: call_once runs the body for one caller and
// holds the others until it has finished, so both models are registered when any call returns.
void registerModels() {
    static std::once_flag once;
    std::call_once(once, [] {
        // A model already registered under this name is kept and not added again. The two names
        // are checked separately, so having one of them present doesn't hold back the other. It
        // also covers a retry: if the body throws, call_once leaves the flag unset, and the next
        // call skips whatever was added before the failure.
        if (!store::ModelRegistry::contains(kScriptsModelName))
            store::ModelRegistry::add(buildScriptsModel());
        if (!store::ModelRegistry::contains(kMonitorModelName))
            store::ModelRegistry::add(buildMonitorModel());
    });
}

store::Model scriptsModelWithClasses() {
    // Has to come first: the lookup below takes value() without checking for a missing model, and
    // counts on this call to have put one there.
    registerModels();
    store::Model model = store::ModelRegistry::model(kScriptsModelName).value();
    // Each line pairs a class with the entity name declared in scriptEntities(). The template
    // argument and the string are independent, so a wrong pair still compiles. Abstract entities
    // such as Script and Action are bound to their base classes as well. A new entity with a class
    // of its own needs its entry in the list above, its header included and a line here.
    model.setClass<Script>(QStringLiteral("Script"));
    model.setClass<RunScript>(QStringLiteral("RunScript"));
    model.setClass<BatchScript>(QStringLiteral("BatchScript"));
    model.setClass<Settings>(QStringLiteral("Settings"));
    model.setClass<Root>(QStringLiteral("Root"));
    model.setClass<PathRoot>(QStringLiteral("PathRoot"));
    model.setClass<VolumeRoot>(QStringLiteral("VolumeRoot"));
    model.setClass<DiskImageRoot>(QStringLiteral("DiskImageRoot"));
    model.setClass<NetworkVolumeRoot>(QStringLiteral("NetworkVolumeRoot"));
    model.setClass<ItemizedRoot>(QStringLiteral("ItemizedRoot"));
    model.setClass<Action>(QStringLiteral("Action"));
    model.setClass<OpenFileAction>(QStringLiteral("OpenFileAction"));
    model.setClass<PlaySoundAction>(QStringLiteral("PlaySoundAction"));
    model.setClass<PowerAction>(QStringLiteral("PowerAction"));
    model.setClass<QuitSomeAppAction>(QStringLiteral("QuitSomeAppAction"));
    model.setClass<BounceDockIconAction>(QStringLiteral("BounceDockIconAction"));
    model.setClass<MailLogAction>(QStringLiteral("MailLogAction"));
    model.setClass<ScheduleRule>(QStringLiteral("ScheduleRule"));
    model.setClass<Rule>(QStringLiteral("Rule"));
    model.setClass<RuleCriterion>(QStringLiteral("RuleCriterion"));
    model.setClass<ANDRuleCriterion>(QStringLiteral("ANDRuleCriterion"));
    model.setClass<ORRuleCriterion>(QStringLiteral("ORRuleCriterion"));
    // The text criteria have identical attributes, so the class bound here is what sets them apart
    // in C++. Swapping two of these names would leave the stored data looking valid while the
    // rules were handled by the wrong class.
    model.setClass<FileNameRuleCriterion>(QStringLiteral("FileNameRuleCriterion"));
    model.setClass<FileExtensionRuleCriterion>(QStringLiteral("FileExtensionRuleCriterion"));
    model.setClass<RelPathRuleCriterion>(QStringLiteral("RelPathRuleCriterion"));
    model.setClass<PathRuleCriterion>(QStringLiteral("PathRuleCriterion"));
    model.setClass<TypeRuleCriterion>(QStringLiteral("TypeRuleCriterion"));
    model.setClass<CreatorRuleCriterion>(QStringLiteral("CreatorRuleCriterion"));
    model.setClass<KindRuleCriterion>(QStringLiteral("KindRuleCriterion"));
    model.setClass<LabelRuleCriterion>(QStringLiteral("LabelRuleCriterion"));
    model.setClass<SizeRuleCriterion>(QStringLiteral("SizeRuleCriterion"));
    model.setClass<VisibilityRuleCriterion>(QStringLiteral("VisibilityRuleCriterion"));
    model.setClass<DateModifiedRuleCriterion>(QStringLiteral("DateModifiedRuleCriterion"));
    model.setClass<DateCreatedRuleCriterion>(QStringLiteral("DateCreatedRuleCriterion"));
    model.setClass<CommentsRuleCriterion>(QStringLiteral("CommentsRuleCriterion"));
    model.setClass<XAttrRuleCriterion>(QStringLiteral("XAttrRuleCriterion"));
    model.setClass<WeeklySchedule>(QStringLiteral("WeeklySchedule"));
    model.setClass<ProWeeklySchedule>(QStringLiteral("ProWeeklySchedule"));
    // A RunLog can hang from two owners at once: its script, through the parentScript declared on
    // AbstractRunLog, and a batch run, through parentBatchRun. Both owning sides cascade, so
    // deleting either one deletes the log.
    model.setClass<AbstractRunLog>(QStringLiteral("AbstractRunLog"));
    model.setClass<RunLog>(QStringLiteral("RunLog"));
    model.setClass<BatchRunLog>(QStringLiteral("BatchRunLog"));
    // The bound model isn't added to the registry here; callers that want objects of these classes
    // use this return value.
    return model;
}

} // namespace vorn::model
