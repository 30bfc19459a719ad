#pragma once
// Helpers shared by the test suites.

#include <filesystem>
#include <string>
#include <utility>

namespace scxtest {

// The throwaway home folder of this test process (also XDG_CONFIG_HOME's parent).
[[nodiscard]] std::filesystem::path HomeDir();

// The XDG folders of every test process and of the programs it starts, below HomeDir().
inline constexpr std::pair<const char*, const char*> XdgFolders[] = {
    {"XDG_CONFIG_HOME", ".config"},
    {"XDG_DATA_HOME", ".local/share"},
    {"XDG_CACHE_HOME", ".cache"},
    {"XDG_RUNTIME_DIR", "run"},
};

// Source and build trees, for fixtures and for the built program.
[[nodiscard]] inline std::filesystem::path SourceDir() {
    return SCX_SOURCE_DIR;
}
[[nodiscard]] inline std::filesystem::path BinaryDir() {
    return SCX_BINARY_DIR;
}
// Where the build puts the program's translations.
[[nodiscard]] inline std::filesystem::path TranslationsDir() {
    return BinaryDir() / "share/scrivolux/translations";
}

} // namespace scxtest
