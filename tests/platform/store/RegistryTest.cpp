// The key store: value types and bytes, names without regard to case, and store files that
// must be left alone.

#include "Registry.h"

#include "Exceptions.h"
#include "IniFile.h"
#include "Mounts.h"
#include "StoreSupport.h"

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <future>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <optional>
#include <random>
#include <sqlite3.h>
#include <sys/resource.h>
#include <thread>
#include <utility>

using namespace platform;
using namespace scxtest;

namespace {

using Bytes = std::vector<std::uint8_t>;

Bytes B(std::string_view S) {
    return Bytes(S.begin(), S.end());
}

class RegistryTest : public ConfigTest {};

TEST_F(RegistryTest, StringsAndIntegersKeepTheirTypeAndExactBytes) {
    {
        TRegistry reg;
        reg.SetRootKey(HKEY_CURRENT_USER);
        ASSERT_TRUE(reg.OpenKey("\\Software\\Test", true));
        reg.WriteString("Text", "c:\\dir\\");
        reg.WriteString("Empty", "");
        reg.WriteString("Wide", "Bilder/\xC3\x9C"
                                "bersicht/");
        reg.WriteInteger("Negative", -40);
        reg.WriteInteger("Max", 2147483647);
    }
    // The row as another program would see it: the text's bytes, no terminating zero.
    RawDb raw(RegistryStorePath());
    sqlite3_stmt* s = nullptr;
    ASSERT_EQ(sqlite3_prepare_v2(raw.Db, "SELECT type, hex(data) FROM reg_value ORDER BY name", -1,
                                 &s, nullptr),
              SQLITE_OK);
    std::vector<std::pair<int, std::string>> rows;
    while (sqlite3_step(s) == SQLITE_ROW) {
        rows.emplace_back(sqlite3_column_int(s, 0),
                          reinterpret_cast<const char*>(sqlite3_column_text(s, 1)));
    }
    sqlite3_finalize(s);
    const std::vector<std::pair<int, std::string>> expected = {
        {1, ""},
        {4, "FFFFFF7F"},
        {4, "D8FFFFFF"},
        {1, "633A5C6469725C"},
        {1, "42696C6465722FC39C62657273696368742F"}};
    EXPECT_EQ(rows, expected);

    TRegistry reg;
    ASSERT_TRUE(reg.OpenKey("Software\\Test", false));
    EXPECT_EQ(reg.ReadString("Text"), "c:\\dir\\");
    EXPECT_EQ(reg.ReadString("Empty"), "");
    EXPECT_EQ(reg.ReadString("Wide"), "Bilder/\xC3\x9C"
                                      "bersicht/");
    EXPECT_EQ(reg.ReadInteger("Negative"), -40);
    EXPECT_EQ(reg.ReadInteger("Max"), 2147483647);
}

struct ReadCase {
    const char* Label;
    std::uint32_t Type;
    Bytes Data;
    std::function<void(TRegistry&)> Read;
    const char* Error; // nullptr: no error
};

TEST_F(RegistryTest, ReadsFollowTheTypeRules) {
    const auto readsString = [](std::string Expected) {
        return [Expected](TRegistry& R) { EXPECT_EQ(R.ReadString("V"), Expected); };
    };
    const auto readsInteger = [](std::int32_t Expected) {
        return [Expected](TRegistry& R) { EXPECT_EQ(R.ReadInteger("V"), Expected); };
    };
    const auto readString = [](TRegistry& R) { static_cast<void>(R.ReadString("V")); };
    const auto readInteger = [](TRegistry& R) { static_cast<void>(R.ReadInteger("V")); };
    const std::vector<ReadCase> cases = {
        {"string up to its first zero byte", REG_SZ, B(std::string_view("ab\0cd", 5)),
         readsString("ab"), nullptr},
        {"expandable string, not expanded", REG_EXPAND_SZ, B("%HOME%\\x"), readsString("%HOME%\\x"),
         nullptr},
        {"string of size zero", REG_SZ, {}, readsString(""), nullptr},
        {"string read of an integer",
         REG_DWORD,
         {1, 0, 0, 0},
         readString,
         "Invalid data type for 'V'"},
        {"integer, little-endian", REG_DWORD, {0xFE, 0xFF, 0xFF, 0xFF}, readsInteger(-2), nullptr},
        {"integer read of a short string", REG_SZ, B("12"), readInteger,
         "Invalid data type for 'V'"},
        {"integer longer than 4 bytes", REG_DWORD, Bytes(8, 0), readInteger,
         "Failed to get data for 'V'"},
        {"string longer than 4 bytes read as integer", REG_SZ, B("12345"), readInteger,
         "Failed to get data for 'V'"},
        {"integer shorter than 4 bytes",
         REG_DWORD,
         {1, 0},
         readInteger,
         "Failed to get data for 'V'"},
    };
    for (const ReadCase& c : cases) {
        SCOPED_TRACE(c.Label);
        Store("K", "V", c.Type, c.Data);
        TRegistry reg;
        ASSERT_TRUE(reg.OpenKey("K", false));
        if (!c.Error) {
            c.Read(reg);
            continue;
        }
        EXPECT_THAT([&] { c.Read(reg); },
                    testing::ThrowsMessage<ERegistryException>(testing::StrEq(c.Error)));
    }
}

TEST_F(RegistryTest, MissingValuesAndNoCurrentKey) {
    TRegistry reg;
    ASSERT_TRUE(reg.OpenKey("K", true));
    EXPECT_FALSE(reg.ValueExists("Nothing"));
    EXPECT_EQ(reg.ReadString("Nothing"), "");
    EXPECT_THROW(
        {
            try {
                static_cast<void>(reg.ReadInteger("Nothing"));
            } catch (const ERegistryException& e) {
                EXPECT_STREQ(e.what(), "Failed to get data for 'Nothing'");
                throw;
            }
        },
        ERegistryException);

    reg.CloseKey();
    EXPECT_FALSE(reg.HasCurrentKey());
    EXPECT_FALSE(reg.ValueExists("V"));
    EXPECT_THAT([&] { reg.WriteString("DirEdit", "x"); },
                testing::ThrowsMessage<ERegistryException>(
                    testing::StrEq("Failed to set data for 'DirEdit'")));
    // Opening without creation finds nothing that was never made.
    EXPECT_FALSE(reg.OpenKey("K\\Missing", false));
    EXPECT_FALSE(reg.HasCurrentKey());
}

TEST_F(RegistryTest, NamesCompareWithoutCaseAndKeepTheirFirstSpelling) {
    {
        TRegistry reg;
        ASSERT_TRUE(reg.OpenKey("\\" + WindowKey, true));
        reg.WriteInteger("State", 1);
    }
    TRegistry reg;
    // Case, a leading backslash and doubled backslashes make no other key.
    ASSERT_TRUE(reg.OpenKey("SOFTWARE\\quorvane\\\\scrivolux\\MAIN WINDOW", true));
    EXPECT_TRUE(reg.ValueExists("state"));
    reg.WriteInteger("STATE", 2);
    EXPECT_EQ(reg.ReadInteger("State"), 2);
    EXPECT_EQ(reg.GetValueNames(), std::vector<std::string>{"State"});
    EXPECT_TRUE(reg.KeyExists(WindowKey));
    EXPECT_FALSE(reg.KeyExists(ProgramSubKey("Main")));

    RawDb raw(RegistryStorePath());
    sqlite3_stmt* s = nullptr;
    ASSERT_EQ(
        sqlite3_prepare_v2(raw.Db, "SELECT group_concat(name, '|') FROM reg_key", -1, &s, nullptr),
        SQLITE_OK);
    ASSERT_EQ(sqlite3_step(s), SQLITE_ROW);
    EXPECT_STREQ(reinterpret_cast<const char*>(sqlite3_column_text(s, 0)),
                 "Software|Quorvane|Scrivolux|Main Window");
    sqlite3_finalize(s);
}

TEST_F(RegistryTest, NamesAreDataNotSql) {
    const std::string name = "x'); DROP TABLE reg_value; --";
    TRegistry reg;
    ASSERT_TRUE(reg.OpenKey("K\\" + name, true));
    reg.WriteString(name, "v");
    TRegistry again;
    ASSERT_TRUE(again.OpenKey("k\\" + name, false));
    EXPECT_EQ(again.ReadString(name), "v");
}

// A valid store with one value, to damage.
std::string MakeStore() {
    StoreInteger("K", "State", 1);
    return ReadBytes(RegistryStorePath());
}

TEST_F(RegistryTest, BadStoreFilesAreKeysThatCannotBeOpenedAndStayUntouched) {
    std::vector<BadStore> cases = BadStores();
    // Nothing stands at the store's name here: no store, as on a first run, so no fault either.
    cases.push_back({"a file where the folder should be", [] { BlockConfigFolder(); }, nullptr});
    for (const BadStore& c : cases) {
        SCOPED_TRACE(c.Label);
        std::filesystem::remove_all(ConfigFolder());
        c.Make();
        const auto before = Snapshot(ConfigFolder());
        {
            TRegistry reg;
            reg.SetRootKey(HKEY_CURRENT_USER);
            EXPECT_FALSE(reg.OpenKey("K", true));
            EXPECT_FALSE(reg.HasCurrentKey());
            EXPECT_FALSE(reg.ValueExists("State"));
            EXPECT_THAT([&] { reg.WriteInteger("State", 2); },
                        testing::ThrowsMessage<ERegistryException>(
                            testing::StrEq("Failed to set data for 'State'")));
            EXPECT_FALSE(reg.KeyExists("K"));
            if (c.Why) {
                const std::string prefix =
                    "Cannot use the settings store " + RegistryStorePath().string() + ": ";
                EXPECT_TRUE(reg.StoreError().starts_with(prefix)) << reg.StoreError();
                EXPECT_NE(reg.StoreError().find(c.Why), std::string::npos) << reg.StoreError();
            } else {
                EXPECT_EQ(reg.StoreError(), "");
            }
        }
        EXPECT_EQ(Snapshot(ConfigFolder()), before);
    }
}

TEST_F(RegistryTest, AMissingStoreIsNoFault) {
    TRegistry reg;
    EXPECT_FALSE(reg.KeyExists("K"));
    EXPECT_EQ(reg.StoreError(), "");
    ASSERT_TRUE(reg.OpenKey("K", true));
    EXPECT_EQ(reg.StoreError(), "");
}

TEST_F(RegistryTest, ATransactionKeepsItsWritesWholeOrNotAtAll) {
    {
        TRegistry reg;
        ASSERT_TRUE(reg.OpenKey("K", true));
        TRegistryTransaction update(reg, TRegistryTransaction::Kind::Write);
        reg.WriteInteger("A", 1);
        reg.WriteInteger("B", 2);
        // Not committed: undone with the transaction.
    }
    EXPECT_TRUE(StoredNames("K").empty());
    {
        TRegistry reg;
        ASSERT_TRUE(reg.OpenKey("K", true));
        TRegistryTransaction update(reg, TRegistryTransaction::Kind::Write);
        reg.WriteInteger("A", 1);
        reg.WriteInteger("B", 2);
        update.Commit();
    }
    EXPECT_EQ(StoredNames("K"), (std::vector<std::string>{"A", "B"}));

    // A read transaction sees one state: another copy's commit meanwhile does not show.
    TRegistry reader;
    ASSERT_TRUE(reader.OpenKey("K", false));
    {
        TRegistryTransaction snapshot(reader, TRegistryTransaction::Kind::Read);
        EXPECT_EQ(reader.ReadInteger("A"), 1);
        std::promise<void> waiting;
        std::future<void> waited = waiting.get_future();
        std::thread writer([&waiting] {
            // Waits for the reader's lock until its transaction ends, then writes.
            bool told = false;
            const TWaitObserver observer([&](std::chrono::steady_clock::duration) {
                if (!std::exchange(told, true)) {
                    waiting.set_value();
                }
            });
            TRegistry other;
            ASSERT_TRUE(other.OpenKey("K", false));
            other.WriteInteger("B", 20);
        });
        // The writer has met the reader's lock.
        EXPECT_EQ(waited.wait_for(std::chrono::seconds(10)), std::future_status::ready);
        EXPECT_EQ(reader.ReadInteger("B"), 2);
        snapshot.Commit();
        writer.join();
    }
    EXPECT_EQ(reader.ReadInteger("B"), 20);
}

TEST_F(RegistryTest, AnEmptyFileBecomesAStore) {
    std::filesystem::create_directories(ConfigFolder());
    WriteBytes(RegistryStorePath(), "");
    TRegistry reg;
    ASSERT_TRUE(reg.OpenKey("K", true));
    reg.WriteInteger("State", 1);
    EXPECT_EQ(reg.ReadInteger("State"), 1);
}

TEST_F(RegistryTest, TheFolderIsCreatedForTheUserOnly) {
    TRegistry reg;
    ASSERT_TRUE(reg.OpenKey("K", true));
    const auto perms = std::filesystem::status(ConfigFolder()).permissions();
    EXPECT_EQ(perms & std::filesystem::perms::all, std::filesystem::perms::owner_all);
}

TEST_F(RegistryTest, ALockIsWaitedForUpToTheTimeout) {
    MakeStore();
    {
        // Held longer than the accessor waits: the key cannot be opened, and nothing changes.
        RawDb other(RegistryStorePath());
        other.Exec("BEGIN EXCLUSIVE");
        TRegistry reg(std::chrono::milliseconds(100));
        EXPECT_FALSE(reg.OpenKey("K", true));
        EXPECT_EQ(reg.StoreError(),
                  "Cannot use the settings store " + RegistryStorePath().string() +
                      ": another program kept it locked for longer than the wait");
        EXPECT_THROW(reg.WriteInteger("State", 2), ERegistryException);
        other.Exec("COMMIT");
    }
    {
        // Under one budget, two accessors together wait no longer than it allows, however long
        // each would wait on its own: the first spends it, and the second does not wait at all.
        RawDb other(RegistryStorePath());
        other.Exec("BEGIN EXCLUSIVE");
        int pauses[2] = {0, 0};
        {
            TWaitBudget budget(std::chrono::milliseconds(300));
            for (int& paused : pauses) {
                const TWaitObserver observer(
                    [&](std::chrono::steady_clock::duration) { ++paused; });
                TRegistry reg;
                EXPECT_FALSE(reg.OpenKey("K", true));
            }
        }
        EXPECT_GT(pauses[0], 0);
        EXPECT_EQ(pauses[1], 0);
        other.Exec("COMMIT");
    }
    {
        // Released within the timeout, after the accessor has waited a few times: the write
        // waits and goes through.
        RawDb other(RegistryStorePath());
        other.Exec("BEGIN EXCLUSIVE");
        int pauses = 0;
        const TWaitObserver observer([&](std::chrono::steady_clock::duration) {
            if (++pauses == 3) {
                other.Exec("COMMIT");
            }
        });
        TRegistry reg;
        ASSERT_TRUE(reg.OpenKey("K", true));
        EXPECT_GE(pauses, 3);
        reg.WriteInteger("State", 2);
        EXPECT_EQ(reg.ReadInteger("State"), 2);
    }
}

} // namespace

namespace {

// A setting stored at Close is there after a crash soon after: in rollback-journal mode a journal
// whose removal never reached the disk would roll the change back at the next start.
TEST(RegistryOnXfs, AStoredValueSurvivesACrashRightAfterTheAccessorCloses) {
    scxtest::TMountedImage xfs(scxtest::TMountedImage::Kind::Xfs);
    if (!xfs.Unavailable().empty()) {
        GTEST_SKIP() << xfs.Unavailable();
    }
    const std::string config = std::getenv("XDG_CONFIG_HOME");
    ASSERT_EQ(::setenv("XDG_CONFIG_HOME", xfs.Dir().c_str(), 1), 0);
    const auto write = [](std::int32_t Value) {
        TRegistry reg;
        ASSERT_TRUE(reg.OpenKey("K", true));
        reg.WriteInteger("State", Value);
    };
    write(1);
    write(2);
    EXPECT_EQ(scxtest::RunQuietly({"xfs_io", "-x", "-c", "shutdown", xfs.Dir().string()}), 0);
    EXPECT_TRUE(xfs.Remount());
    {
        TRegistry reg;
        EXPECT_TRUE(reg.OpenKey("K", false));
        EXPECT_EQ(reg.ReadInteger("State"), 2);
    }
    ::setenv("XDG_CONFIG_HOME", config.c_str(), 1);
}

} // namespace

namespace {

// A store that fails in the middle of a restore is not a store without the value: the value
// would be taken for missing and its default stored over it at Close.
TEST_F(RegistryTest, AReadThatFailsInTheMiddleIsAFaultOfTheStore) {
    StoreInteger("K", "State", 1);
    TRegistry reg(std::chrono::milliseconds(100));
    ASSERT_TRUE(reg.OpenKey("K", false));
    const StoreLock lock;
    const auto locked = testing::ThrowsMessage<ERegistryException>(
        testing::StrEq("Cannot use the settings store " + RegistryStorePath().string() +
                       ": another program kept it locked for longer than the wait"));
    EXPECT_THAT([&] { static_cast<void>(reg.ReadValue("State")); }, locked);
    EXPECT_THAT([&] { static_cast<void>(reg.ValueExists("State")); }, locked);
    EXPECT_THAT([&] { static_cast<void>(reg.GetValueNames()); }, locked);
    EXPECT_THAT([&] { static_cast<void>(reg.KeyExists("K")); }, locked);
}

} // namespace

namespace {

// A mistyped HOME is never made a home folder, by the store or by an INI file: nothing is
// created, and the store says why.
TEST_F(RegistryTest, AHomeThatDoesNotExistIsNeverCreated) {
    const std::string home = std::getenv("HOME");
    const std::string config = std::getenv("XDG_CONFIG_HOME");
    const std::filesystem::path typo = std::filesystem::path(home) / "typo";
    ::setenv("HOME", typo.c_str(), 1);
    ::unsetenv("XDG_CONFIG_HOME");
    {
        TRegistry reg;
        EXPECT_FALSE(reg.OpenKey("K", true));
        EXPECT_EQ(reg.StoreError(), "Cannot use the settings store " +
                                        (typo / ".config/scrivolux/registry.db").string() +
                                        ": the home folder " + typo.string() + " does not exist");
    }
    EXPECT_THROW(TIniFile("My.ini").WriteString("MyKey", "State", "1"), Exception);
    EXPECT_FALSE(std::filesystem::exists(typo));
    ::setenv("HOME", home.c_str(), 1);
    ::setenv("XDG_CONFIG_HOME", config.c_str(), 1);
}

} // namespace
