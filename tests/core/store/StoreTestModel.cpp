/*
 * Gives the store tests their common ground: a model built in memory, a store file opened with it,
 * contexts on that store, and a view of the file from outside through the sqlite3 command. A test
 * can construct a StoreFixture, take a context from newContext, save, and compare what sqliteShell
 * prints with what it expects. Contexts from one fixture share its store. A failed open, context
 * or command is recorded as a non-fatal failure of the running test, so a caller can still get a
 * null pointer or incomplete text and has to cope with it.
 */
#include "StoreTestModel.h"

#include <QProcess>
#include <QUuid>

#include <gtest/gtest.h>

namespace vorn::store::test {

// Several tests compare table names, columns and defaults literally, so a change here must be
// carried over to them. A new root entity, for example, adds a table to the list StoreFormat
// expects, while a child entity such as PathRoot shares the table of its parent.
Model testModel() {
    using T = AttributeType;
    // Entities name their parents, destinations and inverses by string, so a renamed entity or
    // relationship must be changed at each place that mentions it. Where both sides are to-many,
    // as with "scripts" and "enclosingBatchScripts", the links get a table of their own;
    // "masterRoot" is the one relationship without an inverse. The first argument is the model's
    // version name, which tests read back from the store's metadata under kStoreVersionKey.
    return Model::build(
        QStringLiteral("Test_v1"),
        {
            {.name = "Script",
             .abstract = true,
             .attributes =
                 {{.name = "uuid", .type = T::String},
                  {.name = "name", .type = T::String},
                  {.name = "order", .type = T::Int32, .defaultValue = 0},
                  {.name = "runStatus", .type = T::Int32, .defaultValue = 0, .transient = true}},
             .relationships = {{.name = "settings",
                                .destinationEntity = "Settings",
                                .inverseName = "script",
                                .deleteRule = DeleteRule::Cascade},
                               {.name = "runLogs",
                                .destinationEntity = "RunLog",
                                .toMany = true,
                                .inverseName = "script",
                                .deleteRule = DeleteRule::Cascade},
                               {.name = "enclosingBatchScripts",
                                .destinationEntity = "BatchScript",
                                .toMany = true,
                                .inverseName = "scripts"}}},
            {.name = "RunScript",
             .parentName = "Script",
             .relationships = {{.name = "roots",
                                .destinationEntity = "Root",
                                .toMany = true,
                                .inverseName = "script",
                                .deleteRule = DeleteRule::Cascade},
                               {.name = "masterRoot", .destinationEntity = "Root"}}},
            {.name = "BatchScript",
             .parentName = "Script",
             .relationships = {{.name = "scripts",
                                .destinationEntity = "Script",
                                .toMany = true,
                                .inverseName = "enclosingBatchScripts"}}},
            {.name = "Settings",
             .attributes = {{.name = "runAsUser", .type = T::Int32, .optional = false},
                            {.name = "schedulingEnabled", .type = T::Bool, .defaultValue = false}},
             .relationships =
                 {{.name = "script", .destinationEntity = "Script", .inverseName = "settings"}}},
            {.name = "Root",
             .attributes = {{.name = "uuid", .type = T::String},
                            {.name = "name", .type = T::String},
                            {.name = "order", .type = T::Int32, .defaultValue = 0}},
             .relationships =
                 {{.name = "script", .destinationEntity = "RunScript", .inverseName = "roots"},
                  {.name = "containedRoots",
                   .destinationEntity = "Root",
                   .toMany = true,
                   .inverseName = "parentRoot",
                   .deleteRule = DeleteRule::Cascade},
                  {.name = "parentRoot",
                   .destinationEntity = "Root",
                   .inverseName = "containedRoots"}}},
            {.name = "PathRoot",
             .parentName = "Root",
             .attributes = {{.name = "path", .type = T::String}}},
            {.name = "VolumeRoot",
             .parentName = "Root",
             .attributes = {{.name = "volumeUUID", .type = T::String},
                            {.name = "autorunOnMount", .type = T::Bool, .defaultValue = false}}},
            {.name = "NetworkVolumeRoot",
             .parentName = "VolumeRoot",
             .attributes = {{.name = "urlString", .type = T::String},
                            {.name = "passwordData", .type = T::Binary}}},
            {.name = "RunLog",
             .attributes = {{.name = "uuid", .type = T::String},
                            {.name = "startTime", .type = T::Date},
                            {.name = "result", .type = T::Int16, .defaultValue = 3},
                            {.name = "enginePID", .type = T::Int32},
                            {.name = "errorCount", .type = T::Int64},
                            {.name = "warningCount", .type = T::UInt16},
                            {.name = "successCount", .type = T::UInt32},
                            {.name = "bytes", .type = T::UInt64},
                            {.name = "score", .type = T::Double},
                            {.name = "details", .type = T::Binary}},
             .relationships =
                 {{.name = "script", .destinationEntity = "Script", .inverseName = "runLogs"}}},
            {.name = "Folder",
             .attributes = {{.name = "name", .type = T::String}},
             .relationships = {{.name = "items",
                                .destinationEntity = "Item",
                                .toMany = true,
                                .inverseName = "folder",
                                .deleteRule = DeleteRule::Deny},
                               {.name = "notes",
                                .destinationEntity = "Note",
                                .toMany = true,
                                .inverseName = "folder",
                                .deleteRule = DeleteRule::NoAction}}},
            {.name = "Item",
             .attributes = {{.name = "name", .type = T::String}},
             .relationships =
                 {{.name = "folder", .destinationEntity = "Folder", .inverseName = "items"}},
             .indexes = {{"folder", "name"}}},
            {.name = "Note",
             .attributes = {{.name = "text", .type = T::String}},
             .relationships =
                 {{.name = "folder", .destinationEntity = "Folder", .inverseName = "notes"}}},
        });
}

// Runs while the object is being inserted, so a value the test sets afterwards replaces the one
// given here. A script the test leaves unnamed is saved as "Untitled", which StoreFormat relies on
// for its batch.
void TestScript::awakeFromInsert() {
    setValue(u"uuid", QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper());
    setValue(u"name", QStringLiteral("Untitled"));
}

// BatchScript has no class set here and still gets its name from TestScript: an entity without a
// class of its own uses that of its parent.
Model testModelWithClasses() {
    Model model = testModel();
    model.setClass<TestScript>(QStringLiteral("Script"));
    model.setClass<TestRunScript>(QStringLiteral("RunScript"));
    model.setClass<TestRoot>(QStringLiteral("Root"));
    return model;
}

// A constructor can't return an error, and the fatal ASSERT macros need a function returning void,
// so a failed open is recorded with ADD_FAILURE and leaves the store pointer null.
StoreFixture::StoreFixture(const QString& path, const Model& model, OpenMode mode,
                           StoreOptions options) {
    auto opened = ObjectStore::open(path, model, mode, options);
    if (!opened.ok())
        ADD_FAILURE() << opened.error().toString().toStdString();
    else
        store = *opened;
}

// Each call makes a separate context on the same store. A test that wants to see what was really
// saved takes a second one instead of asking the context that still holds the changed objects.
std::unique_ptr<ObjectContext> StoreFixture::newContext() const {
    auto context = ObjectContext::create(store);
    if (!context.ok()) {
        ADD_FAILURE() << context.error().toString().toStdString();
        return nullptr;
    }
    // The result object owns the unique_ptr, which can't be copied, so it has to be moved out.
    return std::move(*context);
}

// Starts one process per call and waits for it, so the changes made by the SQL are in the file
// when the function returns. Output is in the command's default list mode: columns are separated
// by "|" and rows by a line break.
QString sqliteShell(const QString& path, const QString& sql) {
    QProcess p;
    // The arguments go to the program as a list, with no command shell between, so quotes and
    // semicolons in the SQL need no escaping.
    p.start(QStringLiteral("sqlite3"), {path, sql});
    // The exit code and the output are complete only once the process has ended.
    p.waitForFinished(30000);
    // A failing statement marks the test as failed with the command's own message, but what was
    // printed before it is still returned.
    if (p.exitCode() != 0) ADD_FAILURE() << p.readAllStandardError().toStdString();
    // Trimming removes the final line break, so a single value compares equal to "2". Line breaks
    // between rows stay, and callers can split on them.
    return QString::fromUtf8(p.readAllStandardOutput()).trimmed();
}

} // namespace vorn::store::test
