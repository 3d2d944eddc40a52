/*
 * Opens a SQLite store and runs statements and transactions on it. In open() the order matters:
 * the limits of defendAgainstFile() are set before the file is first read, and the page check or
 * schema read follows. prepare() lends statements from a cache keyed by their SQL, and a Statement
 * gives its handle back when destroyed, so it must not outlive the connection. Once a store is
 * open, error() turns SQLite's result codes into the store's own.
 */
#include "core/store/SqliteConnection.h"

#include "core/store/OpenedFileVfs.h"
#include "core/store/OpenedStoreFile.h"
#include "core/store/StoreError.h"
#include "core/util/InternalError.h"

#include <QStringList>

#include <sqlite3.h>
#include <unistd.h>

namespace vorn::store {

namespace {

// Before SQLite is first used in the process. A connection allocates no page cache ahead in
// bulk: it would write a header into each of its first pages at once, a page fault each
// (tens of microseconds on a paravirtualised machine), where opening and checking a small
// store uses only a few of them. Only advice: SQLite used before this keeps its bulk.
void configureSqlite() {
    // The static runs this once per process, even if several threads open stores together;
    // sqlite3_config() does no locking itself.
    static const bool configured = [] {
        return sqlite3_config(SQLITE_CONFIG_PAGECACHE, static_cast<void*>(nullptr), 0, 0) ==
               SQLITE_OK;
    }();
    (void)configured;
}

} // namespace

// A cached statement has to go back clean for its next user: the reset ends a read still under
// way, and clearing the bindings drops old values and pointers bound without a copy.
void Statement::release() {
    if (!stmt_) return;
    if (owned_) {
        sqlite3_finalize(stmt_);
    } else {
        sqlite3_reset(stmt_);
        sqlite3_clear_bindings(stmt_);
    }
    stmt_ = nullptr;
}

Statement::~Statement() {
    release();
}

// Emptying the source leaves one Statement in charge of the handle, so it isn't released twice.
Statement::Statement(Statement&& other) noexcept
    : stmt_(other.stmt_), connection_(other.connection_), owned_(other.owned_) {
    other.stmt_ = nullptr;
}

Statement& Statement::operator=(Statement&& other) noexcept {
    // Without this test, assigning a Statement to itself would release the handle it is meant to
    // keep.
    if (this != &other) {
        release();
        stmt_ = other.stmt_;
        connection_ = other.connection_;
        owned_ = other.owned_;
        other.stmt_ = nullptr;
    }
    return *this;
}

int Statement::step() {
    return sqlite3_step(stmt_);
}

// Steps to the end and drops any rows. An error carries the SQL with its placeholders, not the
// bound values.
Status Statement::run(const QString& errorLoc) {
    int rc;
    while ((rc = sqlite3_step(stmt_)) == SQLITE_ROW) {
    }
    if (rc != SQLITE_DONE)
        return connection_->error(rc, errorLoc, QString::fromUtf8(sqlite3_sql(stmt_)));
    return {};
}

// On every early return c is destroyed and its destructor closes the handle, which SQLite may
// create even when opening fails.
Result<std::unique_ptr<SqliteConnection>> SqliteConnection::open(const QString& path, Access access,
                                                                 const StoreOptions& options,
                                                                 PageCheck pageCheck) {
    // Only an open file is surely the one checked: a path may lead elsewhere by now.
    if (pageCheck == PageCheck::AlreadyChecked && !options.openedFile)
        throw InternalErrorException("SqliteConnection::open: a path can't have been checked");
    configureSqlite();
    std::unique_ptr<SqliteConnection> c(new SqliteConnection());
    c->path_ = path;
    c->access_ = access;
    // NOMUTEX leaves out SQLite's own lock on the connection, so two threads must not use it at
    // the same time.
    int flags = SQLITE_OPEN_NOMUTEX;
    if (options.refuseSymlink) flags |= SQLITE_OPEN_NOFOLLOW;
    switch (access) {
    case Access::ReadOnly:
        flags |= SQLITE_OPEN_READONLY;
        break;
    case Access::ReadWrite:
        flags |= SQLITE_OPEN_READWRITE;
        break;
    case Access::ReadWriteCreate:
        flags |= SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE;
        break;
    }
    QByteArray name = path.toUtf8();
    const char* vfs = nullptr;
    if (options.openedFile) {
        // The file exists already, so there is nothing to create; the connection's access_ is
        // narrowed along with the local value.
        if (access == Access::ReadWriteCreate) access = c->access_ = Access::ReadWrite;
        flags = (flags & ~SQLITE_OPEN_CREATE) | SQLITE_OPEN_URI;
        name = options.openedFile->sqliteUri();
        vfs = openedFileVfsName();
    }
    const int rc = sqlite3_open_v2(name.constData(), &c->db_, flags, vfs);
    // db_ is null only if SQLite couldn't allocate a handle; the general text for the code then
    // replaces the connection's message.
    if (rc != SQLITE_OK) {
        Error e =
            Error::vorn(kStoreOpenFailed, QStringLiteral("4188BEB8-22D2-43DA-9512-3F18995D3890"),
                        QStringLiteral("The store %1 can't be opened: %2")
                            .arg(path, QString::fromUtf8(c->db_ ? sqlite3_errmsg(c->db_)
                                                                : sqlite3_errstr(rc))));
        e.with(QStringLiteral("SQLiteResultCode"), rc).with(QStringLiteral("path"), path);
        return e;
    }
    sqlite3_extended_result_codes(c->db_, 1);
    sqlite3_busy_timeout(c->db_, options.busyTimeoutMs);
    // Root gets the limits whatever access it asks for; other users get them only for read-only
    // access.
    c->untrusted_ = access == Access::ReadOnly || ::geteuid() == 0;
    if (c->untrusted_)
        if (Status s = c->defendAgainstFile(); !s.ok()) return s.error();
    if (c->untrusted_ && pageCheck == PageCheck::WhenUntrusted) {
        // The check of every page is the first access: a file that is no database fails here.
        if (Status s = c->checkPages(); !s.ok()) return s.error();
    } else {
        // Reading the schema is the first access: a file that is no database fails here.
        if (Status s = c->exec("SELECT count(*) FROM sqlite_master",
                               QStringLiteral("87AF2CAF-70B9-46EC-AF53-57D9B6482B9A"));
            !s.ok())
            return s.error();
    }
    // A save of many objects touches many pages; a small cache would spill them to the
    // journal before the commit.
    if (Status s = c->exec("PRAGMA cache_size = -16384",
                           QStringLiteral("FC858DB9-243B-4AA7-B87E-781F7C3299CE"));
        !s.ok())
        return s.error();
    if (access == Access::ReadOnly) {
        if (Status s = c->exec("PRAGMA query_only = 1",
                               QStringLiteral("37F42AA9-48E0-49B4-A9F4-895FBBE86993"));
            !s.ok())
            return s.error();
    } else {
        // Root and the store's owner both open these files: a -wal/-shm pair made by root
        // would lock the owner out, so the rollback journal it is.
        if (Status s = c->exec("PRAGMA journal_mode = DELETE",
                               QStringLiteral("8F92A5F4-2EE3-48C0-B815-426D7D42762A"));
            !s.ok())
            return s.error();
        // With synchronous off SQLite doesn't wait for the disk, which is faster, but a power
        // failure can damage the store.
        if (!options.durable)
            if (Status s = c->exec("PRAGMA synchronous = OFF",
                                   QStringLiteral("2056785F-D67B-47D4-AC9A-D052F0D2FC68"));
                !s.ok())
                return s.error();
    }
    return c;
}

// On such a connection the file's triggers don't fire and its views can't be queried, so the
// store's own SQL must not depend on them.
Status SqliteConnection::defendAgainstFile() {
    // Set before the schema is first read: what it says is then parsed, never run.
    for (const auto& [option, value] :
         {std::pair{SQLITE_DBCONFIG_DEFENSIVE, 1}, std::pair{SQLITE_DBCONFIG_TRUSTED_SCHEMA, 0},
          std::pair{SQLITE_DBCONFIG_ENABLE_TRIGGER, 0}, std::pair{SQLITE_DBCONFIG_ENABLE_VIEW, 0}})
        if (const int rc = sqlite3_db_config(db_, option, value, nullptr); rc != SQLITE_OK)
            return error(rc, QStringLiteral("5D0C9A47-2E81-4B3F-A6D5-91F7C3E08B24"),
                         QStringLiteral("setting up a defensive connection"));
    // Without memory mapping, a file cut short while in use gives a read error; touching a missing
    // mapped page would end the process with a signal.
    return exec("PRAGMA trusted_schema = OFF; PRAGMA cell_size_check = ON; PRAGMA mmap_size = 0",
                QStringLiteral("E3A61F08-7B5C-4D92-8E4A-0C2D95B7F613"));
}

// quick_check returns one row saying ok, or a row for each problem. Unlike integrity_check, it
// doesn't compare indexes with their tables.
Status SqliteConnection::checkPages() {
    const QString loc = QStringLiteral("B81E4C2D-9A06-4F73-85D1-6C3E0F7A29B5");
    sqlite3_stmt* stmt = nullptr;
    int rc = sqlite3_prepare_v2(db_, "PRAGMA quick_check", -1, &stmt, nullptr);
    if (rc != SQLITE_OK) return error(rc, loc, QStringLiteral("PRAGMA quick_check"));
    QStringList problems;
    while ((rc = sqlite3_step(stmt)) == SQLITE_ROW) {
        const QString line =
            QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(stmt, 0)),
                              sqlite3_column_bytes(stmt, 0));
        if (line != QLatin1String("ok")) problems.append(line);
    }
    sqlite3_finalize(stmt);
    // Any other code means the check broke off, so the rows read so far prove nothing.
    if (rc != SQLITE_DONE) return error(rc, loc, QStringLiteral("PRAGMA quick_check"));
    if (problems.isEmpty()) return {};
    return Error::vorn(kStoreNotAStore, QStringLiteral("2C7F05B9-E1A4-4D68-9B32-7A0E6D4C18F5"),
                       QStringLiteral("The file %1 is damaged: %2")
                           .arg(path_, problems.mid(0, 3).join(QStringLiteral("; "))))
        .with(QStringLiteral("path"), path_);
}

SqliteConnection::~SqliteConnection() {
    for (sqlite3_stmt* s : std::as_const(cache_))
        sqlite3_finalize(s);
    if (db_) sqlite3_close_v2(db_);
}

// If the cached statement is in the middle of its rows, as when a query with the same text is
// nested, the caller gets an extra one that its Statement finalizes. A statement counts as busy
// from its first step, so step it before preparing the same SQL again.
Result<Statement> SqliteConnection::prepare(const QByteArray& sql, const QString& errorLoc) {
    auto it = cache_.constFind(sql);
    const bool busy = it != cache_.cend() && sqlite3_stmt_busy(*it);
    if (it != cache_.cend() && !busy) return Statement(*it, this);
    sqlite3_stmt* stmt = nullptr;
    const int rc = sqlite3_prepare_v3(db_, sql.constData(), int(sql.size()),
                                      busy ? 0 : SQLITE_PREPARE_PERSISTENT, &stmt, nullptr);
    if (rc != SQLITE_OK) return error(rc, errorLoc, QString::fromUtf8(sql));
    if (busy) return Statement(stmt, this, true);
    cache_.insert(sql, stmt);
    return Statement(stmt, this);
}

// Takes no parameters and drops any rows; several statements can be given at once, separated by
// semicolons.
Status SqliteConnection::exec(const QByteArray& sql, const QString& errorLoc) {
    const int rc = sqlite3_exec(db_, sql.constData(), nullptr, nullptr, nullptr);
    if (rc != SQLITE_OK) return error(rc, errorLoc, QString::fromUtf8(sql));
    return {};
}

// IMMEDIATE takes the write lock at once, so a busy store fails here and not halfway through a
// save, and the highest key read later can't change before the commit.
Status SqliteConnection::beginWrite(const QString& errorLoc) {
    if (isReadOnly())
        return Error::vorn(kStoreReadOnly, errorLoc,
                           QStringLiteral("The store %1 is open read-only").arg(path_));
    return exec("BEGIN IMMEDIATE", errorLoc);
}

// Can fail as busy while another connection is reading; the transaction then stays open and can be
// committed again or rolled back.
Status SqliteConnection::commit(const QString& errorLoc) {
    return exec("COMMIT", errorLoc);
}

// SQLite may already have rolled back by itself, for example on a full disk, and a ROLLBACK
// without a transaction would fail.
void SqliteConnection::rollback() {
    if (inTransaction()) sqlite3_exec(db_, "ROLLBACK", nullptr, nullptr, nullptr);
}

bool SqliteConnection::inTransaction() const {
    return sqlite3_get_autocommit(db_) == 0;
}

// Has to be called before other SQL runs on the connection, which could replace the message read
// here.
Error SqliteConnection::error(int resultCode, const QString& errorLoc, const QString& what) const {
    // Extended codes keep the general code in their low byte: 1032 (SQLITE_READONLY_DBMOVED) gives
    // 8, SQLITE_READONLY. The full code still goes into the error.
    const int primary = resultCode & 0xff;
    int code = kStoreSQLFailed;
    QString text;
    switch (primary) {
    case SQLITE_BUSY:
    case SQLITE_LOCKED:
        code = kStoreBusy;
        text = QStringLiteral("The store %1 is locked by another connection").arg(path_);
        break;
    case SQLITE_NOTADB:
    case SQLITE_CORRUPT:
        code = kStoreNotAStore;
        text = QStringLiteral("The file %1 is not a store or is damaged").arg(path_);
        break;
    case SQLITE_READONLY:
        code = kStoreReadOnly;
        text = QStringLiteral("The store %1 can't be written").arg(path_);
        break;
    default:
        text = QStringLiteral("The store %1 failed").arg(path_);
        break;
    }
    const QString message = db_ ? QString::fromUtf8(sqlite3_errmsg(db_))
                                : QString::fromUtf8(sqlite3_errstr(resultCode));
    Error e = Error::vorn(code, errorLoc, text + QStringLiteral(": ") + message);
    e.with(QStringLiteral("SQLiteResultCode"), resultCode)
        .with(QStringLiteral("SQLiteMessage"), message)
        .with(QStringLiteral("path"), path_);
    if (!what.isEmpty()) e.with(QStringLiteral("SQL"), what);
    return e;
}

} // namespace vorn::store
