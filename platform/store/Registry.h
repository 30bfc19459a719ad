#pragma once
// The registry accessor over the per-user key store.
//
// One SQLite file, $XDG_CONFIG_HOME/scrivolux/registry.db, stands for HKEY_CURRENT_USER. Keys
// form a tree; key and value names compare without regard to ASCII case and keep the spelling
// they were created with; every value keeps its type code and its data bytes exactly.
//
// A store that another copy holds locked is waited for, up to the busy timeout (TBusyWait). A
// store that cannot be opened, stays locked for longer, is not a whole store of ours, or is not
// the user's own (ForeignSettingsFile) is treated as a key that cannot be opened: the accessor
// is left without a current key, so value tests answer false and writes fail. Such a file is
// never written to. Each commit is on disk, journal removal included, before it returns.

#include "BusyWait.h"
#include "ConfigFolder.h"

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

enum HKEY : std::uint32_t { HKEY_CURRENT_USER = 0x80000001u };

// Value type codes, as Windows numbers them.
inline constexpr std::uint32_t REG_SZ = 1;
inline constexpr std::uint32_t REG_EXPAND_SZ = 2;
inline constexpr std::uint32_t REG_DWORD = 4;

struct TRegValue {
    std::uint32_t Type = 0;
    std::vector<std::uint8_t> Data;
};

// The store file of this user, in ConfigFolder().
[[nodiscard]] std::filesystem::path RegistryStorePath();

class Transaction;

class TRegistry {
public:
    // Long enough for another running copy to finish a save; tests may pass less.
    static constexpr std::chrono::milliseconds DefaultBusyTimeout{5000};

    // ReadOnly: nothing is created or written, not even the store (command-line mode stores
    // nothing); writes fail as without a current key.
    enum class Access { ReadWrite, ReadOnly };

    explicit TRegistry(std::chrono::milliseconds BusyTimeout = DefaultBusyTimeout,
                       Access Mode = Access::ReadWrite);
    ~TRegistry();
    TRegistry(const TRegistry&) = delete;
    TRegistry& operator=(const TRegistry&) = delete;

    [[nodiscard]] HKEY RootKey() const { return RootKey_; }
    void SetRootKey(HKEY Value);

    // Opens the key below the root; backslashes separate the names, and empty names (a leading
    // backslash, doubled backslashes) are skipped. With CanCreate, missing keys are created.
    // On failure the accessor has no current key.
    [[nodiscard]] bool OpenKey(std::string_view Key, bool CanCreate);
    void CloseKey();
    [[nodiscard]] bool HasCurrentKey() const;

    // Looks without creating anything. A store that fails in the middle of a read is damaged,
    // not empty: these raise ERegistryException naming the store, as ReadValue does.
    [[nodiscard]] bool KeyExists(std::string_view Key);

    [[nodiscard]] bool ValueExists(std::string_view Name);
    [[nodiscard]] std::vector<std::string> GetValueNames();

    // REG_SZ or REG_EXPAND_SZ (not expanded), up to the first zero byte; empty when missing.
    [[nodiscard]] std::string ReadString(std::string_view Name);
    // REG_SZ holding exactly the text's bytes, without a terminating zero.
    void WriteString(std::string_view Name, std::string_view Value);
    // REG_DWORD only, as a signed 32-bit number.
    [[nodiscard]] std::int32_t ReadInteger(std::string_view Name);
    void WriteInteger(std::string_view Name, std::int32_t Value);

    // Why the last attempt to open the store failed, naming the store's file, when a file (or
    // anything else) stands at its name; empty when the store opened or does not exist.
    [[nodiscard]] const std::string& StoreError() const { return StoreError_; }
    // StoreError() raised as ERegistryException, with what the system or SQLite said of it
    // nested (ThrowWithReason).
    [[noreturn]] void ThrowStoreError() const;

    // The stored type and bytes as they are; nothing when missing or without a current key.
    [[nodiscard]] std::optional<TRegValue> ReadValue(std::string_view Name);
    void WriteValue(std::string_view Name, std::uint32_t Type, std::span<const std::uint8_t> Data);

private:
    class Store;
    friend class TRegistryTransaction;

    // The store of the root, opened (and with Create made) on first use; null when unusable.
    [[nodiscard]] Store* OpenStore(bool Create);

    // Declared before the store, whose busy handler it is, so that it outlives it.
    TBusyWait BusyWait_;
    HKEY RootKey_ = HKEY_CURRENT_USER;
    bool ReadOnly_;
    std::unique_ptr<Store> Store_;
    std::optional<std::int64_t> CurrentKey_;
    std::string StoreError_;
    std::string StoreReason_;
};

// Groups what an opened accessor does while this lives: its writes become one change, which
// another copy, or a crash, sees whole or not at all, and its reads see one state of the store,
// whatever another copy writes meanwhile. Writes stay only once Commit is called. Without an
// opened store it does nothing, and the accessor's writes fail as they would without it.
class TRegistryTransaction {
public:
    enum class Kind { Read, Write };

    // A write transaction that cannot begin (the store stays locked) raises ERegistryException
    // naming the store.
    TRegistryTransaction(TRegistry& Registry, Kind K);
    ~TRegistryTransaction();
    TRegistryTransaction(const TRegistryTransaction&) = delete;
    TRegistryTransaction& operator=(const TRegistryTransaction&) = delete;

    // Raises ERegistryException naming the store when the writes cannot be kept.
    void Commit();

private:
    std::unique_ptr<Transaction> Transaction_;
};

} // namespace platform
