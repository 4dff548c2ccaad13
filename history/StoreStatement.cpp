/*
 * Wraps SQLite so that a failure to run, prepare, bind or step comes out as a StoreError, and
 * statements and transactions end with their scope. A statement is prepared by its constructor,
 * bound, stepped until Step gives false, and Reset before it is bound again. Column reads apply to
 * the row of the latest Step that gave true.
 */
#include "history/StoreStatement.h"

#include "history/StoredName.h"

#include <sqlite3.h>

#include <cmath>

StoreError::StoreError(const std::string& what) : std::runtime_error(what), code(SQLITE_ERROR) {}

StoreError SqliteError(sqlite3* db, const std::string& text) {
    // sqlite3_errcode tells of the connection's most recent call, so nothing else may use `db`
    // between the failure and this.
    StoreError error(text);
    error.code = sqlite3_errcode(db);
    error.busy = error.code == SQLITE_BUSY || error.code == SQLITE_LOCKED;
    return error;
}

void ExecOn(sqlite3* db, const char* sql) {
    char* message = nullptr;
    if (sqlite3_exec(db, sql, nullptr, nullptr, &message) != SQLITE_OK) {
        // Copied before the message is freed; SQLite may leave it null, and the connection's own
        // text then stands in.
        std::string text = message != nullptr ? message : sqlite3_errmsg(db);
        sqlite3_free(message);
        throw SqliteError(db, text);
    }
}

Transaction::Transaction(sqlite3* db) : db_(db) {
    ExecOn(db_, "BEGIN IMMEDIATE");
}

Transaction::~Transaction() {
    // Also reached after a failed COMMIT, as done_ is set only once that succeeded. The result is
    // ignored: a destructor that runs during a throw must not throw again.
    if (!done_) sqlite3_exec(db_, "ROLLBACK", nullptr, nullptr, nullptr);
}

void Transaction::Commit() {
    ExecOn(db_, "COMMIT");
    done_ = true;
}

Statement::Statement(sqlite3* db, const char* sql) : db_(db) {
    if (sqlite3_prepare_v2(db, sql, -1, &stmt_, nullptr) != SQLITE_OK)
        throw SqliteError(db, sqlite3_errmsg(db));
}

Statement::~Statement() {
    sqlite3_finalize(stmt_);
}

Statement& Statement::Bind(int at, int64_t value) {
    Check(sqlite3_bind_int64(stmt_, at, value));
    return *this;
}

Statement& Statement::BindSize(int at, double value) {
    // The range is tested before the cast, which is undefined for a double beyond int64_t; 9.2e18
    // lies just below 2^63. So 4096.0 is bound as the integer 4096, while 0.5 and 1e19 stay reals.
    if (value >= -9.2e18 && value <= 9.2e18 && value == std::trunc(value))
        Check(sqlite3_bind_int64(stmt_, at, static_cast<int64_t>(value)));
    else
        Check(sqlite3_bind_double(stmt_, at, value));
    return *this;
}

Statement& Statement::Bind(int at, const std::string& blob) {
    Check(
        sqlite3_bind_blob(stmt_, at, blob.data(), static_cast<int>(blob.size()), SQLITE_TRANSIENT));
    return *this;
}

Statement& Statement::BindText(int at, TextView text) {
    // Gone when this returns, so SQLITE_TRANSIENT is needed to make SQLite take its own copy.
    const std::string utf8 = EncodeName(text);
    Check(
        sqlite3_bind_text(stmt_, at, utf8.data(), static_cast<int>(utf8.size()), SQLITE_TRANSIENT));
    return *this;
}

Statement& Statement::BindNull(int at) {
    Check(sqlite3_bind_null(stmt_, at));
    return *this;
}

bool Statement::Step() {
    const int rc = sqlite3_step(stmt_);
    if (rc == SQLITE_ROW) return true;
    if (rc == SQLITE_DONE) return false;
    throw SqliteError(db_, sqlite3_errmsg(db_));
}

void Statement::Reset() {
    sqlite3_reset(stmt_);
    // sqlite3_reset alone keeps the old values; cleared, a parameter not bound again is NULL.
    sqlite3_clear_bindings(stmt_);
}

int64_t Statement::Int(int column) const {
    return sqlite3_column_int64(stmt_, column);
}

double Statement::Size(int column) const {
    return sqlite3_column_double(stmt_, column);
}

bool Statement::Null(int column) const {
    return sqlite3_column_type(stmt_, column) == SQLITE_NULL;
}

std::string Statement::Blob(int column) const {
    size_t size = 0;
    const unsigned char* data = BlobBytes(column, &size);
    return data == nullptr ? std::string() : std::string(reinterpret_cast<const char*>(data), size);
}

const unsigned char* Statement::BlobBytes(int column, size_t* size) const {
    // Fetched before its size, since fetching may convert the value; an empty blob gives null and
    // size 0.
    const void* data = sqlite3_column_blob(stmt_, column);
    *size = static_cast<size_t>(sqlite3_column_bytes(stmt_, column));
    return static_cast<const unsigned char*>(data);
}

Text Statement::TextAt(int column) const {
    return DecodeName(Blob(column));
}

int64_t Statement::Changes() const {
    return sqlite3_changes64(db_);
}

int64_t Statement::LastInsertedRow() const {
    return sqlite3_last_insert_rowid(db_);
}

void Statement::Check(int rc) {
    if (rc != SQLITE_OK) throw SqliteError(db_, sqlite3_errmsg(db_));
}
