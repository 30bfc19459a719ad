#include "Registry.h"

#include "Exceptions.h"
#include "Sqlite.h"

#include <array>
#include <cerrno>
#include <cstring>
#include <sys/stat.h>
#include <vector>

namespace platform {

namespace {

// Marks a database as a key store of this program; any other database is left alone.
constexpr std::int64_t ApplicationId = 0x53435852; // "SCXR"
constexpr std::int64_t SchemaVersion = 1;

// Names compare with SQLite's NOCASE collation, which folds ASCII letters only.
constexpr std::array<const char*, 2> Schema = {
    "CREATE TABLE reg_key(id INTEGER PRIMARY KEY, parent INTEGER NOT NULL,"
    " name TEXT NOT NULL COLLATE NOCASE, UNIQUE(parent, name))",
    "CREATE TABLE reg_value(key INTEGER NOT NULL, name TEXT NOT NULL COLLATE NOCASE,"
    " type INTEGER NOT NULL, data BLOB NOT NULL, PRIMARY KEY(key, name)) WITHOUT ROWID",
};

// What sqlite_schema holds in a store of ours: the statements are written as SQLite keeps them.
// Only a store that differs asks SQLite how it would keep them, which takes a database of its
// own and a fifth of a millisecond.
const std::vector<SchemaRow>& StoredSchema() {
    static const std::vector<SchemaRow> rows = {
        {"table", "reg_key", "reg_key", Schema[0]},
        {"table", "reg_value", "reg_value", Schema[1]},
        {"index", "sqlite_autoindex_reg_key_1", "reg_key", ""},
    };
    return rows;
}

// The root key's id; the keys below it are rows with ids from 1 on.
constexpr std::int64_t RootId = 0;

// Turns an empty database into a store. Only a file without a single page is touched, and the
// check is repeated under the write lock, since another copy may have done it meanwhile.
void InitialiseIfEmpty(sqlite3* Db) {
    if (QueryInt(Db, "PRAGMA page_count") != 0) {
        return;
    }
    Transaction t(Db, Transaction::Kind::Write);
    // Under the write lock an empty file already counts one page; look for contents instead.
    if (QueryInt(Db, "SELECT count(*) FROM sqlite_schema") != 0 ||
        QueryInt(Db, "PRAGMA application_id") != 0) {
        return;
    }
    for (const char* sql : Schema) {
        Exec(Db, sql);
    }
    Exec(Db, ("PRAGMA application_id = " + std::to_string(ApplicationId)).c_str());
    Exec(Db, ("PRAGMA user_version = " + std::to_string(SchemaVersion)).c_str());
    t.Commit();
}

// What keeps the file from being a whole, undamaged store of ours, or "" when nothing does.
// Runs in one read transaction so that no other copy can commit between the size check and the
// page count.
[[nodiscard]] std::string StoreFault(sqlite3* Db, const std::filesystem::path& File) {
    Transaction t(Db, Transaction::Kind::Read);
    if (QueryInt(Db, "PRAGMA application_id") != ApplicationId ||
        QueryInt(Db, "PRAGMA user_version") != SchemaVersion) {
        return "it is not a settings store of this program";
    }
    if (const std::vector<SchemaRow> rows = SchemaOf(Db);
        rows != StoredSchema() && rows != SchemaOf(Schema)) {
        return "it holds tables, views or triggers that are not the program's";
    }
    struct stat st = {};
    if (::stat(File.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) {
        return "it is not a regular file";
    }
    const std::int64_t pages = QueryInt(Db, "PRAGMA page_count");
    const std::int64_t pageSize = QueryInt(Db, "PRAGMA page_size");
    if (pages * pageSize != static_cast<std::int64_t>(st.st_size)) {
        return "it is truncated or damaged";
    }
    // The whole check, not the quick one: a damaged key index that quick_check passes hides a
    // key from its look-up, and the next save would add a second tree of keys. The store is a
    // few pages.
    Statement check(Db, "PRAGMA integrity_check(1)");
    if (!check.Step() || check.Text(0) != "ok") {
        return "it is damaged";
    }
    t.Commit();
    return {};
}

// Why SQLite gave up on the file: Why in the program's words, Reason in SQLite's or the
// system's; either may be empty.
struct SqlFaultText {
    std::string Why;
    std::string Reason;
};

[[nodiscard]] SqlFaultText SqlFault(const SqlError& E) {
    switch (E.Code & 0xff) {
    case SQLITE_BUSY:
    case SQLITE_LOCKED:
        return {"another program kept it locked for longer than the wait", {}};
    case SQLITE_NOTADB:
        return {"it is not a settings store of this program", {}};
    case SQLITE_CORRUPT:
        return {"it is damaged", {}};
    case SQLITE_ERROR:
        // The statements are the program's own: what makes one fail is in the file.
        return {"it is damaged", E.Reason};
    default:
        return {{}, E.Reason};
    }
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
        if (!ValidName(name)) {
            return std::nullopt;
        }
        if (!name.empty()) {
            names.push_back(name);
        }
        if (cut == std::string_view::npos) {
            break;
        }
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

// Names the store's file, since two components meeting the same fault report it once.
[[nodiscard]] std::string StoreMessage(std::string_view Why) {
    std::string message = "Cannot use the settings store " + RegistryStorePath().string();
    if (!Why.empty()) {
        message += ": ";
        message += Why;
    }
    return message;
}

[[noreturn]] void FailStore(const SqlError& E) {
    const SqlFaultText fault = SqlFault(E);
    ThrowWithReason(ERegistryException(StoreMessage(fault.Why)), fault.Reason);
}

// The value's message, then why where SQLite or the system said: a fault of the whole store
// as the store's message, which names its file.
[[noreturn]] void FailValue(const char* Format, std::string_view Name, const SqlError* Why) {
    const ERegistryException error(Message(Format, Name));
    if (Why == nullptr) {
        throw error;
    }
    const SqlFaultText fault = SqlFault(*Why);
    if (fault.Why.empty()) {
        ThrowWithReason(error, fault.Reason);
    }
    try {
        FailStore(*Why);
    } catch (const ERegistryException&) {
        std::throw_with_nested(error);
    }
}

[[noreturn]] void FailSet(std::string_view Name, const SqlError* Why = nullptr) {
    FailValue("Failed to set data for '%s'", Name, Why);
}
[[noreturn]] void FailGet(std::string_view Name, const SqlError* Why = nullptr) {
    FailValue("Failed to get data for '%s'", Name, Why);
}
[[noreturn]] void FailType(std::string_view Name) {
    throw ERegistryException(Message("Invalid data type for '%s'", Name));
}

} // namespace

std::filesystem::path RegistryStorePath() {
    return ConfigFolder() / "registry.db";
}

// One open store file. Every method throws SqlError when SQLite fails.
class TRegistry::Store {
public:
    // Nothing when the file is missing (and Create is false), cannot be opened, stays locked,
    // or is not a store of ours. Fault then says why, when something stands at the store's name,
    // and Reason what the system or SQLite said of it, if anything: a missing store (or a
    // missing folder for it) is no fault, as on the first run.
    [[nodiscard]] static std::unique_ptr<Store> Open(bool Create, bool ReadOnly, TBusyWait& Wait,
                                                     std::string& Fault, std::string& Reason) {
        Fault.clear();
        Reason.clear();
        const std::filesystem::path file = RegistryStorePath();
        const auto fail = [&](std::string_view Why, std::string Said = {}) {
            Fault = StoreMessage(Why);
            Reason = std::move(Said);
            return nullptr;
        };
        // A store somebody else planted would choose where the user's pictures go, and a link of
        // theirs at its name would make the user write a store over a file of their own.
        if (std::string why = ForeignSettingsFile(file); !why.empty()) {
            return fail(why);
        }
        int flags = SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX;
        struct stat st = {};
        if (::lstat(file.c_str(), &st) == 0) {
            if (::stat(file.c_str(), &st) != 0) {
                return fail("it is a link that leads nowhere");
            }
            if (!S_ISREG(st.st_mode)) {
                return fail("it is not a regular file");
            }
        } else {
            if (errno != ENOENT && errno != ENOTDIR) {
                return fail({}, std::strerror(errno));
            }
            if (errno == ENOTDIR || !Create) {
                return nullptr;
            }
            if (!MakePrivateFolder(file.parent_path())) {
                return HomeFolderMissing()
                           ? fail("the home folder " + HomeFolder().string() + " does not exist")
                           : nullptr;
            }
            if (std::string why = ForeignSettingsFile(file); !why.empty()) {
                return fail(why);
            }
            // Only a file that does not exist yet is created; an existing one is never replaced.
            flags |= SQLITE_OPEN_CREATE;
        }
        DbHandle db;
        try {
            db = OpenDatabase(file.c_str(), flags);
            Configure(db.get(), Wait);
            // In rollback-journal mode FULL leaves the journal's removal to chance: after a crash
            // soon after a save the journal still stands and rolls the save back. EXTRA flushes
            // its folder too. The file stays as every copy, old or new, expects it.
            Exec(db.get(), "PRAGMA synchronous = EXTRA");
            if (ReadOnly) {
                Exec(db.get(), "PRAGMA query_only = 1");
            }
            if (Create) {
                InitialiseIfEmpty(db.get());
            } else if (QueryInt(db.get(), "PRAGMA page_count") == 0) {
                return nullptr; // an empty file holds nothing yet, as on a first run
            }
            if (std::string why = StoreFault(db.get(), file); !why.empty()) {
                return fail(std::move(why));
            }
        } catch (const SqlError& e) {
            SqlFaultText fault = SqlFault(e);
            return fail(fault.Why, std::move(fault.Reason));
        }
        return std::unique_ptr<Store>(new Store(std::move(db)));
    }

    [[nodiscard]] std::optional<std::int64_t> FindKey(std::span<const std::string_view> Names) {
        std::int64_t id = RootId;
        for (const std::string_view name : Names) {
            const auto child = Child(id, name);
            if (!child) {
                return std::nullopt;
            }
            id = *child;
        }
        return id;
    }

    [[nodiscard]] std::int64_t CreateKey(std::span<const std::string_view> Names) {
        Transaction t(Db_.get(), Transaction::Kind::Write);
        std::int64_t id = RootId;
        for (const std::string_view name : Names) {
            if (const auto child = Child(id, name)) {
                id = *child;
                continue;
            }
            Statement s(Db_.get(), "INSERT INTO reg_key(parent, name) VALUES(?1, ?2)");
            s.Bind(1, id).Bind(2, name).Run();
            id = sqlite3_last_insert_rowid(Db_.get());
        }
        t.Commit();
        return id;
    }

    [[nodiscard]] std::optional<TRegValue> Value(std::int64_t Key, std::string_view Name) {
        Statement s(Db_.get(), "SELECT type, data FROM reg_value WHERE key = ?1 AND name = ?2");
        s.Bind(1, Key).Bind(2, Name);
        if (!s.Step()) {
            return std::nullopt;
        }
        return TRegValue{static_cast<std::uint32_t>(s.Int(0)), s.Blob(1)};
    }

    void SetValue(std::int64_t Key, std::string_view Name, std::uint32_t Type,
                  std::span<const std::uint8_t> Data) {
        Transaction t(Db_.get(), Transaction::Kind::Write);
        // An existing value keeps the spelling of its name.
        Statement s(Db_.get(), "INSERT INTO reg_value(key, name, type, data) VALUES(?1, ?2, ?3, ?4)"
                               " ON CONFLICT(key, name) DO UPDATE SET type = excluded.type,"
                               " data = excluded.data");
        s.Bind(1, Key).Bind(2, Name).Bind(3, std::int64_t{Type}).Bind(4, Data).Run();
        t.Commit();
    }

    [[nodiscard]] std::vector<std::string> ValueNames(std::int64_t Key) {
        Statement s(Db_.get(), "SELECT name FROM reg_value WHERE key = ?1 ORDER BY name");
        s.Bind(1, Key);
        std::vector<std::string> names;
        while (s.Step()) {
            names.push_back(s.Text(0));
        }
        return names;
    }

    [[nodiscard]] sqlite3* Db() const { return Db_.get(); }

private:
    explicit Store(DbHandle Db) : Db_(std::move(Db)) {}

    [[nodiscard]] std::optional<std::int64_t> Child(std::int64_t Parent, std::string_view Name) {
        Statement s(Db_.get(), "SELECT id FROM reg_key WHERE parent = ?1 AND name = ?2");
        s.Bind(1, Parent).Bind(2, Name);
        if (!s.Step()) {
            return std::nullopt;
        }
        return s.Int(0);
    }

    DbHandle Db_;
};

TRegistry::TRegistry(std::chrono::milliseconds BusyTimeout, Access Mode)
    : BusyWait_(BusyTimeout), ReadOnly_(Mode == Access::ReadOnly) {}

TRegistry::~TRegistry() = default;

void TRegistry::SetRootKey(HKEY Value) {
    CloseKey();
    Store_.reset();
    RootKey_ = Value;
}

TRegistry::Store* TRegistry::OpenStore(bool Create) {
    if (RootKey_ != HKEY_CURRENT_USER) {
        return nullptr;
    }
    if (!Store_) {
        Store_ = Store::Open(Create && !ReadOnly_, ReadOnly_, BusyWait_, StoreError_, StoreReason_);
    }
    return Store_.get();
}

void TRegistry::ThrowStoreError() const {
    ThrowWithReason(ERegistryException(StoreError_), StoreReason_);
}

bool TRegistry::OpenKey(std::string_view Key, bool CanCreate) {
    CloseKey();
    const auto names = SplitKeyPath(Key);
    if (!names) {
        return false;
    }
    Store* store = OpenStore(CanCreate);
    if (!store) {
        return false;
    }
    StoreError_.clear();
    StoreReason_.clear();
    try {
        CurrentKey_ = store->FindKey(*names);
        if (!CurrentKey_ && CanCreate && !ReadOnly_) {
            CurrentKey_ = store->CreateKey(*names);
        }
    } catch (const SqlError& e) {
        CurrentKey_.reset();
        SqlFaultText fault = SqlFault(e);
        StoreError_ = StoreMessage(fault.Why);
        StoreReason_ = std::move(fault.Reason);
    }
    return CurrentKey_.has_value();
}

void TRegistry::CloseKey() {
    CurrentKey_.reset();
}

bool TRegistry::HasCurrentKey() const {
    return CurrentKey_.has_value();
}

bool TRegistry::KeyExists(std::string_view Key) {
    const auto names = SplitKeyPath(Key);
    Store* store = names ? OpenStore(false) : nullptr;
    if (!store) {
        return false;
    }
    try {
        return store->FindKey(*names).has_value();
    } catch (const SqlError& e) {
        FailStore(e);
    }
}

bool TRegistry::ValueExists(std::string_view Name) {
    return ReadValue(Name).has_value();
}

std::vector<std::string> TRegistry::GetValueNames() {
    if (!CurrentKey_ || !Store_) {
        return {};
    }
    try {
        return Store_->ValueNames(*CurrentKey_);
    } catch (const SqlError& e) {
        FailStore(e);
    }
}

std::optional<TRegValue> TRegistry::ReadValue(std::string_view Name) {
    if (!CurrentKey_ || !Store_ || !ValidName(Name)) {
        return std::nullopt;
    }
    try {
        return Store_->Value(*CurrentKey_, Name);
    } catch (const SqlError& e) {
        FailStore(e);
    }
}

void TRegistry::WriteValue(std::string_view Name, std::uint32_t Type,
                           std::span<const std::uint8_t> Data) {
    if (ReadOnly_ || !CurrentKey_ || !Store_ || !ValidName(Name)) {
        FailSet(Name);
    }
    try {
        Store_->SetValue(*CurrentKey_, Name, Type, Data);
    } catch (const SqlError& e) {
        // A store another copy keeps locked is the store's fault, not the value's.
        if ((e.Code & 0xff) == SQLITE_BUSY) {
            FailStore(e);
        }
        FailSet(Name, &e);
    }
}

std::string TRegistry::ReadString(std::string_view Name) {
    if (!CurrentKey_ || !Store_ || !ValidName(Name)) {
        return {};
    }
    std::optional<TRegValue> value;
    try {
        value = Store_->Value(*CurrentKey_, Name);
    } catch (const SqlError& e) {
        FailGet(Name, &e);
    }
    if (!value) {
        return {};
    }
    if (value->Type != REG_SZ && value->Type != REG_EXPAND_SZ) {
        FailType(Name);
    }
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
    if (CurrentKey_ && Store_ && ValidName(Name)) {
        try {
            value = Store_->Value(*CurrentKey_, Name);
        } catch (const SqlError& e) {
            FailGet(Name, &e);
        }
    }
    // The size is looked at before the type: data that does not fit a 32-bit number cannot
    // even be fetched. A shorter REG_DWORD would leave part of the number undefined.
    if (!value || value->Data.size() > 4) {
        FailGet(Name);
    }
    if (value->Type != REG_DWORD) {
        FailType(Name);
    }
    if (value->Data.size() != 4) {
        FailGet(Name);
    }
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

TRegistryTransaction::TRegistryTransaction(TRegistry& Registry, Kind K) {
    if (!Registry.CurrentKey_ || !Registry.Store_) {
        return;
    }
    try {
        Transaction_ = std::make_unique<Transaction>(Registry.Store_->Db(),
                                                     K == Kind::Write ? Transaction::Kind::Write
                                                                      : Transaction::Kind::Read);
    } catch (const SqlError& e) {
        FailStore(e);
    }
}

TRegistryTransaction::~TRegistryTransaction() = default;

void TRegistryTransaction::Commit() {
    if (!Transaction_) {
        return;
    }
    try {
        Transaction_->Commit();
    } catch (const SqlError& e) {
        FailStore(e);
    }
}

} // namespace platform
