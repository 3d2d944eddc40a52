#pragma once

#include "core/store/StoreOptions.h"
#include "core/util/Result.h"

#include <QByteArray>
#include <QHash>
#include <QString>

#include <memory>

struct sqlite3;
struct sqlite3_stmt;

namespace vorn::store {

class SqliteConnection;

// A cached prepared statement in use; reset (and its bindings cleared) when it goes.
class Statement {
public:
    Statement() = default;
    Statement(sqlite3_stmt* stmt, SqliteConnection* connection, bool owned = false)
        : stmt_(stmt), connection_(connection), owned_(owned) {}
    ~Statement();
    Statement(Statement&& other) noexcept;
    Statement& operator=(Statement&& other) noexcept;
    Statement(const Statement&) = delete;
    Statement& operator=(const Statement&) = delete;

    sqlite3_stmt* handle() const { return stmt_; }
    // SQLITE_ROW, SQLITE_DONE, or an error code.
    int step();
    // Runs to completion; an error names the failing site.
    Status run(const QString& errorLoc);

private:
    void release();
    sqlite3_stmt* stmt_ = nullptr;
    SqliteConnection* connection_ = nullptr;
    bool owned_ = false; // a one-off statement, finalized when done
};

// One SQLite connection with the settings every store connection gets (journal mode DELETE,
// busy timeout) and a cache of prepared statements by their SQL text.
//
// A connection that reads without being the file's writer, or that runs as root, treats the
// file as untrusted: an ordinary user may have written it. SQLite's defences for such files are
// on (defensive mode, no trusted schema, no triggers or views, cell sizes checked, no memory
// mapping), and the file's pages are checked before anything is read from it.
class SqliteConnection {
public:
    enum class Access { ReadOnly, ReadWrite, ReadWriteCreate };
    // Whether an untrusted file's pages are checked on opening: unless this very open file was
    // checked in this process already (a store opened on an OpenedStoreFile whose pages another
    // connection checked).
    enum class PageCheck { WhenUntrusted, AlreadyChecked };

    static Result<std::unique_ptr<SqliteConnection>>
    open(const QString& path, Access access, const StoreOptions& options,
         PageCheck pageCheck = PageCheck::WhenUntrusted);
    ~SqliteConnection();
    SqliteConnection(const SqliteConnection&) = delete;
    SqliteConnection& operator=(const SqliteConnection&) = delete;

    sqlite3* handle() const { return db_; }
    const QString& path() const { return path_; }
    bool isReadOnly() const { return access_ == Access::ReadOnly; }
    bool isUntrusted() const { return untrusted_; }

    // A cached statement (prepared on first use). While the cached one is still stepping (a
    // fetch whose wake-up hooks read more), a one-off copy is handed out instead.
    Result<Statement> prepare(const QByteArray& sql, const QString& errorLoc);
    Status exec(const QByteArray& sql, const QString& errorLoc);

    // BEGIN IMMEDIATE: takes the write lock up front (waiting up to the busy timeout).
    Status beginWrite(const QString& errorLoc);
    Status commit(const QString& errorLoc);
    void rollback();
    bool inTransaction() const;

    // The error for a failed SQLite call on this connection, mapped to the store's codes.
    Error error(int resultCode, const QString& errorLoc, const QString& what) const;

private:
    SqliteConnection() = default;
    Status defendAgainstFile();
    Status checkPages();
    sqlite3* db_ = nullptr;
    QString path_;
    Access access_ = Access::ReadOnly;
    bool untrusted_ = false;
    QHash<QByteArray, sqlite3_stmt*> cache_;
};

} // namespace vorn::store
