/*
 * Exercises opening, creating and refusing store files, along with their metadata. Most tests make
 * a store in a temporary folder through StoreFixture, work on it through a context, then read the
 * file with sqliteShell, so that they check what was written and not what the store remembers.
 * Where a file must be opened anew, an inner scope first closes the earlier store. Refusals are
 * told apart by error code: a file that can't be opened, one that is no store, one of another
 * model and one open for reading only.
 */
#include "StoreTestModel.h"

#include "core/store/ObjectContext.h"
#include "core/store/ObjectStore.h"
#include "core/store/StoreError.h"
#include "support/TempDir.h"

#include <QFile>

#include <gtest/gtest.h>

using namespace vorn;
using namespace vorn::store;
using namespace vorn::store::test;

TEST(ObjectStore, CreatesAStoreWithMetadataReadableBeforeTheModelIsKnown) {
    vorn::test::TempDir dir;
    const QString path = dir.filePath(QStringLiteral("Vorn6Pro.vorndata"));
    {
        // The scope ends the fixture and its context, so the metadata below is read from a file
        // that this store no longer holds open.
        StoreFixture f(path);
        ASSERT_TRUE(f.store);
        // The first context reads through the connection the store was opened with; the
        // metadata is written through one the store opens then.
        std::unique_ptr<ObjectContext> context = f.newContext();
        ASSERT_TRUE(context);
        ASSERT_TRUE(f.store->setMetadataValue(kStoreVersionKey, QStringLiteral("Scripts_v7")).ok());
        EXPECT_FALSE(f.store->uuid().isEmpty());
    }
    // Needs the path alone: no model is passed, so a caller can learn the version first and choose
    // the model by it.
    Result<QMap<QString, QString>> metadata = ObjectStore::readMetadata(path);
    ASSERT_TRUE(metadata.ok()) << metadata.error().toString().toStdString();
    EXPECT_EQ(metadata->value(kStoreVersionKey), QStringLiteral("Scripts_v7"));
    EXPECT_FALSE(metadata->value(kStoreUUIDKey).isEmpty());

    // Another opening sees the same metadata; removing a key removes it from the file.
    StoreFixture again(path, testModel(), OpenMode::ReadWrite);
    ASSERT_TRUE(again.store);
    EXPECT_EQ(again.store->metadataValue(kStoreVersionKey), QStringLiteral("Scripts_v7"));
    ASSERT_TRUE(again.store->removeMetadataValue(kStoreVersionKey).ok());
    // Read from the file again, since the open store's own copy would not show that the row is
    // gone.
    EXPECT_FALSE(ObjectStore::readMetadata(path)->contains(kStoreVersionKey));
}

TEST(ObjectStore, ANewStoreNamesItsModelVersionAndAnOpenedOneKeepsWhatItHas) {
    vorn::test::TempDir dir;
    struct Case {
        const char* name;
        QByteArray contents; // null: no file before the opening
    };
    // A store is made in a missing file and in an empty one (a model first put into it).
    for (const Case& c : {Case{"missing", QByteArray()}, Case{"empty", QByteArray("")}}) {
        SCOPED_TRACE(c.name);
        const QString path = dir.filePath(QString::fromLatin1(c.name));
        // QByteArray("") is empty but not null, so the second case gets a file of zero bytes;
        // QByteArray() is null and leaves the path without a file.
        if (!c.contents.isNull()) dir.writeFile(QString::fromLatin1(c.name), c.contents);
        StoreFixture f(path);
        ASSERT_TRUE(f.store);
        EXPECT_EQ(f.store->metadataValue(kStoreVersionKey), QStringLiteral("Test_v1"));
        // The version must be in the table itself, not only in the metadata held by the open
        // store.
        EXPECT_EQ(sqliteShell(path, QStringLiteral("SELECT value FROM vorn_metadata WHERE key = "
                                                   "'VornStoreVersion';")),
                  QStringLiteral("Test_v1"));
    }

    // An existing store without a version is an old one: opening it must not pretend otherwise.
    const QString old = dir.filePath(QStringLiteral("missing"));
    // Reuses the store that the "missing" case left behind and takes its version row out, which
    // gives an existing store without a version.
    sqliteShell(old, QStringLiteral("DELETE FROM vorn_metadata WHERE key = 'VornStoreVersion';"));
    // The creating mode is tried as well: it may name a version only in a store it has just made,
    // not in one it finds.
    for (OpenMode mode : {OpenMode::ReadWrite, OpenMode::ReadWriteCreate}) {
        StoreFixture f(old, testModel(), mode);
        ASSERT_TRUE(f.store);
        EXPECT_FALSE(f.store->metadata().contains(kStoreVersionKey));
    }
    EXPECT_FALSE(ObjectStore::readMetadata(old)->contains(kStoreVersionKey));
}

TEST(ObjectStore, UsesTheRollbackJournalNotWriteAheadLogging) {
    vorn::test::TempDir dir;
    const QString path = dir.filePath(QStringLiteral("s.vorndata"));
    StoreFixture f(path);
    auto context = f.newContext();
    context->insert(QStringLiteral("Folder"));
    ASSERT_TRUE(context->save().ok());
    // Write-ahead logging is recorded in the database file, so another connection would report
    // "wal" here if the store had ever switched to it.
    EXPECT_EQ(sqliteShell(path, QStringLiteral("PRAGMA journal_mode;")), QStringLiteral("delete"));
    EXPECT_FALSE(QFile::exists(path + QStringLiteral("-wal")));
}

TEST(ObjectStore, ReadOnlyOpeningRefusesEveryWrite) {
    vorn::test::TempDir dir;
    const QString path = dir.filePath(QStringLiteral("s.vorndata"));
    {
        // A writable opening puts one row in place, as the read-only one below can neither create
        // the file nor fill it.
        StoreFixture f(path);
        auto context = f.newContext();
        context->insert(QStringLiteral("Folder"))->setValue(u"name", QStringLiteral("kept"));
        ASSERT_TRUE(context->save().ok());
    }
    StoreFixture f(path, testModel(), OpenMode::ReadOnly);
    ASSERT_TRUE(f.store);
    EXPECT_TRUE(f.store->isReadOnly());
    EXPECT_FALSE(f.store->setMetadataValue(QStringLiteral("k"), QStringLiteral("v")).ok());
    auto context = f.newContext();
    auto folders = context->fetch(QStringLiteral("Folder"));
    ASSERT_TRUE(folders.ok());
    ASSERT_EQ(folders->size(), 1);
    // The edit itself succeeds in memory; the refusal comes when save tries to write it.
    folders->first()->setValue(u"name", QStringLiteral("changed"));
    Status saved = context->save();
    ASSERT_FALSE(saved.ok());
    EXPECT_EQ(saved.error().code(), kStoreReadOnly);
    EXPECT_EQ(sqliteShell(path, QStringLiteral("SELECT name FROM Folder;")),
              QStringLiteral("kept"));
}

TEST(ObjectStore, MissingEmptyForeignAndDamagedFilesGiveClearErrors) {
    vorn::test::TempDir dir;
    struct Case {
        const char* name;
        QByteArray contents; // null: no file at all
        OpenMode mode;
        int code;
    };
    // The first 16 bytes are SQLite's own signature, 15 characters and a NUL added apart because a
    // C string would end there. The other 4080 bytes are filler, which makes a 4096-byte file that
    // looks like a database only at its start.
    QByteArray damaged = QByteArray("SQLite format 3") + '\0' + QByteArray(4096 - 16, '\x5a');
    // A path without a file gives kStoreOpenFailed in both modes, while a file with the wrong
    // contents gives kStoreNotAStore. The empty file is opened for reading only, since the
    // creating mode would make a store in it.
    const Case cases[] = {
        {"missing", QByteArray(), OpenMode::ReadWrite, kStoreOpenFailed},
        {"missing-readonly", QByteArray(), OpenMode::ReadOnly, kStoreOpenFailed},
        {"text", QByteArray("this is not a database, just some words\n").repeated(40),
         OpenMode::ReadWrite, kStoreNotAStore},
        {"damaged", damaged, OpenMode::ReadWrite, kStoreNotAStore},
        {"empty", QByteArray(""), OpenMode::ReadOnly, kStoreNotAStore},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString path = dir.filePath(QString::fromLatin1(c.name));
        if (!c.contents.isNull()) dir.writeFile(QString::fromLatin1(c.name), c.contents);
        auto opened = ObjectStore::open(path, testModel(), c.mode);
        ASSERT_FALSE(opened.ok());
        EXPECT_EQ(opened.error().code(), c.code) << opened.error().toString().toStdString();
        EXPECT_FALSE(opened.error().errorLoc().isEmpty());
        EXPECT_FALSE(opened.error().description().isEmpty());
        // Reading the metadata alone must fail on the same files, with no model check to catch
        // them.
        auto metadata = ObjectStore::readMetadata(path);
        EXPECT_FALSE(metadata.ok());
    }
}

TEST(ObjectStore, AnSQLiteFileOfAnotherKindIsNoStore) {
    vorn::test::TempDir dir;
    const QString path = dir.filePath(QStringLiteral("other.db"));
    // A sound SQLite database with a table of its own, so neither the signature nor the page
    // structure can give it away.
    sqliteShell(path, QStringLiteral("CREATE TABLE t (x); INSERT INTO t VALUES (1);"));
    // Tried in the creating mode: a store may be made in a missing or empty file, but not added to
    // a database that already holds something else.
    auto opened = ObjectStore::open(path, testModel(), OpenMode::ReadWriteCreate);
    ASSERT_FALSE(opened.ok());
    EXPECT_EQ(opened.error().code(), kStoreNotAStore);
    EXPECT_EQ(ObjectStore::readMetadata(path).error().code(), kStoreNotAStore);
}

TEST(ObjectStore, AStoreOfAnotherModelDoesNotOpen) {
    vorn::test::TempDir dir;
    const QString path = dir.filePath(QStringLiteral("s.vorndata"));
    { StoreFixture f(path); }
    // Shares the entity name Folder with the stored model but gives it an attribute the file
    // lacks, so comparing entity names would not be enough.
    const Model other = Model::build(
        QStringLiteral("Other_v1"),
        {{.name = "Folder", .attributes = {{.name = "colour", .type = AttributeType::String}}}});
    auto opened = ObjectStore::open(path, other, OpenMode::ReadWrite);
    ASSERT_FALSE(opened.ok());
    EXPECT_EQ(opened.error().code(), kStoreSchemaMismatch);
    // The message must name the attribute that differs, so that the mismatch can be traced.
    EXPECT_TRUE(opened.error().description().contains(QStringLiteral("colour")));
}

TEST(ObjectStore, SeveralStoresStayOpenInOneProcess) {
    vorn::test::TempDir dir;
    StoreFixture a(dir.filePath(QStringLiteral("a.vorndata")));
    StoreFixture b(dir.filePath(QStringLiteral("b.vorndata")));
    ASSERT_TRUE(a.store && b.store);
    EXPECT_NE(a.store->uuid(), b.store->uuid());
    // Both contexts are open and edited before either is saved, so a row sent to the wrong store
    // would show up in the checks below.
    auto ca = a.newContext();
    auto cb = b.newContext();
    ca->insert(QStringLiteral("Folder"))->setValue(u"name", QStringLiteral("in a"));
    cb->insert(QStringLiteral("Folder"))->setValue(u"name", QStringLiteral("in b"));
    ASSERT_TRUE(ca->save().ok());
    ASSERT_TRUE(cb->save().ok());
    EXPECT_EQ(sqliteShell(a.store->path(), QStringLiteral("SELECT name FROM Folder;")),
              QStringLiteral("in a"));
    EXPECT_EQ(sqliteShell(b.store->path(), QStringLiteral("SELECT name FROM Folder;")),
              QStringLiteral("in b"));
}

// A migration step opens the old file with the old model and a new file with the next one, and
// copies the attributes the two entities share, with plain objects on both sides.
TEST(ObjectStore, TwoModelVersionsOpenAtOnceForAMigration) {
    using T = AttributeType;
    // The two versions share only "order"; "url" exists in the old one and "path" takes its place
    // in the new one.
    const Model v1 = Model::build(QStringLiteral("Mig_v1"),
                                  {{.name = "Root",
                                    .attributes = {{.name = "url", .type = T::String},
                                                   {.name = "order", .type = T::Int32}}}});
    Model v2 = Model::build(QStringLiteral("Mig_v2"),
                            {{.name = "Root",
                              .attributes = {{.name = "order", .type = T::Int32},
                                             {.name = "path", .type = T::String}}}});
    v2.clearClasses();
    vorn::test::TempDir dir;
    const QString oldPath = dir.filePath(QStringLiteral("s.vorndata"));
    {
        StoreFixture old(oldPath, v1);
        auto context = old.newContext();
        for (int i = 0; i < 3; ++i) {
            ManagedObject* r = context->insert(QStringLiteral("Root"));
            r->setValue(u"url", QStringLiteral("file:///r%1").arg(i));
            r->setValue(u"order", i);
        }
        ASSERT_TRUE(context->save().ok());
    }
    // The old file is reopened for reading only, so the copying can't change it, while the new
    // store grows in a separate file beside it.
    StoreFixture old(oldPath, v1, OpenMode::ReadOnly);
    StoreFixture next(oldPath + QStringLiteral(".new"), v2);
    auto from = old.newContext();
    auto to = next.newContext();
    auto roots = from->fetch(QStringLiteral("Root"), {}, {{QStringLiteral("order")}});
    ASSERT_TRUE(roots.ok());
    for (ManagedObject* r : *roots) {
        ManagedObject* copy = to->insert(r->entityName());
        // Asks the target entity before copying, as "url" has no place there. With these models
        // the loop carries over "order" alone.
        for (const Attribute* a : r->entity().attributes())
            if (copy->entity().hasAttribute(a->name)) copy->setValue(a->name, r->value(*a));
        copy->setValue(u"path", r->value(u"url").toString().mid(7));
    }
    ASSERT_TRUE(to->save().ok());
    // The column name is quoted because ORDER is an SQL keyword. The shell prints a line for each
    // row, with a bar between the columns.
    EXPECT_EQ(sqliteShell(next.store->path(),
                          QStringLiteral("SELECT \"order\", path FROM Root ORDER BY \"order\";")),
              QStringLiteral("0|/r0\n1|/r1\n2|/r2"));
}

TEST(ObjectStore, ASymlinkIsRefusedWhenAsked) {
    vorn::test::TempDir dir;
    const QString path = dir.filePath(QStringLiteral("s.vorndata"));
    const QString link = dir.filePath(QStringLiteral("link.vorndata"));
    { StoreFixture f(path); }
    ASSERT_TRUE(QFile::link(path, link));
    // Without the option a link opens like the file it leads to, so the refusals below come from
    // the option alone.
    EXPECT_TRUE(ObjectStore::open(link, testModel(), OpenMode::ReadWrite).ok());
    for (OpenMode mode : {OpenMode::ReadOnly, OpenMode::ReadWrite, OpenMode::ReadWriteCreate}) {
        auto opened = ObjectStore::open(link, testModel(), mode, {.refuseSymlink = true});
        EXPECT_FALSE(opened.ok());
    }
    // The option concerns the link and not the store: the same file opens under its real name and
    // serves a context.
    auto direct =
        ObjectStore::open(path, testModel(), OpenMode::ReadWrite, {.refuseSymlink = true});
    ASSERT_TRUE(direct.ok());
    EXPECT_TRUE(ObjectContext::create(*direct).ok());
}

TEST(ObjectStore, ANonDurableStoreSavesAndReadsAsAnyOther) {
    vorn::test::TempDir dir;
    const QString path = dir.filePath(QStringLiteral("s.vorndata"));
    // Giving up durability must not change what is seen from outside: the row reaches the file and
    // the journal mode stays the same.
    StoreFixture f(path, testModelWithClasses(), OpenMode::ReadWriteCreate, {.durable = false});
    auto context = f.newContext();
    context->insert(QStringLiteral("Folder"))->setValue(u"name", QStringLiteral("kept"));
    ASSERT_TRUE(context->save().ok());
    EXPECT_EQ(sqliteShell(path, QStringLiteral("SELECT name FROM Folder;")),
              QStringLiteral("kept"));
    EXPECT_EQ(sqliteShell(path, QStringLiteral("PRAGMA journal_mode;")), QStringLiteral("delete"));
}
