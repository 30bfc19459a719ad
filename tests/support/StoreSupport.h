#pragma once
// Helpers of the store's suites and of those above it, without Qt: a clean configuration folder
// for every test, raw bytes of files, and the stored values as they are.

#include "Registry.h"
#include "TestSupport.h"

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <functional>
#include <gtest/gtest.h>
#include <optional>
#include <random>
#include <sqlite3.h>
#include <string>
#include <string_view>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace scxtest {

// The program's key as its components' options name it; the store names keys without the
// leading backslash.
inline constexpr char ProgramKey[] = "\\Software\\Quorvane\\Scrivolux";

// The store's name of the program key's subkey Sub.
[[nodiscard]] inline std::string ProgramSubKey(std::string_view Sub) {
    return std::string(ProgramKey + 1) + "\\" + std::string(Sub);
}

inline const std::string DirKey = ProgramSubKey("DefaultDir");
inline const std::string WindowKey = ProgramSubKey("Main Window");

// Every file below a folder with its bytes, to show that nothing was touched.
[[nodiscard]] inline std::vector<std::pair<std::string, std::string>>
Snapshot(const std::filesystem::path& Folder) {
    std::vector<std::pair<std::string, std::string>> files;
    std::error_code ec;
    if (std::filesystem::is_regular_file(Folder, ec)) {
        files.emplace_back(Folder.string(), ReadBytes(Folder));
    }
    for (auto it = std::filesystem::recursive_directory_iterator(Folder, ec);
         !ec && it != std::filesystem::recursive_directory_iterator(); it.increment(ec)) {
        files.emplace_back(it->path().string(),
                           it->is_regular_file() ? ReadBytes(it->path()) : std::string("<dir>"));
    }
    std::sort(files.begin(), files.end());
    return files;
}

// A value as stored, or nothing; opens the key without creating it.
[[nodiscard]] inline std::optional<platform::TRegValue> Stored(std::string_view Key,
                                                               std::string_view Name) {
    platform::TRegistry reg;
    if (!reg.OpenKey(Key, false)) {
        return std::nullopt;
    }
    return reg.ReadValue(Name);
}

[[nodiscard]] inline std::vector<std::string> StoredNames(std::string_view Key) {
    platform::TRegistry reg;
    if (!reg.OpenKey(Key, false)) {
        return {};
    }
    return reg.GetValueNames();
}

// An integer as stored, by default in the placement's key; a failure, and -1, where no
// REG_DWORD of four bytes is stored under Name.
[[nodiscard]] inline std::int32_t StoredInteger(std::string_view Name,
                                                std::string_view Key = WindowKey) {
    const auto v = Stored(Key, Name);
    std::int32_t value = -1;
    if (v && v->Type == platform::REG_DWORD && v->Data.size() == 4) {
        std::memcpy(&value, v->Data.data(), 4);
    } else {
        ADD_FAILURE() << "no REG_DWORD " << Name;
    }
    return value;
}

inline void Store(std::string_view Key, std::string_view Name, std::uint32_t Type,
                  std::vector<std::uint8_t> Data) {
    platform::TRegistry reg;
    ASSERT_TRUE(reg.OpenKey(Key, true));
    reg.WriteValue(Name, Type, Data);
}

inline void StoreInteger(std::string_view Key, std::string_view Name, std::int32_t Value) {
    platform::TRegistry reg;
    ASSERT_TRUE(reg.OpenKey(Key, true));
    reg.WriteInteger(Name, Value);
}

[[nodiscard]] inline std::string RegistryStorePathString() {
    return platform::RegistryStorePath().string();
}

// Makes the configuration folder unusable: a regular file stands where it should be.
inline void BlockConfigFolder() {
    std::filesystem::remove_all(platform::ConfigFolder());
    WriteBytes(platform::ConfigFolder(), "not a folder");
}

// Runs SQL on the store's file through a connection of its own, as another program would.
inline void ExecOnStore(const char* Sql) {
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(RegistryStorePathString().c_str(), &db), SQLITE_OK);
    EXPECT_EQ(sqlite3_exec(db, Sql, nullptr, nullptr, nullptr), SQLITE_OK) << Sql;
    sqlite3_close(db);
}

// A raw connection of its own, as another program (or another copy of this one) would have.
struct RawDb {
    sqlite3* Db = nullptr;
    explicit RawDb(const std::filesystem::path& File) {
        EXPECT_EQ(
            sqlite3_open_v2(File.c_str(), &Db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr),
            SQLITE_OK);
    }
    ~RawDb() { sqlite3_close_v2(Db); }
    void Exec(const char* Sql) { ASSERT_EQ(sqlite3_exec(Db, Sql, nullptr, nullptr, nullptr), 0); }
};

// Another program's connection that holds the store locked while it lives.
class StoreLock {
public:
    StoreLock() {
        EXPECT_EQ(sqlite3_open(platform::RegistryStorePath().c_str(), &Db_), SQLITE_OK);
        EXPECT_EQ(sqlite3_exec(Db_, "BEGIN EXCLUSIVE", nullptr, nullptr, nullptr), SQLITE_OK);
    }
    ~StoreLock() { Release(); }
    StoreLock(const StoreLock&) = delete;
    StoreLock& operator=(const StoreLock&) = delete;
    void Release() {
        if (Db_) {
            EXPECT_EQ(sqlite3_exec(Db_, "COMMIT", nullptr, nullptr, nullptr), SQLITE_OK);
            sqlite3_close(Db_);
            Db_ = nullptr;
        }
    }

private:
    sqlite3* Db_ = nullptr;
};

// A store file that exists but cannot be used, and the reason its message must give.
struct BadStore {
    const char* Label;
    std::function<void()> Make;
    const char* Why;
};

// A valid store holding a folder and a placement, whose bytes the cases then spoil.
inline std::string MakeValidStore() {
    Store(DirKey, "DirEdit", platform::REG_SZ, {'/', 's', 'r', 'v', '/'});
    StoreInteger(WindowKey, "State", 1);
    return ReadBytes(platform::RegistryStorePath());
}

inline std::vector<BadStore> BadStores() {
    const auto store = platform::RegistryStorePath();
    const auto folder = [store] { std::filesystem::create_directories(store.parent_path()); };
    std::vector<BadStore> cases = {
        {"random bytes",
         [=] {
             folder();
             std::mt19937 gen(7);
             std::string bytes(8192, '\0');
             for (char& c : bytes) {
                 c = static_cast<char>(gen());
             }
             WriteBytes(store, bytes);
         },
         "is not a settings store of this program"},
        {"truncated",
         [=] {
             const std::string whole = MakeValidStore();
             WriteBytes(store, whole.substr(0, whole.size() - 1500));
         },
         "truncated or damaged"},
        {"cut at a page boundary",
         [=] {
             const std::string whole = MakeValidStore();
             WriteBytes(store, whole.substr(0, 4096));
         },
         "damaged"},
        {"a database of someone else",
         [=] {
             folder();
             ExecOnStore("CREATE TABLE reg_key(x); INSERT INTO reg_key VALUES(1)");
         },
         "is not a settings store of this program"},
        {"an extra table",
         [=] {
             MakeValidStore();
             ExecOnStore("CREATE TABLE extra(x)");
         },
         "tables, views or triggers that are not the program's"},
        {"an extra view",
         [=] {
             MakeValidStore();
             ExecOnStore("CREATE VIEW v AS SELECT * FROM reg_value");
         },
         "tables, views or triggers that are not the program's"},
        {"an extra trigger",
         [=] {
             MakeValidStore();
             ExecOnStore("CREATE TRIGGER t AFTER INSERT ON reg_value BEGIN DELETE FROM reg_key; "
                         "END");
         },
         "tables, views or triggers that are not the program's"},
        {"a FIFO",
         [=] {
             folder();
             ASSERT_EQ(::mkfifo(store.c_str(), 0600), 0);
         },
         "is not a regular file"},
        {"a folder", [=] { std::filesystem::create_directories(store); }, "is not a regular file"},
        {"a link to a text file",
         [=] {
             folder();
             WriteBytes(store.parent_path() / "notes.txt", "not a store\n");
             std::filesystem::create_symlink("notes.txt", store);
         },
         "is not a settings store of this program"},
        {"a link that leads nowhere",
         [=] {
             folder();
             std::filesystem::create_symlink("gone.db", store);
         },
         "is a link that leads nowhere"},
    };
    // One letter of a key's name changed in the key index only: the quick check passes it, the
    // key's look-up misses it, and a save would add a second tree of keys.
    cases.push_back({"a key index that disagrees with its table",
                     [=] {
                         MakeValidStore();
                         sqlite3* db = nullptr;
                         ASSERT_EQ(sqlite3_open(store.c_str(), &db), SQLITE_OK);
                         sqlite3_stmt* s = nullptr;
                         ASSERT_EQ(sqlite3_prepare_v2(db,
                                                      "SELECT rootpage, (SELECT page_size FROM "
                                                      "pragma_page_size) FROM sqlite_schema "
                                                      "WHERE name = 'sqlite_autoindex_reg_key_1'",
                                                      -1, &s, nullptr),
                                   SQLITE_OK);
                         ASSERT_EQ(sqlite3_step(s), SQLITE_ROW);
                         const auto pageSize = static_cast<std::size_t>(sqlite3_column_int(s, 1));
                         const std::size_t page =
                             static_cast<std::size_t>(sqlite3_column_int(s, 0) - 1) * pageSize;
                         sqlite3_finalize(s);
                         sqlite3_close(db);
                         std::string bytes = ReadBytes(store);
                         const std::size_t at = bytes.find("Quorvane", page);
                         ASSERT_LT(at, page + pageSize);
                         bytes[at + 7] = 'f';
                         WriteBytes(store, bytes);
                     },
                     "it is damaged"});
    // Files of another user, which only root can make here: whoever planted them would choose
    // where the user's pictures go, or what the user's store overwrites.
    if (::geteuid() == 0) {
        constexpr uid_t Other = 4242;
        const auto give = [](const std::filesystem::path& Path) {
            ASSERT_EQ(::lchown(Path.c_str(), Other, Other), 0) << Path;
        };
        cases.push_back({"a store of another user",
                         [=] {
                             MakeValidStore();
                             give(store);
                         },
                         "it belongs to another user"});
        cases.push_back({"another user's link to the user's own file",
                         [=] {
                             folder();
                             WriteBytes(store.parent_path() / "notes.txt", "the user's notes\n");
                             std::filesystem::create_symlink("notes.txt", store);
                             give(store);
                         },
                         "it is a link that another user made"});
        cases.push_back({"a folder of another user",
                         [=] {
                             MakeValidStore();
                             give(store.parent_path());
                         },
                         "/scrivolux belongs to another user"});
    }
    return cases;
}

// Each test starts without a store and without INI files.
class ConfigTest : public ::testing::Test {
protected:
    void SetUp() override { std::filesystem::remove_all(platform::ConfigFolder()); }
    void TearDown() override { std::filesystem::remove_all(platform::ConfigFolder()); }
};

} // namespace scxtest
