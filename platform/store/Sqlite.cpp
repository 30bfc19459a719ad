#include "Sqlite.h"

#include "BusyWait.h"

#include <cstring>

namespace platform {

namespace {

int OnBusy(void* Wait, int Count) {
    auto* wait = static_cast<TBusyWait*>(Wait);
    if (Count == 0) {
        wait->Begin();
    }
    return wait->Pause() ? 1 : 0;
}

} // namespace

SqlError FailureOf(sqlite3* Db, int Rc) {
    // SQLite's own text for a failed system call says only that it failed ("disk I/O error").
    switch (Rc & 0xff) {
    case SQLITE_IOERR:
    case SQLITE_FULL:
    case SQLITE_CANTOPEN:
    case SQLITE_READONLY:
    case SQLITE_PERM:
        if (Db != nullptr) {
            // A COMMIT that fails rolls back, which clears the connection's error number; the
            // store file keeps its own.
            int error = sqlite3_system_errno(Db);
            if (error == 0) {
                sqlite3_file_control(Db, "main", SQLITE_FCNTL_LAST_ERRNO, &error);
            }
            if (error != 0) {
                return {Rc, std::strerror(error)};
            }
        }
        break;
    default:
        break;
    }
    return {Rc, Db != nullptr ? sqlite3_errmsg(Db) : sqlite3_errstr(Rc)};
}

DbHandle OpenDatabase(const char* Name, int Flags) {
    sqlite3* raw = nullptr;
    const int rc = sqlite3_open_v2(Name, &raw, Flags, nullptr);
    DbHandle db(raw);
    if (rc != SQLITE_OK) {
        throw FailureOf(raw, rc);
    }
    return db;
}

void Configure(sqlite3* Db, TBusyWait& Wait) {
    sqlite3_extended_result_codes(Db, 1);
    sqlite3_busy_handler(Db, OnBusy, &Wait);
    sqlite3_db_config(Db, SQLITE_DBCONFIG_DEFENSIVE, 1, nullptr);
    sqlite3_db_config(Db, SQLITE_DBCONFIG_TRUSTED_SCHEMA, 0, nullptr);
    sqlite3_db_config(Db, SQLITE_DBCONFIG_ENABLE_TRIGGER, 0, nullptr);
    sqlite3_db_config(Db, SQLITE_DBCONFIG_ENABLE_VIEW, 0, nullptr);
}

Statement::Statement(sqlite3* Db, const char* Sql) {
    sqlite3_stmt* stmt = nullptr;
    if (const int rc = sqlite3_prepare_v2(Db, Sql, -1, &stmt, nullptr); rc != SQLITE_OK) {
        throw FailureOf(Db, rc);
    }
    Stmt_.reset(stmt);
}

Statement& Statement::Bind(int Index, std::int64_t Value) {
    Check(sqlite3_bind_int64(Stmt_.get(), Index, Value));
    return *this;
}

Statement& Statement::Bind(int Index, std::string_view Text) {
    Check(sqlite3_bind_text64(Stmt_.get(), Index, Text.data(), Text.size(), SQLITE_TRANSIENT,
                              SQLITE_UTF8));
    return *this;
}

Statement& Statement::Bind(int Index, std::span<const std::uint8_t> Data) {
    // A null pointer would bind NULL, not an empty blob.
    static constexpr std::uint8_t Empty = 0;
    Check(sqlite3_bind_blob64(Stmt_.get(), Index, Data.empty() ? &Empty : Data.data(), Data.size(),
                              SQLITE_TRANSIENT));
    return *this;
}

bool Statement::Step() {
    const int rc = sqlite3_step(Stmt_.get());
    if (rc == SQLITE_ROW) {
        return true;
    }
    if (rc == SQLITE_DONE) {
        return false;
    }
    throw FailureOf(sqlite3_db_handle(Stmt_.get()), rc);
}

void Statement::Run() {
    while (Step()) {
    }
}

std::int64_t Statement::Int(int Column) {
    return sqlite3_column_int64(Stmt_.get(), Column);
}

std::string Statement::Text(int Column) {
    const auto* p = sqlite3_column_text(Stmt_.get(), Column);
    const int n = sqlite3_column_bytes(Stmt_.get(), Column);
    return p ? std::string(reinterpret_cast<const char*>(p), static_cast<std::size_t>(n))
             : std::string();
}

std::vector<std::uint8_t> Statement::Blob(int Column) {
    const auto* p = static_cast<const std::uint8_t*>(sqlite3_column_blob(Stmt_.get(), Column));
    const int n = sqlite3_column_bytes(Stmt_.get(), Column);
    return p ? std::vector<std::uint8_t>(p, p + n) : std::vector<std::uint8_t>();
}

void Statement::Check(int Rc) const {
    if (Rc != SQLITE_OK) {
        throw FailureOf(sqlite3_db_handle(Stmt_.get()), Rc);
    }
}

void Exec(sqlite3* Db, const char* Sql) {
    if (const int rc = sqlite3_exec(Db, Sql, nullptr, nullptr, nullptr); rc != SQLITE_OK) {
        throw FailureOf(Db, rc);
    }
}

std::int64_t QueryInt(sqlite3* Db, const char* Sql) {
    Statement s(Db, Sql);
    if (!s.Step()) {
        throw SqlError{SQLITE_ERROR, std::string(Sql) + " gave no row"};
    }
    return s.Int(0);
}

Transaction::Transaction(sqlite3* Db, Kind K) : Db_(Db) {
    // Inside an open transaction this one is part of it, and the outer one decides.
    if (sqlite3_get_autocommit(Db_) == 0) {
        Done_ = true;
        return;
    }
    Exec(Db_, K == Kind::Write ? "BEGIN IMMEDIATE" : "BEGIN DEFERRED");
}

Transaction::~Transaction() {
    if (!Done_) {
        sqlite3_exec(Db_, "ROLLBACK", nullptr, nullptr, nullptr);
    }
}

void Transaction::Commit() {
    if (Done_) {
        return;
    }
    Exec(Db_, "COMMIT");
    Done_ = true;
}

std::vector<SchemaRow> SchemaOf(sqlite3* Db) {
    Statement s(Db, "SELECT type, name, tbl_name, coalesce(sql, '') FROM sqlite_schema"
                    " ORDER BY name");
    std::vector<SchemaRow> rows;
    while (s.Step()) {
        rows.emplace_back(s.Text(0), s.Text(1), s.Text(2), s.Text(3));
    }
    return rows;
}

std::vector<SchemaRow> SchemaOf(std::span<const char* const> Statements) {
    const DbHandle db = OpenDatabase(":memory:", SQLITE_OPEN_READWRITE);
    for (const char* sql : Statements) {
        Exec(db.get(), sql);
    }
    return SchemaOf(db.get());
}

} // namespace platform
