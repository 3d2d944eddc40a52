#pragma once

#include "core/store/Model.h"
#include "core/util/Result.h"

#include <QByteArray>
#include <QByteArrayList>
#include <QHash>
#include <QString>

#include <mutex>
#include <unordered_map>
#include <vector>

namespace vorn::store {

class SqliteConnection;

// Where a relationship's links are kept.
enum class LinkStorage {
    Column,        // a key column in the owner's table
    InverseColumn, // the inverse's key column in the destination's table
    JoinTable,     // rows of a join table
};

struct RelationshipLayout {
    LinkStorage storage = LinkStorage::Column;
    int column = -1;          // Column: index in the owner table's columns
    QByteArray joinTable;     // JoinTable: quoted name
    QByteArray ownColumn;     // JoinTable: the column holding the owner's key
    QByteArray otherColumn;   // JoinTable: the column holding the destination's key
    QByteArray inverseColumn; // InverseColumn: quoted column name in the destination table
};

// The table of one inheritance tree: fixed columns "_pk", "_entity", "_version", then one per
// stored attribute and to-one key of every entity of the tree.
struct TableLayout {
    const Entity* root = nullptr;
    int index = 0;                   // position among the model's roots
    QByteArray table;                // quoted
    std::vector<QByteArray> columns; // quoted names, from index 3 on
    std::vector<QByteArray> columnTypes;
    QByteArray selectColumns; // "_pk","_entity","_version",... for SELECT
    // Per entity of the tree: column of each attribute slot / relationship slot (-1: none).
    QHash<const Entity*, std::vector<int>> attributeColumns;
    QHash<const Entity*, std::vector<int>> relationshipColumns;
    // Per entity, for each data column: the attribute slot it holds (>= 0), a relationship
    // slot as -(slot + 2), or -1 when the entity has nothing there.
    QHash<const Entity*, std::vector<int>> columnSources;
    QByteArray insertSql, updateSql;
    // Indexes the model declares on the tree's entities: name and quoted columns, in order.
    std::vector<std::pair<QByteArray, std::vector<QByteArray>>> declaredIndexes;
    // Utf-8 entity names, for mapping the "_entity" column of a row without allocating.
    std::vector<std::pair<QByteArray, const Entity*>> entityNames;

    static constexpr int kKeyColumn = 0;
    static constexpr int kEntityColumn = 1;
    static constexpr int kVersionColumn = 2;
    static constexpr int kFirstDataColumn = 3;

    const Entity* entityForName(const char* utf8, int size) const;
    const QByteArray& nameOf(const Entity* entity) const;
};

// How a model lies in SQLite (see docs/store-format.md).
class StoreSchema {
public:
    explicit StoreSchema(const Model& model);

    const TableLayout& table(const Entity& entity) const {
        return tables_[rootIndex_.value(entity.root())];
    }
    const std::vector<TableLayout>& tables() const { return tables_; }
    const RelationshipLayout& link(const Relationship& relationship) const {
        return links_.at(&relationship);
    }
    // Every join table with its two key columns.
    struct JoinTable {
        QByteArray name, sourceColumn, destinationColumn;
    };
    const std::vector<JoinTable>& joinTables() const { return joinTables_; }

    // Creates the metadata table, the tables and indexes of the model (in the caller's
    // transaction).
    Status create(SqliteConnection& connection) const;
    // Checks that the file holds every table and column the model needs.
    Status verify(SqliteConnection& connection) const;
    // For a file someone else may have written, before anything but its schema is read: a
    // store (it has the metadata table) that fits the model (verify) and holds nothing but what
    // `create` makes, made the same way. A trigger, a view, a generated column or any object
    // the model doesn't make could run code in the process that reads it.
    Status checkUntrusted(SqliteConnection& connection) const;
    // The same without a model: only tables and indexes, and the metadata table as `create`
    // makes it.
    static Status checkUntrustedWithoutModel(SqliteConnection& connection);

    static QByteArray quoted(const QString& name);

    // What `create` puts in sqlite_master: by object name, its type, table and SQL text.
    struct SchemaObject {
        QByteArray type, table, sql;
        bool operator==(const SchemaObject&) const = default;
    };
    using SchemaObjects = QHash<QByteArray, SchemaObject>;
    // What `create` puts there, read off its own statements the way SQLite keeps them: a file
    // that holds exactly this is accepted without making the model's tables to compare.
    const SchemaObjects& listedObjects() const;
    // What `create` puts there, as SQLite lists it after making the tables in memory.
    const SchemaObjects& madeObjects() const;

private:
    // What `create` runs, in order.
    QByteArrayList createStatements() const;
    std::vector<TableLayout> tables_;
    QHash<const Entity*, int> rootIndex_;
    std::unordered_map<const Relationship*, RelationshipLayout> links_;
    std::vector<JoinTable> joinTables_;
    mutable std::once_flag madeOnce_;
    mutable SchemaObjects made_;
    mutable std::once_flag listedOnce_;
    mutable SchemaObjects listed_;
};

} // namespace vorn::store
