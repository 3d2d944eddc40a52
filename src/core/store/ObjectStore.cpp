/*
 * Opens an SQLite file as a store: fills an empty one when the mode allows it, checks the file,
 * reads its metadata and keeps the connection that did so. Each public open ends in the private
 * overload with the pagesChecked flag, while inspect reads the metadata without a model and
 * returns what a later open needs to skip the page check. The opening connection stays in the
 * store until takeOpeningConnection hands it out; writeMetadata uses it until then and afterwards
 * opens another. The mutex guards that connection and the cached metadata, which follows the file
 * only after a commit.
 */
#include "core/store/ObjectStore.h"

#include "core/store/OpenedStoreFile.h"
#include "core/store/SqliteConnection.h"
#include "core/store/StoreError.h"
#include "core/store/StoreSchema.h"

#include <QFileInfo>
#include <QUuid>

#include <sqlite3.h>

namespace vorn::store {

namespace {

SqliteConnection::Access accessFor(OpenMode mode) {
    switch (mode) {
    case OpenMode::ReadOnly:
        return SqliteConnection::Access::ReadOnly;
    case OpenMode::ReadWrite:
        return SqliteConnection::Access::ReadWrite;
    case OpenMode::ReadWriteCreate:
        return SqliteConnection::Access::ReadWriteCreate;
    }
    // Reached only by a value outside the enumerators, which gets the least access.
    return SqliteConnection::Access::ReadOnly;
}

Result<bool> hasTable(SqliteConnection& c, const char* table) {
    Result<Statement> st =
        c.prepare("SELECT 1 FROM sqlite_master WHERE type = 'table' AND name = ?",
                  QStringLiteral("D565A72A-2E12-441D-80B4-753A0B2D8215"));
    if (!st.ok()) return st.error();
    // SQLITE_STATIC makes SQLite keep the pointer without copying, so the name must outlive the
    // statement; the statement ends with this function, before the caller's string does.
    sqlite3_bind_text(st->handle(), 1, table, -1, SQLITE_STATIC);
    const int rc = st->step();
    if (rc == SQLITE_ROW) return true;
    // Only a finished query means that there is no such table. Any other code is a failure and is
    // returned as one, so that a file that can't be read isn't taken for one without the table.
    if (rc == SQLITE_DONE) return false;
    return c.error(rc, QStringLiteral("D83A04EF-2B1E-46A1-AA99-CB15BB6DDB49"),
                   QStringLiteral("looking for %1").arg(QLatin1String(table)));
}

// Counts every entry of the schema, indexes included, so 0 means that nothing has been created in
// the file yet.
Result<int> tableCount(SqliteConnection& c) {
    Result<Statement> st = c.prepare("SELECT count(*) FROM sqlite_master",
                                     QStringLiteral("0F40741C-DA2D-48A3-B790-332E02D39984"));
    if (!st.ok()) return st.error();
    const int rc = st->step();
    // A count without grouping yields exactly one row, so even SQLITE_DONE is an error here.
    if (rc != SQLITE_ROW)
        return c.error(rc, QStringLiteral("80676F60-7AB8-4513-B1C6-4CBD718B785B"),
                       QStringLiteral("counting tables"));
    return sqlite3_column_int(st->handle(), 0);
}

Result<QMap<QString, QString>> readMetadataTable(SqliteConnection& c) {
    Result<bool> present = hasTable(c, "vorn_metadata");
    if (!present.ok()) return present.error();
    if (!*present)
        return Error::vorn(
            kStoreNotAStore, QStringLiteral("4EA528BE-12DF-4EF1-8F74-54A4BC21C7F9"),
            QStringLiteral("The file %1 is an SQLite file but not a store").arg(c.path()));
    Result<Statement> st = c.prepare("SELECT \"key\", \"value\" FROM \"vorn_metadata\"",
                                     QStringLiteral("C40739BB-CEA0-4112-8E37-AAC30CEC0829"));
    if (!st.ok()) return st.error();
    QMap<QString, QString> metadata;
    int rc;
    while ((rc = st->step()) == SQLITE_ROW) {
        auto text = [&](int column) {
            // The explicit byte length keeps text after an embedded zero byte, and a NULL column
            // gives an empty string.
            return QString::fromUtf8(
                reinterpret_cast<const char*>(sqlite3_column_text(st->handle(), column)),
                sqlite3_column_bytes(st->handle(), column));
        };
        metadata.insert(text(0), text(1));
    }
    // The loop also ends on a failed step; without this test a partly read map would pass for the
    // whole metadata.
    if (rc != SQLITE_DONE)
        return c.error(rc, QStringLiteral("15D605F3-01A6-4357-A88C-0BB61F99332D"),
                       QStringLiteral("reading the metadata"));
    return metadata;
}

// Expects the caller to have begun a write transaction, so that the rows land together with the
// tables they describe; outside one, SQLite would commit each row by itself.
Status insertMetadata(SqliteConnection& c, const QString& key, const QString& value) {
    Result<Statement> st =
        c.prepare("INSERT INTO \"vorn_metadata\" (\"key\", \"value\") VALUES (?, ?)",
                  QStringLiteral("ADF2BD9E-33BC-4D3A-935E-75D4B8B8C60F"));
    if (!st.ok()) return st.error();
    const QByteArray keyText = key.toUtf8();
    const QByteArray valueText = value.toUtf8();
    sqlite3_bind_text(st->handle(), 1, keyText.constData(), -1, SQLITE_TRANSIENT);
    sqlite3_bind_text(st->handle(), 2, valueText.constData(), int(valueText.size()),
                      SQLITE_TRANSIENT);
    return st->run(QStringLiteral("0D4FBD51-0AD7-4B02-8B93-6CB80441AB44"));
}

} // namespace

// Members are initialised in the order of their declaration, so model_ is complete when the schema
// is built from it. The parameter of nearly the same name has been moved from by then.
ObjectStore::ObjectStore(QString path, Model model, OpenMode mode, StoreOptions options)
    : path_(std::move(path)), model_(std::move(model)), mode_(mode), options_(options),
      schema_(std::make_unique<StoreSchema>(model_)) {}

// Defined here because the unique_ptr members need the complete StoreSchema and SqliteConnection,
// which the header only declares.
ObjectStore::~ObjectStore() = default;

Result<std::shared_ptr<ObjectStore>> ObjectStore::open(const QString& path, const Model& model,
                                                       OpenMode mode, StoreOptions options) {
    return open(path, model, mode, std::move(options), false);
}

Result<std::shared_ptr<ObjectStore>> ObjectStore::open(const QString& path,
                                                       const Inspection& inspection,
                                                       const Model& model, OpenMode mode) {
    // The page check is skipped only if the inspection held an opened file. With a path alone the
    // file is opened anew, and the path may lead to another file by now.
    return open(path, model, mode, inspection.options_, bool(inspection.options_.openedFile));
}

Result<std::shared_ptr<ObjectStore>> ObjectStore::open(const QString& path, const Model& model,
                                                       OpenMode mode, StoreOptions options,
                                                       bool pagesChecked) {
    // Mistakes of the caller throw, while whatever depends on the file comes back as an Error.
    if (!model.isValid()) throw InternalErrorException("ObjectStore::open: no model given");
    if (options.openedFile && options.openedFile->path() != path)
        throw InternalErrorException("ObjectStore::open: an opened file of another path");
    // An opened file needs no look at its path, and ReadWriteCreate may make the file.
    if (mode != OpenMode::ReadWriteCreate && !options.openedFile && !QFileInfo::exists(path))
        return Error::vorn(kStoreOpenFailed, QStringLiteral("B57DA1E2-9B00-414A-B4C8-2E3780CF7559"),
                           QStringLiteral("There is no store at %1").arg(path))
            .with(QStringLiteral("path"), path);
    // The constructor is private, so make_shared can't call it. Every early return below drops the
    // half-built store.
    std::shared_ptr<ObjectStore> store(new ObjectStore(path, model, mode, options));
    auto connection =
        SqliteConnection::open(path, accessFor(mode), options,
                               pagesChecked ? SqliteConnection::PageCheck::AlreadyChecked
                                            : SqliteConnection::PageCheck::WhenUntrusted);
    if (!connection.ok()) return connection.error();
    SqliteConnection& c = **connection;

    Result<int> tables = tableCount(c);
    if (!tables.ok()) return tables.error();
    if (*tables == 0) {
        if (mode != OpenMode::ReadWriteCreate)
            return Error::vorn(kStoreNotAStore,
                               QStringLiteral("B304C3A9-B7F0-4B44-9229-C0A399938352"),
                               QStringLiteral("The file %1 is empty, not a store").arg(path))
                .with(QStringLiteral("path"), path);
        // The first count was made without the write lock, so it only suggests that the file is
        // empty; the count under the lock decides. If two processes both see 0, the first creates
        // the tables and commits, and the second then counts more than 0 and creates nothing.
        if (Status s = c.beginWrite(QStringLiteral("B2A85EA5-9A54-47C9-82A3-33080470D484"));
            !s.ok())
            return s.error();
        // Another process may have made the tables while this one waited for the lock.
        Result<int> again = tableCount(c);
        // Holds the first failure: each later step runs only while it is ok, which also keeps
        // *again from being read when the count failed.
        Status made = again.ok() ? Status() : Status(again.error());
        if (made.ok() && *again == 0) made = store->schema_->create(c);
        // The version tells later programs which model (and so which migration) the file has.
        if (made.ok() && *again == 0)
            made = insertMetadata(c, kStoreUUIDKey,
                                  QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper());
        if (made.ok() && *again == 0) made = insertMetadata(c, kStoreVersionKey, model.name());
        // Also runs when another process made the tables, to end the transaction begun above.
        if (made.ok()) made = c.commit(QStringLiteral("BFE18E29-62D5-4C04-B700-ABDBDD720983"));
        if (!made.ok()) {
            // Tables, UUID and version are undone together, so the next opening finds the file
            // empty again and not half made.
            c.rollback();
            return made.error();
        }
    }
    // A file someone else may have written is compared with the model (verify among the rest)
    // before it is read.
    if (c.isUntrusted())
        if (Status s = store->schema_->checkUntrusted(c); !s.ok()) return s.error();
    // For a file that isn't untrusted this comes before verify, so one without the metadata table
    // is reported as kStoreNotAStore before its tables are compared with the model.
    Result<QMap<QString, QString>> metadata = readMetadataTable(c);
    if (!metadata.ok()) return metadata.error();
    if (!c.isUntrusted())
        if (Status s = store->schema_->verify(c); !s.ok()) return s.error();
    store->metadata_ = *metadata;
    store->uuid_ = metadata->value(kStoreUUIDKey);
    // This UUID is not written to the file: it lasts as long as this store object, and IDs from
    // another opening of the same file won't compare equal.
    if (store->uuid_.isEmpty())
        store->uuid_ = QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper();
    // Handed over only after every check has passed, so the first context never gets an unchecked
    // connection.
    store->connection_ = std::move(*connection);
    return store;
}

Result<std::shared_ptr<ObjectStore>> ObjectStore::open(std::shared_ptr<const OpenedStoreFile> file,
                                                       const Model& model, OpenMode mode,
                                                       StoreOptions options) {
    if (!file) throw InternalErrorException("ObjectStore::open: no opened file");
    // Copied before the file is moved into the options, which leaves the pointer null.
    const QString path = file->path();
    options.openedFile = std::move(file);
    return open(path, model, mode, std::move(options));
}

Result<QMap<QString, QString>> ObjectStore::readMetadata(const QString& path) {
    Result<Inspection> inspected = inspect(path);
    if (!inspected.ok()) return inspected.error();
    return inspected->metadata();
}

Result<ObjectStore::Inspection> ObjectStore::inspect(const QString& path, StoreOptions options) {
    if (options.openedFile && options.openedFile->path() != path)
        throw InternalErrorException("ObjectStore::inspect: an opened file of another path");
    if (!options.openedFile && !QFileInfo::exists(path))
        return Error::vorn(kStoreOpenFailed, QStringLiteral("D6A243B8-660D-442C-9DAC-586F5949A5D0"),
                           QStringLiteral("There is no store at %1").arg(path))
            .with(QStringLiteral("path"), path);
    // Read-only, so untrusted: every page is checked first.
    auto connection = SqliteConnection::open(path, SqliteConnection::Access::ReadOnly, options);
    if (!connection.ok()) return connection.error();
    // No model is known yet, so only the checks that need none are made, still before any metadata
    // is read.
    if (Status s = StoreSchema::checkUntrustedWithoutModel(**connection); !s.ok()) return s.error();
    Result<QMap<QString, QString>> metadata = readMetadataTable(**connection);
    if (!metadata.ok()) return metadata.error();
    Inspection inspection;
    // Keeps the opened file, if any, for the later open; the connection itself closes on return.
    inspection.options_ = std::move(options);
    inspection.metadata_ = std::move(*metadata);
    return inspection;
}

QMap<QString, QString> ObjectStore::metadata() const {
    // The copy is made under the lock, so the caller can go through it while another thread writes
    // metadata.
    std::lock_guard lock(mutex_);
    return metadata_;
}

QString ObjectStore::metadataValue(const QString& key) const {
    std::lock_guard lock(mutex_);
    return metadata_.value(key);
}

Status ObjectStore::setMetadataValue(const QString& key, const QString& value) {
    // The pointer tells setting from removing: an empty value is still stored, and only nullptr
    // deletes the key.
    return writeMetadata(key, &value);
}

Status ObjectStore::removeMetadataValue(const QString& key) {
    return writeMetadata(key, nullptr);
}

std::unique_ptr<SqliteConnection> ObjectStore::takeOpeningConnection() {
    std::lock_guard lock(mutex_);
    // The flag decides, not the pointer: after the first call writeMetadata may have put a
    // connection of its own in connection_, and that one must stay with the store.
    if (connectionTaken_) return nullptr;
    connectionTaken_ = true;
    return std::move(connection_);
}

Status ObjectStore::writeMetadata(const QString& key, const QString* value) {
    // Held until the commit is over, so writers take turns on the one connection and readers wait
    // for the outcome.
    std::lock_guard lock(mutex_);
    if (!connection_) {
        auto opened = SqliteConnection::open(path_, accessFor(mode_), options_);
        if (!opened.ok()) return opened.error();
        connection_ = std::move(*opened);
    }
    SqliteConnection& c = *connection_;
    if (Status s = c.beginWrite(QStringLiteral("26CEA7E2-76E1-424A-A8B2-C29089373EB6")); !s.ok())
        return s;
    Result<Statement> st =
        value ? c.prepare(
                    "INSERT OR REPLACE INTO \"vorn_metadata\" (\"key\", \"value\") VALUES (?, ?)",
                    QStringLiteral("3F095B48-FA2F-49AE-8132-BF9AB55EB474"))
              : c.prepare("DELETE FROM \"vorn_metadata\" WHERE \"key\" = ?",
                          QStringLiteral("BDBC80C8-B1A9-44A3-B65B-37DB6A4E72C9"));
    Status done = st.ok() ? Status() : Status(st.error());
    if (done.ok()) {
        const QByteArray k = key.toUtf8();
        const QByteArray v = value ? value->toUtf8() : QByteArray();
        sqlite3_bind_text(st->handle(), 1, k.constData(), -1, SQLITE_TRANSIENT);
        // The DELETE statement has a single parameter, so there is no second one to bind.
        if (value)
            sqlite3_bind_text(st->handle(), 2, v.constData(), int(v.size()), SQLITE_TRANSIENT);
        done = st->run(QStringLiteral("238870D4-0C0E-46B8-B468-880DD44C9C0B"));
    }
    if (done.ok()) done = c.commit(QStringLiteral("F07B51AC-D1B6-4BDA-8712-F172C1D79B2B"));
    if (!done.ok()) {
        // Also covers a failed commit, so that no transaction stays open on a connection that is
        // used again.
        c.rollback();
        return done;
    }
    // The cache changes only once the file has; after a failed write, readers still get the old
    // value.
    if (value)
        metadata_.insert(key, *value);
    else
        metadata_.remove(key);
    return {};
}

} // namespace vorn::store
