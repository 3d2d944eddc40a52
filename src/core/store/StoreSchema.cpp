/*
 * Turns a model into SQLite tables, one per root entity, and judges whether a store file fits
 * them. The constructor works out columns, statement texts and where each link lives, and
 * createStatements() renders that layout as SQL. The same statement list makes a new store and
 * also yields the expected schema, once by rewriting the text (listedObjects) and once by running
 * it in memory (madeObjects). checkUntrusted() tries the cheap text form first and falls back to
 * verify() and the in-memory form when the file differs. The layouts keep plain pointers into the
 * model, so the model must outlive the schema.
 */
#include "core/store/StoreSchema.h"

#include "core/store/SqliteConnection.h"
#include "core/store/StoreError.h"
#include "core/util/InternalError.h"

#include <QSet>

#include <cstring>
#include <functional>
#include <mutex>
#include <optional>
#include <sqlite3.h>

namespace vorn::store {

namespace {

// The primary key is TEXT and so no alias of the rowid, which is why SQLite adds an automatic
// index for it; objectsListedBy() and the comparisons have to count that index in.
const QByteArray kMetadataTableSql = "CREATE TABLE IF NOT EXISTS \"vorn_metadata\" (\"key\" TEXT "
                                     "PRIMARY KEY NOT NULL, \"value\" TEXT)";
// Without quotes, because it is looked up among the names sqlite_master lists. It has to stay the
// same name as in the statement above.
const QByteArray kMetadataTable = "vorn_metadata";

// Copies the bytes, since SQLite's pointer is good only until the statement is stepped or
// finalized. A NULL column gives an empty array, so the missing text of an automatic index
// compares equal to the {} that objectsListedBy() puts there.
QByteArray columnBytes(sqlite3_stmt* stmt, int column) {
    return QByteArray(reinterpret_cast<const char*>(sqlite3_column_blob(stmt, column)),
                      sqlite3_column_bytes(stmt, column));
}

// Every object of the file's schema, as sqlite_master lists it.
Result<StoreSchema::SchemaObjects> readObjects(SqliteConnection& connection) {
    const QString loc = QStringLiteral("6E2B9D14-C0A7-4F58-93E1-D4A05B8C7F26");
    const char* sql = "SELECT type, name, tbl_name, sql FROM sqlite_master";
    sqlite3_stmt* stmt = nullptr;
    int rc = sqlite3_prepare_v2(connection.handle(), sql, -1, &stmt, nullptr);
    if (rc != SQLITE_OK) return connection.error(rc, loc, QString::fromUtf8(sql));
    StoreSchema::SchemaObjects objects;
    // Kept until the statement is finalized, so that the early stop leaks nothing.
    std::optional<QByteArray> twice;
    while ((rc = sqlite3_step(stmt)) == SQLITE_ROW) {
        // A trigger may share a table's name: listed by name, the one would hide the other.
        const QByteArray name = columnBytes(stmt, 1);
        if (objects.contains(name)) {
            twice = name;
            break;
        }
        objects.insert(name, {columnBytes(stmt, 0), columnBytes(stmt, 2), columnBytes(stmt, 3)});
    }
    sqlite3_finalize(stmt);
    // Has to come before the check of rc: after the break rc is still SQLITE_ROW, which would be
    // reported as a failed SQLite call instead of the duplicate name.
    if (twice)
        return Error::vorn(kStoreSchemaMismatch,
                           QStringLiteral("4D7B2E91-06C3-4A85-B1F9-E2A3C58D7064"),
                           QStringLiteral("The store %1 holds two objects named \"%2\"")
                               .arg(connection.path(), QString::fromUtf8(*twice)))
            .with(QStringLiteral("path"), connection.path());
    if (rc != SQLITE_DONE) return connection.error(rc, loc, QString::fromUtf8(sql));
    return objects;
}

// What the statements make in a database of their own.
StoreSchema::SchemaObjects objectsMadeBy(const std::function<Status(SqliteConnection&)>& make) {
    // The database goes away with `memory` on return; the result is a copy. Failures throw instead
    // of returning an Error, because they come from the model or the process and not from the
    // store file being opened.
    auto memory = SqliteConnection::open(QStringLiteral(":memory:"),
                                         SqliteConnection::Access::ReadWriteCreate, {});
    if (!memory.ok()) throw InternalErrorException("StoreSchema: no in-memory database");
    if (Status made = make(**memory); !made.ok())
        throw InternalErrorException("StoreSchema: the model's tables can't be made");
    Result<StoreSchema::SchemaObjects> objects = readObjects(**memory);
    if (!objects.ok()) throw InternalErrorException("StoreSchema: the made tables can't be read");
    return *objects;
}

// Stops at the first failure and opens no transaction of its own: if the earlier statements must
// not stay behind, the caller has to wrap the call in one.
Status execAll(SqliteConnection& connection, const QByteArrayList& statements) {
    for (const QByteArray& sql : statements)
        if (Status s = connection.exec(sql, QStringLiteral("034C7972-BDA2-47CA-8956-300BA9214B77"));
            !s.ok())
            return s;
    return {};
}

// The same statements make the same objects: each model's are made once per process, however
// many of its stores are opened.
StoreSchema::SchemaObjects objectsMadeByStatements(const QByteArrayList& statements) {
    static std::mutex mutex;
    static QHash<QByteArray, StoreSchema::SchemaObjects> made;
    // The key is the statements' whole text, so two models that make the same tables share one
    // entry.
    const QByteArray key = statements.join('\n');
    {
        // The lock is not held while the tables are made, so a slow model doesn't hold up others.
        // Two threads may then make the same objects at once; the second insert replaces an equal
        // value. The hit is returned as a copy, which a later insert can't invalidate.
        const std::lock_guard lock(mutex);
        if (const auto found = made.constFind(key); found != made.cend()) return *found;
    }
    StoreSchema::SchemaObjects objects =
        objectsMadeBy([&statements](SqliteConnection& c) { return execAll(c, statements); });
    const std::lock_guard lock(mutex);
    made.insert(key, objects);
    return objects;
}

// A name as the statements write it, between double quotes with inner ones doubled, from `at`;
// `end` is left just past it. Empty when there is none.
QByteArray unquotedAt(const QByteArray& statement, qsizetype at, qsizetype& end) {
    // For \"a\"\"b\" followed by a space the result is a\"b, with `end` at that space. `end` is
    // written only once a closing quote is found, so a caller that starts it at -1 can tell an
    // unclosed name.
    QByteArray name;
    if (at >= statement.size() || statement[at] != '"') return name;
    for (qsizetype i = at + 1; i < statement.size(); ++i) {
        if (statement[i] != '"') {
            name += statement[i];
        } else if (i + 1 < statement.size() && statement[i + 1] == '"') {
            // Two quotes in a row stand for one inner quote; the second is skipped so that it
            // isn't taken for the closing one.
            name += '"';
            ++i;
        } else {
            end = i + 1;
            return name;
        }
    }
    return {};
}

// What SQLite lists for the statements `create` runs: each object's text is the statement's
// first two words and the rest from the object's name on (an "IF NOT EXISTS" is not kept); the
// metadata table's text key has an index of its own without text, and the first AUTOINCREMENT
// table brings the table of counters.
StoreSchema::SchemaObjects objectsListedBy(const QByteArrayList& statements) {
    static const QByteArray kTable = "CREATE TABLE ";
    static const QByteArray kIndex = "CREATE INDEX ";
    static const QByteArray kIfNotExists = "IF NOT EXISTS ";
    static const QByteArray kOn = " ON ";
    StoreSchema::SchemaObjects listed;
    bool counters = false;
    for (const QByteArray& statement : statements) {
        const bool table = statement.startsWith(kTable);
        if (!table && !statement.startsWith(kIndex))
            throw InternalErrorException("StoreSchema: a statement that makes no table or index");
        // Both prefixes are 13 bytes long, so the one size serves tables and indexes here and
        // where the text is cut below. With \"IF NOT EXISTS \" skipped as well, `at` becomes 27.
        qsizetype at = kTable.size();
        if (QByteArrayView(statement).sliced(at).startsWith(kIfNotExists)) at += kIfNotExists.size();
        qsizetype end = -1;
        const QByteArray name = unquotedAt(statement, at, end);
        QByteArray of = name;
        // sqlite_master gives a table itself as its tbl_name, but an index the table it is on.
        // CREATE INDEX \"Note__entity\" ON \"Note\" (\"_entity\") gives the name Note__entity and
        // `of` Note. The check of `end` keeps sliced() from getting -1 when the name was
        // unreadable; the empty name then throws below.
        if (!table && end >= 0) {
            const bool on = QByteArrayView(statement).sliced(end).startsWith(kOn);
            qsizetype after = -1;
            of = on ? unquotedAt(statement, end + kOn.size(), after) : QByteArray();
        }
        if (name.isEmpty() || of.isEmpty())
            throw InternalErrorException("StoreSchema: a statement without a quoted name");
        listed.insert(name, {table ? "table" : "index", of, statement.left(kTable.size()) +
                                                                statement.mid(at)});
        if (table && statement.contains(" AUTOINCREMENT")) counters = true;
    }
    // Of the tables made here, this is the one with an automatic index: an INTEGER PRIMARY KEY is
    // the rowid itself, and a WITHOUT ROWID table is stored by its primary key.
    listed.insert("sqlite_autoindex_" + kMetadataTable + "_1", {"index", kMetadataTable, {}});
    if (counters)
        listed.insert("sqlite_sequence", {"table", "sqlite_sequence",
                                          "CREATE TABLE sqlite_sequence(name,seq)"});
    return listed;
}

// `why` ends the sentence of the message. The four values go into one arg() call, so a % sequence
// inside a name taken from the file is not filled in again.
Error refusedObject(const SqliteConnection& connection, const QByteArray& name,
                    const StoreSchema::SchemaObject& object, const char* why) {
    return Error::vorn(kStoreSchemaMismatch, QStringLiteral("0B4E7A93-5D26-4C1F-A8E0-3F9C62D71B45"),
                       QStringLiteral("The store %1 holds the %2 \"%3\", %4")
                           .arg(connection.path(), QString::fromUtf8(object.type),
                                QString::fromUtf8(name), QLatin1String(why)))
        .with(QStringLiteral("path"), connection.path());
}

// For a file that SQLite reads but that lacks the metadata table. It has a code other than a
// schema mismatch, so callers can tell a foreign file from a store of a different model.
Error notAStore(const SqliteConnection& connection) {
    return Error::vorn(kStoreNotAStore, QStringLiteral("7F3A0C95-E48B-4D21-B6A7-29D5E0C1F384"),
                       QStringLiteral("The file %1 is an SQLite file but not a store")
                           .arg(connection.path()))
        .with(QStringLiteral("path"), connection.path());
}

// Attribute types not named here are stored as INTEGER, so a new type that needs another storage
// must get its own case. The result becomes part of the CREATE TABLE text that checkUntrusted()
// compares.
QByteArray sqlType(AttributeType type) {
    switch (type) {
    case AttributeType::String:
        return "TEXT";
    case AttributeType::Double:
    case AttributeType::Date:
        return "REAL";
    case AttributeType::Binary:
        return "BLOB";
    default:
        return "INTEGER";
    }
}

QString qualifiedName(const Relationship& r) {
    return r.owner->name() + QLatin1Char('.') + r.name;
}

// Of a pair, the side whose qualified name sorts first holds the link.
bool ownsLink(const Relationship& r) {
    // Both sides compute this separately and, their names being different, come to opposite
    // answers. For Author.books and Book.authors, Author.books holds the link. Without an inverse
    // the relationship holds its own. Another rule here would move links to other columns and join
    // tables than existing files have.
    return !r.inverse || qualifiedName(r) < qualifiedName(*r.inverse);
}

} // namespace

// The name a\"b becomes \"a\"\"b\". Layouts keep names in this form, ready to be put into SQL, so
// a comparison with them needs the other side quoted too, as verify() does.
QByteArray StoreSchema::quoted(const QString& name) {
    QByteArray q = name.toUtf8();
    q.replace('"', "\"\"");
    return '"' + q + '"';
}

// Takes a pointer and a length, so the bytes need no terminator and no copy. The match is exact,
// and an unknown name gives null, which the caller has to handle.
const Entity* TableLayout::entityForName(const char* utf8, int size) const {
    for (const auto& [name, entity] : entityNames)
        if (name.size() == size && std::memcmp(name.constData(), utf8, size_t(size)) == 0)
            return entity;
    return nullptr;
}

// The reference points into entityNames and lives as long as the layout. An entity of another tree
// is a caller's mistake, hence the exception where entityForName() returns null.
const QByteArray& TableLayout::nameOf(const Entity* entity) const {
    for (const auto& [name, e] : entityNames)
        if (e == entity) return name;
    throw InternalErrorException("TableLayout::nameOf: an entity of another table");
}

StoreSchema::StoreSchema(const Model& model) {
    int index = 0;
    for (const Entity* root : model.rootEntities()) {
        // The root and its descendants share this one table; the \"_entity\" column tells which of
        // them a row is.
        TableLayout t;
        t.root = root;
        t.index = index;
        t.table = quoted(root->name());
        rootIndex_.insert(root, index++);
        QHash<QString, int> columnByName;
        // Gives the column for a name, adding it on first use. Entities of one tree that use the
        // same name share a column, and the type of the first one met stays. Numbers start at
        // kFirstDataColumn, past the three fixed columns that selectColumns puts in front.
        auto columnFor = [&](const QString& name, const QByteArray& type) {
            auto it = columnByName.constFind(name);
            if (it != columnByName.cend()) return *it;
            const int column = TableLayout::kFirstDataColumn + int(t.columns.size());
            t.columns.push_back(quoted(name));
            t.columnTypes.push_back(type);
            columnByName.insert(name, column);
            return column;
        };
        // Attributes of the whole tree get their columns before any relationship does. This order
        // fixes the column order in the CREATE TABLE text, so changing it makes the table's text
        // differ from that in existing files.
        for (const Entity* e : root->selfAndDescendants()) {
            t.entityNames.emplace_back(e->name().toUtf8(), e);
            // Indexed by slot; -1 stays for a transient attribute, which has no column.
            std::vector<int> attributes(e->attributes().size(), -1);
            for (const Attribute* a : e->attributes())
                if (!a->transient)
                    attributes[size_t(a->slot)] = columnFor(a->name, sqlType(a->type));
            t.attributeColumns.insert(e, std::move(attributes));
        }
        for (const Entity* e : root->selfAndDescendants()) {
            std::vector<int> relationships(e->relationships().size(), -1);
            for (const Relationship* r : e->relationships()) {
                // A to-one link is a column here if it has no inverse, if the inverse is to-many,
                // or if it is the holding side of a one-to-one pair. Book.author against a to-many
                // Author.books gives a column \"author\"; of Passport.person and Person.passport,
                // the first sorts first and gets it. The second pass below repeats this condition
                // and must agree with it, or it would read -1 as a column.
                const bool columnHere =
                    !r->toMany && (!r->inverse || r->inverse->toMany || ownsLink(*r));
                if (columnHere) relationships[size_t(r->slot)] = columnFor(r->name, "INTEGER");
            }
            t.relationshipColumns.insert(e, std::move(relationships));
        }
        t.selectColumns = "\"_pk\",\"_entity\",\"_version\"";
        for (const QByteArray& c : t.columns)
            t.selectColumns += ',' + c;
        for (const Entity* e : root->selfAndDescendants()) {
            // The way back from a column to what fills it for this entity: 0 and up is an
            // attribute slot, -1 means the entity has nothing for the column, and -2 and down is a
            // relationship slot. Relationship slot 0 is kept as -2 and slot 3 as -5, which leaves
            // -1 free.
            std::vector<int> sources(t.columns.size(), -1);
            const std::vector<int>& attributes = t.attributeColumns[e];
            for (size_t slot = 0; slot < attributes.size(); ++slot)
                if (attributes[slot] >= 0)
                    sources[size_t(attributes[slot] - TableLayout::kFirstDataColumn)] = int(slot);
            const std::vector<int>& links = t.relationshipColumns[e];
            for (size_t slot = 0; slot < links.size(); ++slot)
                if (links[slot] >= 0)
                    sources[size_t(links[slot] - TableLayout::kFirstDataColumn)] = -(int(slot) + 2);
            t.columnSources.insert(e, std::move(sources));
        }
        // With two data columns the insert ends in VALUES (?,?,1,?,?): parameter 1 is the key, 2
        // the entity name, 3 and 4 the data, and a new row starts at version 1.
        t.insertSql = "INSERT INTO " + t.table + " (" + t.selectColumns + ") VALUES (?,?,1";
        t.updateSql = "UPDATE " + t.table + " SET \"_version\" = \"_version\" + 1";
        for (const QByteArray& c : t.columns) {
            t.insertSql += ",?";
            t.updateSql += ", " + c + " = ?";
        }
        t.insertSql += ')';
        // The key and the version come after the data, so with two data columns they are
        // parameters 3 and 4. The update matches no row if the row is gone or its version has
        // moved on since it was read; the count of changed rows is what shows it.
        t.updateSql += " WHERE \"_pk\" = ? AND \"_version\" = ?";
        for (const Entity* e : root->selfAndDescendants()) {
            for (const QStringList& keys : e->indexes()) {
                std::vector<QByteArray> columns;
                for (const QString& key : keys) {
                    // An index needs a stored column: a transient attribute, a to-many
                    // relationship or a link held on the other side has none. That is an error in
                    // the model, so it throws while the schema is built, before any file is
                    // touched.
                    if (!columnByName.contains(key))
                        throw InternalErrorException(
                            QStringLiteral("Model %1: %2 declares an index on %3, which has no "
                                           "column of its own")
                                .arg(model.name(), e->name(), key)
                                .toStdString());
                    columns.push_back(quoted(key));
                }
                t.declaredIndexes.emplace_back(
                    quoted(root->name() + QLatin1Char('_') + keys.join(QLatin1Char('_'))),
                    std::move(columns));
            }
        }
        // `t` is moved from here on; columnFor refers to it and must not be called after this.
        tables_.push_back(std::move(t));
    }
    for (const TableLayout& t : tables_) {
        for (const Entity* e : t.root->selfAndDescendants()) {
            for (const Relationship* r : e->relationships()) {
                // A descendant also lists relationships it inherits. Handling each one at its
                // owner gives it one layout and keeps a join table from being added twice.
                if (r->owner != e) continue;
                RelationshipLayout l;
                if (!r->toMany && (!r->inverse || r->inverse->toMany || ownsLink(*r))) {
                    l.storage = LinkStorage::Column;
                    l.column = t.relationshipColumns.value(e)[size_t(r->slot)];
                } else if (r->isManyToMany()) {
                    l.storage = LinkStorage::JoinTable;
                    const Relationship& owner = ownsLink(*r) ? *r : *r->inverse;
                    l.joinTable = quoted(owner.owner->name() + QLatin1Char('_') + owner.name);
                    l.ownColumn = &owner == r ? "\"source\"" : "\"destination\"";
                    l.otherColumn = &owner == r ? "\"destination\"" : "\"source\"";
                    if (&owner == r)
                        joinTables_.push_back({l.joinTable, "\"source\"", "\"destination\""});
                } else {
                    // Left are the to-many side of a to-one link and the side of a one-to-one pair
                    // that doesn't hold it. Their link is read from the other entity's table, in
                    // the column named after the inverse.
                    l.storage = LinkStorage::InverseColumn;
                    l.inverseColumn = quoted(r->inverse->name);
                }
                links_.emplace(r, l);
            }
        }
    }
}

// checkUntrusted() compares these texts byte for byte with what a file holds, so even a changed
// space makes it refuse files made before the change. The order between tables is free, but an
// index has to follow its table.
QByteArrayList StoreSchema::createStatements() const {
    QByteArrayList statements;
    statements << kMetadataTableSql;
    for (const TableLayout& t : tables_) {
        // AUTOINCREMENT keeps SQLite from giving a deleted row's key to a new row, so an old key
        // can't come to mean another object.
        QByteArray sql = "CREATE TABLE " + t.table +
                         " (\"_pk\" INTEGER PRIMARY KEY AUTOINCREMENT, \"_entity\" TEXT NOT NULL, "
                         "\"_version\" INTEGER NOT NULL DEFAULT 1";
        for (size_t i = 0; i < t.columns.size(); ++i)
            sql += ", " + t.columns[i] + ' ' + t.columnTypes[i];
        sql += ')';
        statements << sql;
        // Takes off the outer quotes so that a suffix can be added before quoting again: \"Note\"
        // gives the index \"Note__entity\", a separator followed by the column's own underscore.
        const QByteArray bare = t.table.mid(1, t.table.size() - 2);
        statements << "CREATE INDEX " + quoted(QString::fromUtf8(bare + "__entity")) + " ON " +
                          t.table + " (\"_entity\")";
        // A link column shared by an entity and its descendants turns up once for each of them;
        // the set keeps its index from being created a second time, which would fail.
        QSet<int> indexed;
        for (const Entity* e : t.root->selfAndDescendants())
            for (int column : t.relationshipColumns.value(e)) {
                // -1 marks a relationship without a column in this table.
                if (column < 0 || indexed.contains(column)) continue;
                indexed.insert(column);
                const QByteArray& name = t.columns[size_t(column - TableLayout::kFirstDataColumn)];
                statements << "CREATE INDEX " +
                                  quoted(QString::fromUtf8(bare + '_' +
                                                           name.mid(1, name.size() - 2))) +
                                  " ON " + t.table + " (" + name + ')';
            }
        for (const auto& [name, columns] : t.declaredIndexes) {
            QByteArray sql = "CREATE INDEX " + name + " ON " + t.table + " (";
            for (size_t i = 0; i < columns.size(); ++i)
                sql += (i ? "," : "") + columns[i];
            statements << sql + ')';
        }
    }
    for (const JoinTable& j : joinTables_) {
        // The primary key keeps a pair from being stored twice and serves lookups by source;
        // lookups by destination need the separate index below.
        statements << "CREATE TABLE " + j.name +
                          " (\"source\" INTEGER NOT NULL, \"destination\" INTEGER NOT NULL, "
                          "PRIMARY KEY (\"source\", \"destination\")) WITHOUT ROWID";
        const QByteArray bare = j.name.mid(1, j.name.size() - 2);
        statements << "CREATE INDEX " + quoted(QString::fromUtf8(bare + "_destination")) + " ON " +
                          j.name + " (\"destination\")";
    }
    return statements;
}

// Meant for a file without these tables: apart from the metadata table, the statements fail on one
// that already exists. See execAll() about transactions.
Status StoreSchema::create(SqliteConnection& connection) const {
    return execAll(connection, createStatements());
}

const StoreSchema::SchemaObjects& StoreSchema::madeObjects() const {
    // If making the objects throws, call_once counts it as not done and the next call tries again.
    // The reference returned stays valid as long as this schema.
    std::call_once(madeOnce_, [this] { made_ = objectsMadeByStatements(createStatements()); });
    return made_;
}

const StoreSchema::SchemaObjects& StoreSchema::listedObjects() const {
    // Works on the text alone and opens no database, which is what makes the first comparison in
    // checkUntrusted() cheap.
    std::call_once(listedOnce_, [this] { listed_ = objectsListedBy(createStatements()); });
    return listed_;
}

Status StoreSchema::checkUntrusted(SqliteConnection& connection) const {
    Result<SchemaObjects> objects = readObjects(connection);
    if (!objects.ok()) return objects.error();
    // Exactly the model's own tables and indexes, each made by its own statement: nothing in it
    // runs, and every table has every column. Only a file that differs (one of an older SQLite
    // or lacking an index, say) costs making the model's tables in memory to compare with.
    if (*objects == listedObjects()) return {};
    // Asked before verify(), which would report a foreign SQLite file as a store lacking a table.
    if (!objects->contains(kMetadataTable)) return notAStore(connection);
    // Finds missing tables and columns. The loop below can't, since it goes through what the file
    // holds and not through what the model makes; for the same reason a file that merely lacks an
    // index passes.
    if (Status fits = verify(connection); !fits.ok()) return fits;
    const SchemaObjects& made = madeObjects();
    for (auto it = objects->cbegin(); it != objects->cend(); ++it) {
        const auto madeObject = made.constFind(it.key());
        if (madeObject == made.cend())
            return refusedObject(connection, it.key(), *it, "which its model doesn't make");
        // Compares type, table and text together, so a table with the right columns but, say, an
        // added constraint is refused as well.
        if (*madeObject != *it)
            return refusedObject(connection, it.key(), *it,
                                 "made otherwise than its model makes it");
    }
    return {};
}

Status StoreSchema::checkUntrustedWithoutModel(SqliteConnection& connection) {
    // Made once per process, on the first call, by running the real statement; it holds the
    // metadata table and its automatic index.
    static const SchemaObjects metadataOnly = objectsMadeBy([](SqliteConnection& c) {
        return c.exec(kMetadataTableSql, QStringLiteral("9A5C1E07-3B8D-4F26-A4E9-C61D7B0F2E38"));
    });
    Result<SchemaObjects> objects = readObjects(connection);
    if (!objects.ok()) return objects.error();
    if (!objects->contains(kMetadataTable)) return notAStore(connection);
    for (auto it = objects->cbegin(); it != objects->cend(); ++it) {
        // Without a model there is no telling which tables belong, so other tables and indexes
        // pass whatever their text. Triggers and views are turned away by their type.
        if (it->type != "table" && it->type != "index")
            return refusedObject(connection, it.key(), *it, "which no store holds");
        const auto made = metadataOnly.constFind(it.key());
        if (made != metadataOnly.cend() && *made != *it)
            return refusedObject(connection, it.key(), *it, "made otherwise than stores make it");
    }
    return {};
}

// Checks that tables and columns are there, by name. Extra columns, column types and indexes are
// not looked at, so a file that passes can still differ from what createStatements() makes.
Status StoreSchema::verify(SqliteConnection& connection) const {
    auto columnsOf = [&](const QByteArray& table) -> Result<QSet<QByteArray>> {
        QSet<QByteArray> columns;
        sqlite3_stmt* stmt = nullptr;
        const QByteArray sql = "PRAGMA table_info(" + table + ')';
        int rc = sqlite3_prepare_v2(connection.handle(), sql.constData(), -1, &stmt, nullptr);
        if (rc != SQLITE_OK)
            return connection.error(rc, QStringLiteral("99FB8E0F-2037-4AFE-B91C-C7F44F2F3F68"),
                                    QString::fromUtf8(sql));
        // Column 1 of table_info is the column's name, quoted here to match the layout's form.
        while ((rc = sqlite3_step(stmt)) == SQLITE_ROW)
            columns.insert(quoted(
                QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(stmt, 1)))));
        sqlite3_finalize(stmt);
        if (rc != SQLITE_DONE)
            return connection.error(rc, QStringLiteral("8682A7FA-2E12-41D9-943B-8F7CCE531047"),
                                    QString::fromUtf8(sql));
        return columns;
    };
    auto mismatch = [&](const QString& what) {
        return Error::vorn(
            kStoreSchemaMismatch, QStringLiteral("FA48B291-BB91-4307-918A-020234DD80BB"),
            QStringLiteral("The store %1 doesn't fit its model: %2").arg(connection.path(), what));
    };
    for (const TableLayout& t : tables_) {
        Result<QSet<QByteArray>> columns = columnsOf(t.table);
        if (!columns.ok()) return columns.error();
        // table_info gives no rows for a table that doesn't exist, and no error either, so an
        // empty set means the table is missing.
        if (columns->isEmpty())
            return mismatch(QStringLiteral("no table %1").arg(QString::fromUtf8(t.table)));
        for (const QByteArray& c :
             {QByteArray("\"_pk\""), QByteArray("\"_entity\""), QByteArray("\"_version\"")})
            if (!columns->contains(c))
                return mismatch(QStringLiteral("table %1 lacks %2")
                                    .arg(QString::fromUtf8(t.table), QString::fromUtf8(c)));
        for (const QByteArray& c : t.columns)
            if (!columns->contains(c))
                return mismatch(QStringLiteral("table %1 lacks column %2")
                                    .arg(QString::fromUtf8(t.table), QString::fromUtf8(c)));
    }
    for (const JoinTable& j : joinTables_) {
        Result<QSet<QByteArray>> columns = columnsOf(j.name);
        if (!columns.ok()) return columns.error();
        // A missing join table gives an empty set and fails this test too, so it needs no check of
        // its own.
        if (!columns->contains("\"source\"") || !columns->contains("\"destination\""))
            return mismatch(QStringLiteral("no join table %1").arg(QString::fromUtf8(j.name)));
    }
    return {};
}

} // namespace vorn::store
