// A store someone else may have written is accepted at once when its schema is exactly what the
// model's statements list; that list must be what SQLite itself makes of them, for every model a
// store is opened with, or every such store would cost making the model's tables to compare.
#include "core/model/EarlierScriptsModels.h"
#include "core/model/ScriptsModel.h"
#include "core/store/StoreSchema.h"

#include <gtest/gtest.h>

using namespace vorn;

namespace {

std::string describe(const store::StoreSchema::SchemaObjects& objects) {
    std::string text;
    for (auto it = objects.cbegin(); it != objects.cend(); ++it)
        text += it.key().toStdString() + " (" + it->type.toStdString() + " of " +
                it->table.toStdString() + "): " + it->sql.toStdString() + "\n";
    return text;
}

} // namespace

TEST(StoreSchemaListing, WhatTheStatementsListIsWhatSqliteMakesForEveryModel) {
    std::vector<std::pair<QString, store::Model>> models{
        {QStringLiteral("scripts"), model::buildScriptsModel()},
        {QStringLiteral("monitor"), model::buildMonitorModel()}};
    for (const QString& name : model::earlierScriptsModelNames())
        models.emplace_back(name, model::buildEarlierScriptsModel(name));
    for (const auto& [name, model] : models) {
        SCOPED_TRACE(name.toStdString());
        ASSERT_TRUE(model.isValid());
        const store::StoreSchema schema(model);
        const store::StoreSchema::SchemaObjects& listed = schema.listedObjects();
        const store::StoreSchema::SchemaObjects& made = schema.madeObjects();
        // The metadata table, its key's index, the counters and at least one table of the model.
        EXPECT_GE(listed.size(), 4);
        EXPECT_TRUE(listed == made) << "listed:\n"
                                    << describe(listed) << "made:\n"
                                    << describe(made);
    }
}
