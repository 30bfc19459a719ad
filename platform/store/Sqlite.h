#pragma once
// The SQLite plumbing of the key store: an owned connection, prepared statements and
// transactions that clean up after themselves, and a connection set up for a file that anybody
// may have written. Every failure of SQLite is thrown as SqlError, which the caller turns into
// its own answer.

#include <cstdint>
#include <memory>
#include <span>
#include <sqlite3.h>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

namespace platform {

class TBusyWait;

// Code: SQLite's result code, extended; Reason: what SQLite or, where it failed on a system
// call, the system said (a full disk, a read-only file system), for the user to read.
struct SqlError {
    int Code = SQLITE_ERROR;
    std::string Reason;
};

// The failure Rc of a call on Db, with its reason.
[[nodiscard]] SqlError FailureOf(sqlite3* Db, int Rc);

struct DbClose {
    void operator()(sqlite3* Db) const { sqlite3_close_v2(Db); }
};
using DbHandle = std::unique_ptr<sqlite3, DbClose>;

// sqlite3_open_v2 with Flags; a connection that failed to open is closed again.
[[nodiscard]] DbHandle OpenDatabase(const char* Name, int Flags);

// Extended result codes, Wait as the busy handler (so Wait must outlive the connection), and
// nothing stored in the file may make our statements do more than they say.
void Configure(sqlite3* Db, TBusyWait& Wait);

struct StmtFinalize {
    void operator()(sqlite3_stmt* Stmt) const { sqlite3_finalize(Stmt); }
};

// One prepared statement; finalizing it at the end of its scope also releases its read lock.
class Statement {
public:
    Statement(sqlite3* Db, const char* Sql);

    Statement& Bind(int Index, std::int64_t Value);
    Statement& Bind(int Index, std::string_view Text);
    Statement& Bind(int Index, std::span<const std::uint8_t> Data);

    // True while there is a row.
    [[nodiscard]] bool Step();
    void Run();

    [[nodiscard]] std::int64_t Int(int Column);
    [[nodiscard]] std::string Text(int Column);
    [[nodiscard]] std::vector<std::uint8_t> Blob(int Column);

private:
    void Check(int Rc) const;

    std::unique_ptr<sqlite3_stmt, StmtFinalize> Stmt_;
};

void Exec(sqlite3* Db, const char* Sql);

// The first column of the first row.
[[nodiscard]] std::int64_t QueryInt(sqlite3* Db, const char* Sql);

// A transaction that is rolled back unless committed. Immediate transactions take the write
// lock at once, so two writers queue on the busy timeout instead of failing on a lock upgrade.
// Begun inside another transaction, it joins that one: its commit and rollback do nothing.
class Transaction {
public:
    enum class Kind { Read, Write };

    Transaction(sqlite3* Db, Kind K);
    ~Transaction();
    Transaction(const Transaction&) = delete;
    Transaction& operator=(const Transaction&) = delete;

    void Commit();

private:
    sqlite3* Db_;
    bool Done_ = false;
};

// Type, name, table name and statement of one entry of sqlite_schema.
using SchemaRow = std::tuple<std::string, std::string, std::string, std::string>;

// sqlite_schema, ordered by name.
[[nodiscard]] std::vector<SchemaRow> SchemaOf(sqlite3* Db);

// What sqlite_schema holds once Statements have run on a fresh in-memory database, so that a
// comparison with it does not depend on how SQLite normalises the statements.
[[nodiscard]] std::vector<SchemaRow> SchemaOf(std::span<const char* const> Statements);

} // namespace platform
