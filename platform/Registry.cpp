#include "Registry.h"

#include "Exceptions.h"

#include <QCursor>
#include <QGuiApplication>
#include <QThread>
#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdlib>
#include <pwd.h>
#include <sqlite3.h>
#include <sys/stat.h>
#include <thread>
#include <tuple>
#include <unistd.h>

namespace platform {

namespace {

// Marks a database as a key store of this program; any other database is left alone.
constexpr std::int64_t kApplicationId = 0x53435852; // "SCXR"
constexpr std::int64_t kSchemaVersion = 1;

// Names compare with SQLite's NOCASE collation, which folds ASCII letters only.
constexpr std::array<const char*, 2> kSchema = {
    "CREATE TABLE reg_key(id INTEGER PRIMARY KEY, parent INTEGER NOT NULL,"
    " name TEXT NOT NULL COLLATE NOCASE, UNIQUE(parent, name))",
    "CREATE TABLE reg_value(key INTEGER NOT NULL, name TEXT NOT NULL COLLATE NOCASE,"
    " type INTEGER NOT NULL, data BLOB NOT NULL, PRIMARY KEY(key, name)) WITHOUT ROWID",
};

// The root key's id; the keys below it are rows with ids from 1 on.
constexpr std::int64_t kRootId = 0;

// Any failure of SQLite; TRegistry turns it into "no key" or into its own message.
struct SqlError {};

struct DbClose {
    void operator()(sqlite3* Db) const { sqlite3_close_v2(Db); }
};
using DbHandle = std::unique_ptr<sqlite3, DbClose>;

struct StmtFinalize {
    void operator()(sqlite3_stmt* Stmt) const { sqlite3_finalize(Stmt); }
};

// One prepared statement; finalizing it at the end of its scope also releases its read lock.
class Statement {
public:
    Statement(sqlite3* Db, const char* Sql) {
        sqlite3_stmt* stmt = nullptr;
        if (sqlite3_prepare_v2(Db, Sql, -1, &stmt, nullptr) != SQLITE_OK)
            throw SqlError{};
        FStmt.reset(stmt);
    }

    Statement& Bind(int Index, std::int64_t Value) {
        Check(sqlite3_bind_int64(FStmt.get(), Index, Value));
        return *this;
    }
    Statement& Bind(int Index, std::string_view Text) {
        Check(sqlite3_bind_text64(FStmt.get(), Index, Text.data(), Text.size(), SQLITE_TRANSIENT,
                                  SQLITE_UTF8));
        return *this;
    }
    Statement& Bind(int Index, std::span<const std::uint8_t> Data) {
        // A null pointer would bind NULL, not an empty blob.
        static constexpr std::uint8_t empty = 0;
        Check(sqlite3_bind_blob64(FStmt.get(), Index, Data.empty() ? &empty : Data.data(),
                                  Data.size(), SQLITE_TRANSIENT));
        return *this;
    }

    // True while there is a row.
    [[nodiscard]] bool Step() {
        const int rc = sqlite3_step(FStmt.get());
        if (rc == SQLITE_ROW)
            return true;
        if (rc == SQLITE_DONE)
            return false;
        throw SqlError{};
    }
    void Run() {
        while (Step()) {
        }
    }

    [[nodiscard]] std::int64_t Int(int Column) { return sqlite3_column_int64(FStmt.get(), Column); }
    [[nodiscard]] std::string Text(int Column) {
        const auto* p = sqlite3_column_text(FStmt.get(), Column);
        const int n = sqlite3_column_bytes(FStmt.get(), Column);
        return p ? std::string(reinterpret_cast<const char*>(p), static_cast<std::size_t>(n))
                 : std::string();
    }
    [[nodiscard]] std::vector<std::uint8_t> Blob(int Column) {
        const auto* p = static_cast<const std::uint8_t*>(sqlite3_column_blob(FStmt.get(), Column));
        const int n = sqlite3_column_bytes(FStmt.get(), Column);
        return p ? std::vector<std::uint8_t>(p, p + n) : std::vector<std::uint8_t>();
    }

private:
    static void Check(int Rc) {
        if (Rc != SQLITE_OK)
            throw SqlError{};
    }

    std::unique_ptr<sqlite3_stmt, StmtFinalize> FStmt;
};

void Exec(sqlite3* Db, const char* Sql) {
    if (sqlite3_exec(Db, Sql, nullptr, nullptr, nullptr) != SQLITE_OK)
        throw SqlError{};
}

std::int64_t QueryInt(sqlite3* Db, const char* Sql) {
    Statement s(Db, Sql);
    if (!s.Step())
        throw SqlError{};
    return s.Int(0);
}

// A transaction that is rolled back unless committed. Immediate transactions take the write
// lock at once, so two writers queue on the busy timeout instead of failing on a lock upgrade.
class Transaction {
public:
    enum class Kind { Read, Write };

    Transaction(sqlite3* Db, Kind K) : FDb(Db) {
        Exec(FDb, K == Kind::Write ? "BEGIN IMMEDIATE" : "BEGIN DEFERRED");
    }
    ~Transaction() {
        if (!FDone)
            sqlite3_exec(FDb, "ROLLBACK", nullptr, nullptr, nullptr);
    }
    Transaction(const Transaction&) = delete;
    Transaction& operator=(const Transaction&) = delete;

    void Commit() {
        Exec(FDb, "COMMIT");
        FDone = true;
    }

private:
    sqlite3* FDb;
    bool FDone = false;
};

using SchemaRow = std::tuple<std::string, std::string, std::string, std::string>;

std::vector<SchemaRow> SchemaOf(sqlite3* Db) {
    Statement s(Db, "SELECT type, name, tbl_name, coalesce(sql, '') FROM sqlite_schema"
                    " ORDER BY name");
    std::vector<SchemaRow> rows;
    while (s.Step())
        rows.emplace_back(s.Text(0), s.Text(1), s.Text(2), s.Text(3));
    return rows;
}

// What sqlite_schema of a store of ours holds, taken from a fresh in-memory copy so that the
// comparison does not depend on how SQLite normalises the statements.
std::vector<SchemaRow> ExpectedSchema() {
    sqlite3* raw = nullptr;
    const int rc = sqlite3_open_v2(":memory:", &raw, SQLITE_OPEN_READWRITE, nullptr);
    DbHandle db(raw);
    if (rc != SQLITE_OK)
        throw SqlError{};
    for (const char* sql : kSchema)
        Exec(db.get(), sql);
    return SchemaOf(db.get());
}

int OnBusy(void* Wait, int Count) {
    auto* wait = static_cast<TBusyWait*>(Wait);
    if (Count == 0)
        wait->Begin();
    return wait->Pause() ? 1 : 0;
}

void Configure(sqlite3* Db, TBusyWait& Wait) {
    sqlite3_extended_result_codes(Db, 1);
    sqlite3_busy_handler(Db, OnBusy, &Wait);
    // Nothing stored in a file may make our statements do more than they say.
    sqlite3_db_config(Db, SQLITE_DBCONFIG_DEFENSIVE, 1, nullptr);
    sqlite3_db_config(Db, SQLITE_DBCONFIG_TRUSTED_SCHEMA, 0, nullptr);
    sqlite3_db_config(Db, SQLITE_DBCONFIG_ENABLE_TRIGGER, 0, nullptr);
    sqlite3_db_config(Db, SQLITE_DBCONFIG_ENABLE_VIEW, 0, nullptr);
}

// Turns an empty database into a store. Only a file without a single page is touched, and the
// check is repeated under the write lock, since another copy may have done it meanwhile.
void InitialiseIfEmpty(sqlite3* Db) {
    if (QueryInt(Db, "PRAGMA page_count") != 0)
        return;
    Transaction t(Db, Transaction::Kind::Write);
    // Under the write lock an empty file already counts one page; look for contents instead.
    if (QueryInt(Db, "SELECT count(*) FROM sqlite_schema") != 0 ||
        QueryInt(Db, "PRAGMA application_id") != 0)
        return;
    for (const char* sql : kSchema)
        Exec(Db, sql);
    Exec(Db, ("PRAGMA application_id = " + std::to_string(kApplicationId)).c_str());
    Exec(Db, ("PRAGMA user_version = " + std::to_string(kSchemaVersion)).c_str());
    t.Commit();
}

// True when the file is a whole, undamaged store of ours. Runs in one read transaction so that
// no other copy can commit between the size check and the page count.
[[nodiscard]] bool IsValidStore(sqlite3* Db, const std::filesystem::path& File) {
    Transaction t(Db, Transaction::Kind::Read);
    if (QueryInt(Db, "PRAGMA application_id") != kApplicationId ||
        QueryInt(Db, "PRAGMA user_version") != kSchemaVersion)
        return false;
    if (SchemaOf(Db) != ExpectedSchema())
        return false;
    struct stat st {};
    if (::stat(File.c_str(), &st) != 0 || !S_ISREG(st.st_mode))
        return false;
    const std::int64_t pages = QueryInt(Db, "PRAGMA page_count");
    const std::int64_t pageSize = QueryInt(Db, "PRAGMA page_size");
    if (pages * pageSize != static_cast<std::int64_t>(st.st_size))
        return false;
    Statement check(Db, "PRAGMA quick_check");
    if (!check.Step() || check.Text(0) != "ok")
        return false;
    t.Commit();
    return true;
}

[[nodiscard]] bool ValidName(std::string_view Name) {
    return Name.find('\0') == std::string_view::npos;
}

// The key names of a path; empty names are skipped. Nothing when a name cannot be stored.
[[nodiscard]] std::optional<std::vector<std::string_view>> SplitKeyPath(std::string_view Path) {
    std::vector<std::string_view> names;
    while (!Path.empty()) {
        const std::size_t cut = Path.find('\\');
        const std::string_view name = Path.substr(0, cut);
        if (!ValidName(name))
            return std::nullopt;
        if (!name.empty())
            names.push_back(name);
        if (cut == std::string_view::npos)
            break;
        Path.remove_prefix(cut + 1);
    }
    return names;
}

std::string Message(const char* Format, std::string_view Name) {
    // Every message has one '%s'.
    const std::string_view f(Format);
    const std::size_t at = f.find("%s");
    std::string text(f.substr(0, at));
    text += Name;
    text += f.substr(at + 2);
    return text;
}

[[noreturn]] void FailSet(std::string_view Name) {
    throw ERegistryException(Message("Failed to set data for '%s'", Name));
}
[[noreturn]] void FailGet(std::string_view Name) {
    throw ERegistryException(Message("Failed to get data for '%s'", Name));
}
[[noreturn]] void FailType(std::string_view Name) {
    throw ERegistryException(Message("Invalid data type for '%s'", Name));
}

} // namespace

std::filesystem::path ConfigFolder() {
    // XDG asks to ignore a relative XDG_CONFIG_HOME.
    const char* xdg = std::getenv("XDG_CONFIG_HOME");
    if (xdg && xdg[0] == '/')
        return std::filesystem::path(xdg) / "scrivolux";
    const char* home = std::getenv("HOME");
    if (!home || !*home) {
        const passwd* pw = ::getpwuid(::getuid());
        home = pw ? pw->pw_dir : "/";
    }
    return std::filesystem::path(home) / ".config" / "scrivolux";
}

bool MakePrivateFolder(const std::filesystem::path& Folder) {
    struct stat st {};
    if (::stat(Folder.c_str(), &st) == 0)
        return S_ISDIR(st.st_mode);
    if (errno != ENOENT)
        return false;
    const std::filesystem::path parent = Folder.parent_path();
    if (parent != Folder && !parent.empty() && !MakePrivateFolder(parent))
        return false;
    // Another copy may create it at the same moment.
    if (::mkdir(Folder.c_str(), 0700) == 0)
        return true;
    return errno == EEXIST && ::stat(Folder.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

std::filesystem::path RegistryStorePath() {
    return ConfigFolder() / "registry.db";
}

TBusyWait::TBusyWait(std::chrono::milliseconds Timeout) : FTimeout(Timeout) {}

TBusyWait::~TBusyWait() {
    if (FCursorShown)
        QGuiApplication::restoreOverrideCursor();
}

void TBusyWait::Begin() {
    FStart = std::chrono::steady_clock::now();
    FStep = std::chrono::milliseconds{1};
}

bool TBusyWait::Pause() {
    const auto waited = std::chrono::steady_clock::now() - FStart;
    if (waited >= FTimeout)
        return false;
    // Only the GUI thread of a program with windows has a cursor to show.
    if (waited >= QuietTime && !FCursorShown && qobject_cast<QGuiApplication*>(qApp) &&
        QThread::currentThread() == qApp->thread()) {
        QGuiApplication::setOverrideCursor(QCursor(Qt::BusyCursor));
        // No event is handled until the wait is over; the window system gets the cursor now.
        QGuiApplication::sync();
        FCursorShown = true;
    }
    std::this_thread::sleep_for(
        std::min<std::chrono::steady_clock::duration>(FStep, FTimeout - waited));
    FStep = std::min(FStep * 2, std::chrono::milliseconds{25});
    return true;
}

// One open store file. Every method throws SqlError when SQLite fails.
class TRegistry::Store {
public:
    // Nothing when the file is missing (and Create is false), cannot be opened, stays locked,
    // or is not a store of ours.
    [[nodiscard]] static std::unique_ptr<Store> Open(bool Create, TBusyWait& Wait) {
        const std::filesystem::path file = RegistryStorePath();
        int flags = SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX;
        struct stat st {};
        if (::stat(file.c_str(), &st) == 0) {
            if (!S_ISREG(st.st_mode))
                return nullptr;
        } else {
            if (errno != ENOENT || !Create || !MakePrivateFolder(file.parent_path()))
                return nullptr;
            // Only a file that does not exist yet is created; an existing one is never replaced.
            flags |= SQLITE_OPEN_CREATE;
        }
        sqlite3* raw = nullptr;
        const int rc = sqlite3_open_v2(file.c_str(), &raw, flags, nullptr);
        DbHandle db(raw);
        if (rc != SQLITE_OK)
            return nullptr;
        try {
            Configure(db.get(), Wait);
            if (Create)
                InitialiseIfEmpty(db.get());
            if (!IsValidStore(db.get(), file))
                return nullptr;
        } catch (const SqlError&) {
            return nullptr;
        }
        return std::unique_ptr<Store>(new Store(std::move(db)));
    }

    [[nodiscard]] std::optional<std::int64_t> FindKey(std::span<const std::string_view> Names) {
        std::int64_t id = kRootId;
        for (const std::string_view name : Names) {
            const auto child = Child(id, name);
            if (!child)
                return std::nullopt;
            id = *child;
        }
        return id;
    }

    [[nodiscard]] std::int64_t CreateKey(std::span<const std::string_view> Names) {
        Transaction t(FDb.get(), Transaction::Kind::Write);
        std::int64_t id = kRootId;
        for (const std::string_view name : Names) {
            if (const auto child = Child(id, name)) {
                id = *child;
                continue;
            }
            Statement s(FDb.get(), "INSERT INTO reg_key(parent, name) VALUES(?1, ?2)");
            s.Bind(1, id).Bind(2, name).Run();
            id = sqlite3_last_insert_rowid(FDb.get());
        }
        t.Commit();
        return id;
    }

    [[nodiscard]] std::optional<TRegValue> Value(std::int64_t Key, std::string_view Name) {
        Statement s(FDb.get(), "SELECT type, data FROM reg_value WHERE key = ?1 AND name = ?2");
        s.Bind(1, Key).Bind(2, Name);
        if (!s.Step())
            return std::nullopt;
        return TRegValue{static_cast<std::uint32_t>(s.Int(0)), s.Blob(1)};
    }

    void SetValue(std::int64_t Key, std::string_view Name, std::uint32_t Type,
                  std::span<const std::uint8_t> Data) {
        Transaction t(FDb.get(), Transaction::Kind::Write);
        // An existing value keeps the spelling of its name.
        Statement s(FDb.get(), "INSERT INTO reg_value(key, name, type, data) VALUES(?1, ?2, ?3, ?4)"
                               " ON CONFLICT(key, name) DO UPDATE SET type = excluded.type,"
                               " data = excluded.data");
        s.Bind(1, Key).Bind(2, Name).Bind(3, std::int64_t{Type}).Bind(4, Data).Run();
        t.Commit();
    }

    [[nodiscard]] std::vector<std::string> ValueNames(std::int64_t Key) {
        Statement s(FDb.get(), "SELECT name FROM reg_value WHERE key = ?1 ORDER BY name");
        s.Bind(1, Key);
        std::vector<std::string> names;
        while (s.Step())
            names.push_back(s.Text(0));
        return names;
    }

private:
    explicit Store(DbHandle Db) : FDb(std::move(Db)) {}

    [[nodiscard]] std::optional<std::int64_t> Child(std::int64_t Parent, std::string_view Name) {
        Statement s(FDb.get(), "SELECT id FROM reg_key WHERE parent = ?1 AND name = ?2");
        s.Bind(1, Parent).Bind(2, Name);
        if (!s.Step())
            return std::nullopt;
        return s.Int(0);
    }

    DbHandle FDb;
};

TRegistry::TRegistry(std::chrono::milliseconds BusyTimeout) : FBusyWait(BusyTimeout) {}

TRegistry::~TRegistry() = default;

void TRegistry::SetRootKey(HKEY Value) {
    CloseKey();
    FStore.reset();
    FRootKey = Value;
}

TRegistry::Store* TRegistry::OpenStore(bool Create) {
    if (FRootKey != HKEY_CURRENT_USER)
        return nullptr;
    if (!FStore)
        FStore = Store::Open(Create, FBusyWait);
    return FStore.get();
}

bool TRegistry::OpenKey(std::string_view Key, bool CanCreate) {
    CloseKey();
    const auto names = SplitKeyPath(Key);
    if (!names)
        return false;
    Store* store = OpenStore(CanCreate);
    if (!store)
        return false;
    try {
        FCurrentKey = store->FindKey(*names);
        if (!FCurrentKey && CanCreate)
            FCurrentKey = store->CreateKey(*names);
    } catch (const SqlError&) {
        FCurrentKey.reset();
    }
    return FCurrentKey.has_value();
}

void TRegistry::CloseKey() {
    FCurrentKey.reset();
}

bool TRegistry::HasCurrentKey() const {
    return FCurrentKey.has_value();
}

bool TRegistry::KeyExists(std::string_view Key) {
    const auto names = SplitKeyPath(Key);
    Store* store = names ? OpenStore(false) : nullptr;
    if (!store)
        return false;
    try {
        return store->FindKey(*names).has_value();
    } catch (const SqlError&) {
        return false;
    }
}

bool TRegistry::ValueExists(std::string_view Name) {
    return ReadValue(Name).has_value();
}

std::vector<std::string> TRegistry::GetValueNames() {
    if (!FCurrentKey || !FStore)
        return {};
    try {
        return FStore->ValueNames(*FCurrentKey);
    } catch (const SqlError&) {
        return {};
    }
}

std::optional<TRegValue> TRegistry::ReadValue(std::string_view Name) {
    if (!FCurrentKey || !FStore || !ValidName(Name))
        return std::nullopt;
    try {
        return FStore->Value(*FCurrentKey, Name);
    } catch (const SqlError&) {
        return std::nullopt;
    }
}

void TRegistry::WriteValue(std::string_view Name, std::uint32_t Type,
                           std::span<const std::uint8_t> Data) {
    if (!FCurrentKey || !FStore || !ValidName(Name))
        FailSet(Name);
    try {
        FStore->SetValue(*FCurrentKey, Name, Type, Data);
    } catch (const SqlError&) {
        FailSet(Name);
    }
}

std::string TRegistry::ReadString(std::string_view Name) {
    if (!FCurrentKey || !FStore || !ValidName(Name))
        return {};
    std::optional<TRegValue> value;
    try {
        value = FStore->Value(*FCurrentKey, Name);
    } catch (const SqlError&) {
        FailGet(Name);
    }
    if (!value)
        return {};
    if (value->Type != REG_SZ && value->Type != REG_EXPAND_SZ)
        FailType(Name);
    const auto& d = value->Data;
    const auto* begin = reinterpret_cast<const char*>(d.data());
    const std::string_view text(begin, d.size());
    return std::string(text.substr(0, text.find('\0')));
}

void TRegistry::WriteString(std::string_view Name, std::string_view Value) {
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(Value.data());
    WriteValue(Name, REG_SZ, std::span<const std::uint8_t>(bytes, Value.size()));
}

std::int32_t TRegistry::ReadInteger(std::string_view Name) {
    std::optional<TRegValue> value;
    if (FCurrentKey && FStore && ValidName(Name)) {
        try {
            value = FStore->Value(*FCurrentKey, Name);
        } catch (const SqlError&) {
            FailGet(Name);
        }
    }
    // The size is looked at before the type: data that does not fit a 32-bit number cannot
    // even be fetched. A shorter REG_DWORD would leave part of the number undefined.
    if (!value || value->Data.size() > 4)
        FailGet(Name);
    if (value->Type != REG_DWORD)
        FailType(Name);
    if (value->Data.size() != 4)
        FailGet(Name);
    const auto& d = value->Data;
    const std::uint32_t bits = std::uint32_t{d[0]} | std::uint32_t{d[1]} << 8 |
                               std::uint32_t{d[2]} << 16 | std::uint32_t{d[3]} << 24;
    return static_cast<std::int32_t>(bits);
}

void TRegistry::WriteInteger(std::string_view Name, std::int32_t Value) {
    const auto bits = static_cast<std::uint32_t>(Value);
    const std::array<std::uint8_t, 4> data = {
        static_cast<std::uint8_t>(bits), static_cast<std::uint8_t>(bits >> 8),
        static_cast<std::uint8_t>(bits >> 16), static_cast<std::uint8_t>(bits >> 24)};
    WriteValue(Name, REG_DWORD, data);
}

} // namespace platform
