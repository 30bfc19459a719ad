// libFuzzer target for the key store's checks: any bytes as the store's file. A file that the
// checks refuse is never written to, and every write to it fails with the store's exception; a
// file they take reads without anything but that exception, and a value written to it reads
// back, in this accessor and in the next. tools/fuzz.sh runs it; every test run replays
// corpus-store/.

#include "Exceptions.h"
#include "FuzzSupport.h"
#include "Registry.h"

#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

namespace {

namespace fs = std::filesystem;

// The folder as the program's configuration folder, for the whole run.
const fs::path& StoreFile() {
    static const fuzz::TFuzzFolder folder;
    static const fs::path file = [] {
        ::setenv("HOME", folder.Path().c_str(), 1);
        ::setenv("XDG_CONFIG_HOME", (folder.Path() / "config").c_str(), 1);
        return platform::RegistryStorePath();
    }();
    return file;
}

// Everything a reader does with a key, as far as the store lets it.
void ReadAll(platform::TRegistry& Registry) {
    try {
        static_cast<void>(Registry.KeyExists("Software\\Fuzz"));
        if (!Registry.OpenKey("Software\\Fuzz", false)) {
            return;
        }
        for (const std::string& name : Registry.GetValueNames()) {
            static_cast<void>(Registry.ValueExists(name));
            static_cast<void>(Registry.ReadValue(name));
            try {
                static_cast<void>(Registry.ReadString(name));
            } catch (const platform::ERegistryException&) {
            }
            try {
                static_cast<void>(Registry.ReadInteger(name));
            } catch (const platform::ERegistryException&) {
            }
        }
    } catch (const platform::ERegistryException&) {
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* Data, std::size_t Size) {
    const fs::path& file = StoreFile();
    fs::remove_all(file.parent_path());
    fs::create_directories(file.parent_path());
    fs::permissions(file.parent_path(), fs::perms::owner_all);
    const std::string bytes(reinterpret_cast<const char*>(Data), Size);
    std::ofstream(file, std::ios::binary).write(bytes.data(), static_cast<std::streamsize>(Size));

    constexpr std::int32_t Written = 0x5C71B0;
    {
        platform::TRegistry reg(std::chrono::milliseconds(1));
        ReadAll(reg);
        bool opened = false;
        try {
            opened = reg.OpenKey("Software\\Fuzz", true);
        } catch (const platform::ERegistryException&) {
        }
        if (!reg.StoreError().empty()) {
            fuzz::Check(!opened);
            bool failed = false;
            try {
                reg.WriteInteger("Value", Written);
            } catch (const platform::ERegistryException&) {
                failed = true;
            }
            fuzz::Check(failed);
            fuzz::Check(fuzz::Contents(file) == bytes);
            return 0;
        }
        if (!opened) {
            return 0;
        }
        try {
            reg.WriteInteger("Value", Written);
        } catch (const platform::ERegistryException&) {
            return 0; // damage found only by the write, and said
        }
        fuzz::Check(reg.ReadInteger("Value") == Written);
    }
    platform::TRegistry next(std::chrono::milliseconds(1));
    try {
        fuzz::Check(next.OpenKey("Software\\Fuzz", false) && next.ReadInteger("Value") == Written);
    } catch (const platform::ERegistryException&) {
        std::abort();
    }
    ReadAll(next);
    return 0;
}
