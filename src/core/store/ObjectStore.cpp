#include "core/store/ObjectStore.h"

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
    case OpenMode::ReadOnly: return SqliteConnection::Access::ReadOnly;
    case OpenMode::ReadWrite: return SqliteConnection::Access::ReadWrite;
    case OpenMode::ReadWriteCreate: return SqliteConnection::Access::ReadWriteCreate;
    }
    return SqliteConnection::Access::ReadOnly;
}

Result<bool> hasTable(SqliteConnection& c, const char* table) {
    Result<Statement> st = c.prepare("SELECT 1 FROM sqlite_master WHERE type = 'table' AND name = ?",
                                     QStringLiteral("@GUID@"));
    if (!st.ok()) return st.error();
    sqlite3_bind_text(st->handle(), 1, table, -1, SQLITE_STATIC);
    const int rc = st->step();
    if (rc == SQLITE_ROW) return true;
    if (rc == SQLITE_DONE) return false;
    return c.error(rc, QStringLiteral("@GUID@"), QStringLiteral("looking for %1").arg(QLatin1String(table)));
}

Result<int> tableCount(SqliteConnection& c) {
    Result<Statement> st = c.prepare("SELECT count(*) FROM sqlite_master", QStringLiteral("@GUID@"));
    if (!st.ok()) return st.error();
    const int rc = st->step();
    if (rc != SQLITE_ROW) return c.error(rc, QStringLiteral("@GUID@"), QStringLiteral("counting tables"));
    return sqlite3_column_int(st->handle(), 0);
}

Result<QMap<QString, QString>> readMetadataTable(SqliteConnection& c) {
    Result<bool> present = hasTable(c, "vorn_metadata");
    if (!present.ok()) return present.error();
    if (!*present)
        return Error::vorn(kStoreNotAStore, QStringLiteral("@GUID@"),
                           QStringLiteral("The file %1 is an SQLite file but not a store").arg(c.path()));
    Result<Statement> st = c.prepare("SELECT \"key\", \"value\" FROM \"vorn_metadata\"", QStringLiteral("@GUID@"));
    if (!st.ok()) return st.error();
    QMap<QString, QString> metadata;
    int rc;
    while ((rc = st->step()) == SQLITE_ROW) {
        auto text = [&](int column) {
            return QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(st->handle(), column)),
                                     sqlite3_column_bytes(st->handle(), column));
        };
        metadata.insert(text(0), text(1));
    }
    if (rc != SQLITE_DONE) return c.error(rc, QStringLiteral("@GUID@"), QStringLiteral("reading the metadata"));
    return metadata;
}

} // namespace

ObjectStore::ObjectStore(QString path, Model model, OpenMode mode, StoreOptions options)
    : path_(std::move(path)), model_(std::move(model)), mode_(mode), options_(options),
      schema_(std::make_unique<StoreSchema>(model_)) {}

ObjectStore::~ObjectStore() = default;

Result<std::shared_ptr<ObjectStore>> ObjectStore::open(const QString& path, const Model& model, OpenMode mode,
                                                       StoreOptions options) {
    if (!model.isValid())
        throw InternalErrorException("ObjectStore::open: no model given");
    if (mode != OpenMode::ReadWriteCreate && !QFileInfo::exists(path))
        return Error::vorn(kStoreOpenFailed, QStringLiteral("@GUID@"),
                           QStringLiteral("There is no store at %1").arg(path))
            .with(QStringLiteral("path"), path);
    std::shared_ptr<ObjectStore> store(new ObjectStore(path, model, mode, options));
    auto connection = SqliteConnection::open(path, accessFor(mode), options.busyTimeoutMs);
    if (!connection.ok()) return connection.error();
    SqliteConnection& c = **connection;

    Result<int> tables = tableCount(c);
    if (!tables.ok()) return tables.error();
    if (*tables == 0) {
        if (mode != OpenMode::ReadWriteCreate)
            return Error::vorn(kStoreNotAStore, QStringLiteral("@GUID@"),
                               QStringLiteral("The file %1 is empty, not a store").arg(path))
                .with(QStringLiteral("path"), path);
        if (Status s = c.beginWrite(QStringLiteral("@GUID@")); !s.ok()) return s.error();
        Status made = store->schema_->create(c);
        if (made.ok()) {
            Result<Statement> st = c.prepare("INSERT INTO \"vorn_metadata\" (\"key\", \"value\") VALUES (?, ?)",
                                             QStringLiteral("@GUID@"));
            if (!st.ok()) {
                made = st.error();
            } else {
                const QByteArray key = kStoreUUIDKey.toUtf8();
                const QByteArray uuid = QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper().toUtf8();
                sqlite3_bind_text(st->handle(), 1, key.constData(), -1, SQLITE_TRANSIENT);
                sqlite3_bind_text(st->handle(), 2, uuid.constData(), -1, SQLITE_TRANSIENT);
                made = st->run(QStringLiteral("@GUID@"));
            }
        }
        if (made.ok()) made = c.commit(QStringLiteral("@GUID@"));
        if (!made.ok()) {
            c.rollback();
            return made.error();
        }
    }
    Result<QMap<QString, QString>> metadata = readMetadataTable(c);
    if (!metadata.ok()) return metadata.error();
    if (Status s = store->schema_->verify(c); !s.ok()) return s.error();
    store->metadata_ = *metadata;
    store->uuid_ = metadata->value(kStoreUUIDKey);
    if (store->uuid_.isEmpty()) store->uuid_ = QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper();
    store->connection_ = std::move(*connection);
    return store;
}

Result<QMap<QString, QString>> ObjectStore::readMetadata(const QString& path) {
    if (!QFileInfo::exists(path))
        return Error::vorn(kStoreOpenFailed, QStringLiteral("@GUID@"),
                           QStringLiteral("There is no store at %1").arg(path))
            .with(QStringLiteral("path"), path);
    auto connection = SqliteConnection::open(path, SqliteConnection::Access::ReadOnly, StoreOptions{}.busyTimeoutMs);
    if (!connection.ok()) return connection.error();
    return readMetadataTable(**connection);
}

QMap<QString, QString> ObjectStore::metadata() const {
    std::lock_guard lock(mutex_);
    return metadata_;
}

QString ObjectStore::metadataValue(const QString& key) const {
    std::lock_guard lock(mutex_);
    return metadata_.value(key);
}

Status ObjectStore::setMetadataValue(const QString& key, const QString& value) {
    return writeMetadata(key, &value);
}

Status ObjectStore::removeMetadataValue(const QString& key) { return writeMetadata(key, nullptr); }

Status ObjectStore::writeMetadata(const QString& key, const QString* value) {
    std::lock_guard lock(mutex_);
    SqliteConnection& c = *connection_;
    if (Status s = c.beginWrite(QStringLiteral("@GUID@")); !s.ok()) return s;
    Result<Statement> st = value ? c.prepare("INSERT OR REPLACE INTO \"vorn_metadata\" (\"key\", \"value\") VALUES (?, ?)",
                                             QStringLiteral("@GUID@"))
                                 : c.prepare("DELETE FROM \"vorn_metadata\" WHERE \"key\" = ?", QStringLiteral("@GUID@"));
    Status done = st.ok() ? Status() : Status(st.error());
    if (done.ok()) {
        const QByteArray k = key.toUtf8();
        const QByteArray v = value ? value->toUtf8() : QByteArray();
        sqlite3_bind_text(st->handle(), 1, k.constData(), -1, SQLITE_TRANSIENT);
        if (value) sqlite3_bind_text(st->handle(), 2, v.constData(), int(v.size()), SQLITE_TRANSIENT);
        done = st->run(QStringLiteral("@GUID@"));
    }
    if (done.ok()) done = c.commit(QStringLiteral("@GUID@"));
    if (!done.ok()) {
        c.rollback();
        return done;
    }
    if (value)
        metadata_.insert(key, *value);
    else
        metadata_.remove(key);
    return {};
}

} // namespace vorn::store
