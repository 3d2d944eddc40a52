#pragma once

#include "core/util/Result.h"

#include <QByteArray>
#include <QHash>
#include <QSet>

#include <vector>

struct sqlite3_stmt;

namespace vorn::store {

class ManagedObject;
class SqliteConnection;
struct ContextData;
struct Link;
struct ObjectState;
struct TableLayout;

// The writes of one save, phase by phase, inside the write transaction the caller began and
// commits. A phase stops at its first failure; the caller then rolls the transaction back and
// no object has been touched but by merging. settle() runs only after the commit.
class SaveTransaction {
public:
    SaveTransaction(ContextData& d, std::vector<ManagedObject*> inserts,
                    std::vector<ManagedObject*> updates, std::vector<ManagedObject*> deletes);

    // Keys for the new rows, taken while the write lock is held so no other connection races.
    Status allocateKeys();
    Status writeInserts();
    // A row another connection changed since it was read is merged property by property and
    // written again; a row it deleted stays deleted.
    Status writeUpdates();
    // Join-table rows, written from the side that owns each table.
    Status writeJoinRows();
    Status writeDeletes();
    // The transaction is in: the objects now match their rows.
    void settle();

    // Changed objects whose rows another connection deleted: their changes are dropped.
    const QSet<ManagedObject*>& objectsDeletedElsewhere() const { return goneObjects_; }

private:
    qint64 keyFor(ManagedObject* o) const;
    // A to-one never read since its row was loaded keeps the key it was loaded with.
    qint64 linkKey(const Link& l) const;
    // A changed link to a row that is gone (another connection deleted it) is written as none.
    Status checkTargets(ManagedObject* o);
    void bindColumns(sqlite3_stmt* stmt, const TableLayout& t, ObjectState& s, int first) const;
    Status writeUpdate(ManagedObject* o);
    // After an update found no row of the version read: whether to write again.
    Result<bool> mergeChangedRow(ManagedObject* o);
    Status writeJoinRowsOf(ManagedObject* o);
    Status writeJoinRow(const QByteArray& sql, qint64 own, qint64 other, const QString& errorLoc);
    Status deleteRow(ManagedObject* o);
    void settleObject(ManagedObject* o, double time);

    ContextData& d_;
    SqliteConnection& c_;
    std::vector<ManagedObject*> toInsert_;
    std::vector<ManagedObject*> toUpdate_;
    std::vector<ManagedObject*> toDelete_;
    QHash<ManagedObject*, qint64> newKeys_;
    QSet<ManagedObject*> goneTargets_; // link targets whose rows another connection deleted
    QSet<ManagedObject*> goneObjects_; // updated objects whose rows another connection deleted
};

} // namespace vorn::store
