// What docs/store-format.md promises about the file, checked with the sqlite3 command.
#include "StoreTestModel.h"

#include "core/store/ObjectContext.h"
#include "support/TempDir.h"

#include <QDateTime>

#include <gtest/gtest.h>

using namespace vorn;
using namespace vorn::store;
using namespace vorn::store::test;

// Builds a small object graph through the layer, saves it once, and then reads the tables from
// outside. The keys in the expected rows follow the order of insertion: script is row 1 of the
// Script table and batch is row 2, so swapping the two inserts would change the results below.
TEST(StoreFormat, TablesColumnsAndLinksAreAsDocumented) {
    vorn::test::TempDir dir;
    const QString path = dir.filePath(QStringLiteral("s.vorndata"));
    StoreFixture f(path);
    auto context = f.newContext();
    ManagedObject* script = context->insert(QStringLiteral("RunScript"));
    script->setValue(u"name", QStringLiteral("Work"));
    ManagedObject* root = context->insert(QStringLiteral("VolumeRoot"));
    root->setValue(u"autorunOnMount", true);
    script->addToMany(u"roots", root);
    ManagedObject* batch = context->insert(QStringLiteral("BatchScript"));
    // Both ends of this relationship are to-many, so neither row can hold the key of the other,
    // and the pair goes into the table BatchScript_scripts.
    batch->addToMany(u"scripts", script);
    ManagedObject* log = context->insert(QStringLiteral("RunLog"));
    log->setValue(u"startTime", QDateTime::fromSecsSinceEpoch(1000000000, Qt::UTC));
    log->setToOne(u"script", script);
    // The sqlite3 command is a separate process and sees only what has been committed, so the save
    // has to come before the first query.
    ASSERT_TRUE(context->save().ok());

    const QString tables =
        sqliteShell(path, QStringLiteral("SELECT name FROM sqlite_master WHERE type = 'table' "
                                         "AND name NOT LIKE 'sqlite_%' ORDER BY name;"));
    EXPECT_EQ(tables.split(QLatin1Char('\n')),
              QStringList({"BatchScript_scripts", "Folder", "Item", "Note", "Root", "RunLog",
                           "Script", "Settings", "vorn_metadata"}));
    // One table per inheritance tree with an entity column; a to-one is a key column named
    // after the relationship; dates are seconds since 1970; booleans 0 or 1.
    EXPECT_EQ(sqliteShell(
                  path, QStringLiteral("SELECT _entity, name, _version FROM Script ORDER BY _pk;")),
              QStringLiteral("RunScript|Work|1\nBatchScript|Untitled|1"));
    // The to-many side "roots" has no column of its own: the link made from the script is found in
    // the "script" column of the root's row.
    EXPECT_EQ(sqliteShell(path, QStringLiteral("SELECT r._entity, r.autorunOnMount, s.name FROM "
                                               "Root r JOIN Script s ON s._pk = r.script;")),
              QStringLiteral("VolumeRoot|1|Work"));
    // The cast drops the decimal part, so a date stored as a real number still prints as
    // 1000000000.
    EXPECT_EQ(
        sqliteShell(path, QStringLiteral("SELECT CAST(startTime AS INTEGER), script FROM RunLog;")),
        QStringLiteral("1000000000|1"));
    // The source is the batch (key 2) and the destination is the script it contains (key 1).
    EXPECT_EQ(
        sqliteShell(path, QStringLiteral("SELECT source, destination FROM BatchScript_scripts;")),
        QStringLiteral("2|1"));
    // Every to-one column is indexed, and so is each index the model declares.
    EXPECT_EQ(sqliteShell(path, QStringLiteral("SELECT name FROM sqlite_master WHERE type = "
                                               "'index' AND tbl_name = 'Item' ORDER BY name;")),
              QStringLiteral("Item__entity\nItem_folder\nItem_folder_name"));
    // Sorting by seqno gives the columns in index order, so this also checks that the order
    // declared in the model is kept.
    EXPECT_EQ(sqliteShell(path, QStringLiteral("SELECT name FROM pragma_index_info("
                                               "'Item_folder_name') ORDER BY seqno;")),
              QStringLiteral("folder\nname"));
    // A changed row's version goes up by one per save.
    script->setValue(u"name", QStringLiteral("Work 2"));
    ASSERT_TRUE(context->save().ok());
    EXPECT_EQ(sqliteShell(path, QStringLiteral("SELECT _version FROM Script WHERE _pk = 1;")),
              QStringLiteral("2"));
}

// Goes the other way: the fixture creates the tables, the command fills them, and the layer must
// accept rows that lack the columns the statements leave out.
TEST(StoreFormat, RowsWrittenWithTheSqliteCommandAreRead) {
    vorn::test::TempDir dir;
    const QString path = dir.filePath(QStringLiteral("s.vorndata"));
    StoreFixture f(path);
    // All three statements run on one connection, because last_insert_rowid() is kept per
    // connection. It gives the key of the script just inserted, so the root must come directly
    // after it. The metadata needs OR REPLACE since a new store already has a version entry.
    sqliteShell(
        path,
        QStringLiteral(
            "INSERT INTO Script (_entity, name, \"order\") VALUES ('RunScript', 'By hand', 4);"
            "INSERT INTO Root (_entity, path, script) VALUES ('PathRoot', '/x', "
            "last_insert_rowid());"
            "INSERT OR REPLACE INTO vorn_metadata VALUES ('VornStoreVersion', 'Scripts_v7');"));
    auto context = f.newContext();
    // A fetch by the abstract parent finds the row, and its _entity column decides the kind of
    // object returned.
    auto scripts = context->fetch(QStringLiteral("Script"));
    ASSERT_TRUE(scripts.ok());
    ASSERT_EQ(scripts->size(), 1);
    ManagedObject* s = scripts->first();
    EXPECT_EQ(s->entityName(), QStringLiteral("RunScript"));
    EXPECT_EQ(s->value(u"order").toInt(), 4);
    ASSERT_EQ(s->toMany(u"roots").size(), 1);
    EXPECT_EQ(s->toMany(u"roots").first()->value(u"path").toString(), QStringLiteral("/x"));
    EXPECT_EQ(ObjectStore::readMetadata(path)->value(kStoreVersionKey),
              QStringLiteral("Scripts_v7"));
    // The layer's next key continues after rows added by hand.
    context->insert(QStringLiteral("RunScript"));
    ASSERT_TRUE(context->save().ok());
    // Two distinct keys show that the new script did not take the key of the row added by hand.
    EXPECT_EQ(sqliteShell(path, QStringLiteral("SELECT count(DISTINCT _pk) FROM Script;")),
              QStringLiteral("2"));
}
