#pragma once
// Helpers shared by the test suites.

#include <filesystem>
#include <string>

namespace scxtest {

// The throwaway home folder of this test process (also XDG_CONFIG_HOME's parent).
[[nodiscard]] std::filesystem::path HomeDir();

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
