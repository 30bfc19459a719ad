#pragma once
// Helpers of the settings suites: a clean configuration folder for every test, raw bytes of
// files, and the stored values as they are.

#include "Options.h"
#include "Registry.h"
#include "TestSupport.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <iterator>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace settingstest {

// The main window's storage options for DirEdit ("DefaultDir") and SaveForm1 ("Main Window").
inline void UseProgramOptions(TSimpleOptions& Options, std::string RegSubKey) {
    Options.SetRegKey("\\Software\\Quorvane\\Scrivolux");
    Options.SetRegSubKey(std::move(RegSubKey));
    Options.SetIniFile("My.ini");
    Options.SetIniSection("MyKey");
    Options.SetUseRegistry(true);
}

inline constexpr std::string_view DirKey = "Software\\Quorvane\\Scrivolux\\DefaultDir";
inline constexpr std::string_view WindowKey = "Software\\Quorvane\\Scrivolux\\Main Window";

[[nodiscard]] inline std::string ReadBytes(const std::filesystem::path& Path) {
    std::ifstream in(Path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

inline void WriteBytes(const std::filesystem::path& Path, std::string_view Bytes) {
    std::ofstream out(Path, std::ios::binary | std::ios::trunc);
    out.write(Bytes.data(), static_cast<std::streamsize>(Bytes.size()));
}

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

// Makes the configuration folder unusable: a regular file stands where it should be.
inline void BlockConfigFolder() {
    std::filesystem::remove_all(platform::ConfigFolder());
    WriteBytes(platform::ConfigFolder(), "not a folder");
}

// Each test starts without a store and without INI files.
class ConfigTest : public ::testing::Test {
protected:
    void SetUp() override { std::filesystem::remove_all(platform::ConfigFolder()); }
    void TearDown() override { std::filesystem::remove_all(platform::ConfigFolder()); }
};

} // namespace settingstest
