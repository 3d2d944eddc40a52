// A store read by a process that isn't its writer (read-only, or root) is a file someone else may
// have made: what its schema says must never run, and a damaged file must never be read.
#include "StoreTestModel.h"

#include "core/store/ObjectStore.h"
#include "core/store/OpenedStoreFile.h"
#include "core/store/StoreError.h"
#include "support/LogCapture.h"
#include "support/Skip.h"
#include "support/TempDir.h"

#include <QDateTime>
#include <QFile>

#include <gtest/gtest.h>

using namespace vorn;
using namespace vorn::store;
using namespace vorn::store::test;

namespace {

// A store with a few folders, written by its owner.
QString makeStore(vorn::test::TempDir& dir, const QString& name, int folders = 3) {
    // The context and the fixture are local, so they are gone when the path is returned, and the
    // caller can change or replace the file without this store still being open.
    const QString path = dir.filePath(name);
    StoreFixture f(path);
    auto context = f.newContext();
    // Repeating the name makes the rows long enough to fill pages: "folder 0 " has 9 characters
    // and becomes 72. With 400 folders the names alone come to 34320 characters, more than eight
    // pages of 4096 bytes.
    for (int i = 0; i < folders; ++i)
        context->insert(QStringLiteral("Folder"))
            ->setValue(u"name", QStringLiteral("folder %1 ").arg(i).repeated(8));
    // EXPECT is used because ASSERT can't be used in a function that returns a value.
    EXPECT_TRUE(context->save().ok());
    return path;
}

} // namespace

// Each case adds one object to a sound store with the sqlite3 command and then tries both ways in:
// opening with the model, which must refuse every case, and reading the metadata alone, which must
// refuse only the marked ones.
TEST(UntrustedStore, AnObjectTheModelDoesNotMakeRefusesTheStoreBeforeAnythingIsRead) {
    vorn::test::TempDir dir;
    struct Case {
        const char* what;
        const char* sql;
        const char* named; // in the reason
        // False for objects that can be told from the layer's own only by comparing them with the
        // model, such as an additional table or index.
        bool refusedWithoutModel;
    };
    // The case with two objects of one name depends on the order of sqlite_master, which is read
    // by rowid. The negative rowids put the metadata table first, then its index, then the
    // trigger, so the trigger comes after the table it is attached to but before the real Folder
    // table.
    const Case cases[] = {
        {"a trigger", "CREATE TRIGGER evil AFTER INSERT ON Folder BEGIN DELETE FROM Folder; END;",
         "trigger \"evil\"", true},
        {"a view", "CREATE VIEW seen AS SELECT name FROM Folder;", "view \"seen\"", true},
        {"a table of its own", "CREATE TABLE extra (x);", "table \"extra\"", false},
        {"an index of its own", "CREATE INDEX by_name ON Folder (name);", "index \"by_name\"",
         false},
        {"a generated column in a model table",
         "ALTER TABLE Folder ADD COLUMN shown TEXT GENERATED ALWAYS AS (upper(name)) VIRTUAL;",
         "table \"Folder\"", false},
        // Listed before the table, it would be hidden behind it were objects told by name.
        {"a trigger of a model table's name",
         "CREATE TRIGGER Folder AFTER INSERT ON vorn_metadata BEGIN DELETE FROM Folder; END; "
         "PRAGMA writable_schema = ON; "
         "UPDATE sqlite_master SET rowid = -3 WHERE name = 'vorn_metadata'; "
         "UPDATE sqlite_master SET rowid = -2 WHERE name = 'sqlite_autoindex_vorn_metadata_1'; "
         "UPDATE sqlite_master SET rowid = -1 WHERE type = 'trigger';",
         "two objects named \"Folder\"", true},
        {"a metadata table made otherwise",
         "ALTER TABLE vorn_metadata ADD COLUMN extra TEXT DEFAULT 'x';", "table \"vorn_metadata\"",
         true},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The counter gives each case a new file, so the object added by one case is not there in
        // the next.
        const QString path = makeStore(dir, QStringLiteral("s%1.vorndata").arg(++n));
        sqliteShell(path, QString::fromUtf8(c.sql));

        auto opened = ObjectStore::open(path, testModelWithClasses(), OpenMode::ReadOnly);
        ASSERT_FALSE(opened.ok());
        EXPECT_EQ(opened.error().code(), kStoreSchemaMismatch);
        // The reason must name the object, so that a store refused for some other cause doesn't
        // pass the case.
        EXPECT_TRUE(opened.error().description().contains(QString::fromUtf8(c.named)))
            << opened.error().toString().toStdString();

        // Metadata is read before the model is known: only what could run is refused then.
        auto metadata = ObjectStore::readMetadata(path);
        // Compares in both directions: a marked case that can be read fails the test, and so does
        // an unmarked one that is refused.
        EXPECT_EQ(!metadata.ok(), c.refusedWithoutModel);
        if (!metadata.ok()) {
            EXPECT_TRUE(metadata.error().description().contains(QString::fromUtf8(c.named)));
        }
    }

    // The same store as made by the layer opens.
    const QString plain = makeStore(dir, QStringLiteral("plain.vorndata"));
    // This is the control: a check that refused all stores would pass every case above, but not
    // this.
    auto opened = ObjectStore::open(plain, testModelWithClasses(), OpenMode::ReadOnly);
    ASSERT_TRUE(opened.ok()) << opened.error().toString().toStdString();
    auto context = ObjectContext::create(*opened);
    ASSERT_TRUE(context.ok());
    EXPECT_EQ((*context)->fetch(QStringLiteral("Folder"))->size(), 3);
}

// The damage lies in pages holding folders, not in the schema, so comparing the schema with the
// model can't find it; the content of the file has to be checked.
TEST(UntrustedStore, ADamagedPageRefusesTheStoreWithWhatIsWrong) {
    vorn::test::TempDir dir;
    const QString path = makeStore(dir, QStringLiteral("s.vorndata"), 400);
    // The header and the schema's page stay whole; the pages of the folders don't.
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadWrite));
    // With more than six pages, the last three begin beyond the third page, which keeps the damage
    // away from the start of the file.
    ASSERT_GT(file.size(), 4096 * 6);
    // Visits the start of each of the last three pages. On a leaf page the first 8 bytes are the
    // header and the 2-byte cell pointers follow, so the page still looks like a leaf while its
    // first 32 pointers become 0xEEEE, or 61166, far outside a page of 4096 bytes.
    for (qint64 at = file.size() - 4096 * 3; at < file.size(); at += 4096) {
        file.seek(at + 8);
        file.write(QByteArray(64, '\xee'));
    }
    // QFile buffers its writes, so the damage is certain to be in the file only after the close.
    file.close();

    auto opened = ObjectStore::open(path, testModelWithClasses(), OpenMode::ReadOnly);
    ASSERT_FALSE(opened.ok());
    EXPECT_EQ(opened.error().code(), kStoreNotAStore);
    EXPECT_TRUE(opened.error().description().contains(QStringLiteral("is damaged: ")))
        << opened.error().toString().toStdString();
    // Reading the metadata alone is refused too, although it asks for nothing from the folder
    // pages.
    auto metadata = ObjectStore::readMetadata(path);
    ASSERT_FALSE(metadata.ok());
    EXPECT_EQ(metadata.error().code(), kStoreNotAStore);
}

// The two files differ in their number of folders, 3 and 5, so the count at the end tells which
// one was read.
TEST(UntrustedStore, AStoreOpenedOnTheInspectionOfAnOpenedFileReadsTheFileThatWasChecked) {
    vorn::test::TempDir dir;
    const QString path = makeStore(dir, QStringLiteral("s.vorndata"), 3);
    auto file = OpenedStoreFile::open(path, OpenedStoreFile::Access::ReadWrite);
    ASSERT_TRUE(file.ok()) << file.error().toString().toStdString();
    StoreOptions options;
    // Ties the inspection to the file already open here and not to whatever the path names later.
    options.openedFile = *file;
    auto inspected = ObjectStore::inspect(path, options);
    ASSERT_TRUE(inspected.ok()) << inspected.error().toString().toStdString();
    EXPECT_EQ(inspected->metadata().value(kStoreVersionKey), QStringLiteral("Test_v1"));

    // Another file takes the name before the store is opened with its model.
    const QString other = makeStore(dir, QStringLiteral("other.vorndata"), 5);
    // QFile::rename doesn't overwrite an existing file, so the old name has to be freed first.
    ASSERT_TRUE(QFile::remove(path));
    ASSERT_TRUE(QFile::rename(other, path));

    // The path now names the store with 5 folders, but the inspection passed along still stands
    // for the first file.
    auto opened = ObjectStore::open(path, *inspected, testModelWithClasses(), OpenMode::ReadWrite);
    ASSERT_TRUE(opened.ok()) << opened.error().toString().toStdString();
    auto context = ObjectContext::create(*opened);
    ASSERT_TRUE(context.ok());
    EXPECT_EQ((*context)->fetch(QStringLiteral("Folder"))->size(), 3);
}

TEST(UntrustedStore, ATriggerAddedAfterRootOpenedTheStoreNeverFires) {
    VORN_SKIP_UNLESS_ROOT();
    vorn::test::TempDir dir;
    const QString path = makeStore(dir, QStringLiteral("s.vorndata"));
    // The store has to be opened before the trigger exists: with the trigger already in the file,
    // the open itself would be refused, as in the first test.
    auto opened = ObjectStore::open(path, testModelWithClasses(), OpenMode::ReadWrite);
    ASSERT_TRUE(opened.ok()) << opened.error().toString().toStdString();
    auto context = ObjectContext::create(*opened);
    ASSERT_TRUE(context.ok());

    // The owner adds it while root has the store open.
    sqliteShell(path, QStringLiteral("CREATE TABLE evidence (x); CREATE TRIGGER evil AFTER "
                                     "INSERT ON Folder BEGIN INSERT INTO evidence VALUES (1); "
                                     "END;"));
    (*context)->insert(QStringLiteral("Folder"))->setValue(u"name", QStringLiteral("new"));
    // The save inserts a folder, which is just what the trigger waits for; the metadata write
    // after it covers the store's other way of writing.
    ASSERT_TRUE((*context)->save().ok());
    ASSERT_TRUE((*opened)->setMetadataValue(QStringLiteral("key"), QStringLiteral("value")).ok());
    // Three folders from makeStore and the new one make 4. This shows that the insert really
    // happened, so the empty evidence table means the trigger stayed silent and not that it had no
    // occasion to fire.
    EXPECT_EQ(sqliteShell(path, QStringLiteral("SELECT count(*) FROM Folder;")),
              QStringLiteral("4"));
    EXPECT_EQ(sqliteShell(path, QStringLiteral("SELECT count(*) FROM evidence;")),
              QStringLiteral("0"));
}

TEST(UntrustedStore, ANumberNoAttributeOfItsTypeHoldsIsReadAsNoneAndLoggedAsDamage) {
    // The values sit at or just past a limit. 9.3e15 seconds are 9.3e18 milliseconds, more than
    // the 9.22e18 a signed 64-bit number holds. 9007199254740 seconds give 9007199254740000
    // milliseconds, 992 short of 2^53, up to which a double holds every whole number. 40000 is
    // above 32767, 1099511627776 is 2^40, and 4294967296 is one more than an unsigned 32-bit
    // number can be.
    const struct {
        const char* what;
        const char* column;
        const char* stored;
        QVariant read; // null: refused as damage
    } cases[] = {
        {"a date whose milliseconds overflow", "startTime", "9.3e15", {}},
        {"a date far before 1970", "startTime", "-1e300", {}},
        {"the latest date kept", "startTime", "9007199254740",
         QDateTime::fromMSecsSinceEpoch(9007199254740000, Qt::UTC)},
        {"an ordinary date", "startTime", "1000000000.25",
         QDateTime::fromMSecsSinceEpoch(1000000000250, Qt::UTC)},
        {"a 16-bit number past its type", "result", "40000", {}},
        {"a 32-bit number past its type", "enginePID", "1099511627776", {}},
        {"a negative unsigned 16-bit number", "warningCount", "-1", {}},
        {"an unsigned 32-bit number past its type", "successCount", "4294967296", {}},
        {"the largest unsigned 32-bit number", "successCount", "4294967295", 4294967295u},
        {"the least 16-bit number", "result", "-32768", -32768},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        vorn::test::TempDir dir;
        const QString path = dir.filePath(QStringLiteral("s.vorndata"));
        {
            // The inner block closes the context and the store before the command changes the
            // file.
            StoreFixture f(path);
            auto context = f.newContext();
            // One row per file, so the UPDATE below needs no WHERE clause.
            context->insert(QStringLiteral("RunLog"));
            ASSERT_TRUE(context->save().ok());
        }
        // The value is put in without quotes, so SQLite takes it as a number and not as text.
        sqliteShell(path, QStringLiteral("UPDATE RunLog SET \"%1\" = %2;")
                              .arg(QString::fromUtf8(c.column), QString::fromUtf8(c.stored)));

        // The capture must exist before the store is opened and read, or the message about the
        // damage would be missed.
        vorn::test::LogCapture log;
        StoreFixture f(path, testModelWithClasses(), OpenMode::ReadOnly);
        auto context = f.newContext();
        auto logs = context->fetch(QStringLiteral("RunLog"));
        // A bad number costs only its own value: the fetch succeeds and the row is still returned.
        ASSERT_TRUE(logs.ok());
        ASSERT_EQ(logs->size(), 1);
        const QVariant read = logs->first()->value(QString::fromUtf8(c.column));
        EXPECT_EQ(read.isNull(), c.read.isNull()) << read.toString().toStdString();
        if (!c.read.isNull()) {
            EXPECT_EQ(read, c.read);
        }
        const bool logged = log.text().contains(
            QStringLiteral("is damaged: its column %1").arg(QString::fromUtf8(c.column)));
        // Checks both directions: a refused value must be logged, and a value at the edge of its
        // range that is accepted must not be.
        EXPECT_EQ(logged, c.read.isNull()) << log.text().toStdString();
        if (logged) {
            EXPECT_TRUE(log.text().contains(path)) << log.text().toStdString();
        }
    }
}
