// The store's SQLite access: prepared statements, write transactions and the failures they throw.
#pragma once

#include "platform/Text.h"

#include <cstdint>
#include <stdexcept>
#include <string>

struct sqlite3;
struct sqlite3_stmt;

// A failure of the store; `busy`: SQLite found the file locked by another connection; `code`:
// SQLite's, where it failed.
struct StoreError : std::runtime_error {
    explicit StoreError(const std::string& what);
    bool busy = false;
    int code;
};

// The last failure of `db`, as SQLite tells it.
StoreError SqliteError(sqlite3* db, const std::string& text);

// Runs `sql`, which returns no rows; a failure throws.
void ExecOn(sqlite3* db, const char* sql);

// A write transaction: begun IMMEDIATE, so the write lock is taken up front, and rolled back
// when it ends without Commit (a throw on the way).
class Transaction {
  public:
    explicit Transaction(sqlite3* db);
    Transaction(const Transaction&) = delete;
    Transaction& operator=(const Transaction&) = delete;
    ~Transaction();
    void Commit();

  private:
    sqlite3* db_;
    bool done_ = false;
};

// One prepared statement; every failure throws StoreError.
// StoreError never leaves history/: HistoryStore's members return false with Failure() set.
class Statement {
  public:
    Statement(sqlite3* db, const char* sql);
    Statement(sqlite3* db, const std::string& sql) : Statement(db, sql.c_str()) {}
    Statement(const Statement&) = delete;
    Statement& operator=(const Statement&) = delete;
    ~Statement();

    Statement& Bind(int at, int64_t value);
    // A size: whole numbers that fit as integers, else (a size at the cap of a line) as a real.
    Statement& BindSize(int at, double value);
    Statement& Bind(int at, const std::string& blob);
    // `text` as the store keeps names, but as SQL text.
    Statement& BindText(int at, TextView text);
    Statement& BindNull(int at);
    // True for a row, false at the end.
    bool Step();
    void Run() {
        Step();
        Reset();
    }
    void Reset();
    int64_t Int(int column) const;
    double Size(int column) const;
    bool Null(int column) const;
    std::string Blob(int column) const;
    // A blob's bytes in place, valid until the next step; `size` gets their count.
    const unsigned char* BlobBytes(int column, size_t* size) const;
    Text TextAt(int column) const;
    // The rows the last insert, update or delete of this statement's connection changed.
    int64_t Changes() const;
    // The rowid the last insert of this statement's connection made.
    int64_t LastInsertedRow() const;

  private:
    void Check(int rc);
    sqlite3* db_;
    sqlite3_stmt* stmt_ = nullptr;
};
