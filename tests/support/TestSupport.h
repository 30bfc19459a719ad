#pragma once
// Helpers shared by the test suites.

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <string_view>
#include <sys/resource.h>
#include <unistd.h>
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

// For a child process: the lowest free descriptor becomes the limit, so that no further one can
// be had. False where that could not be arranged.
[[nodiscard]] inline bool LeaveNoDescriptorFree() {
    const int lowest = ::dup(0);
    if (lowest < 0 || ::close(lowest) != 0) {
        return false;
    }
    const rlimit limit{static_cast<rlim_t>(lowest), static_cast<rlim_t>(lowest)};
    return ::setrlimit(RLIMIT_NOFILE, &limit) == 0;
}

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

// A whole file's bytes, as a string or any other container of bytes; empty where there is no
// file to read.
template <class Bytes = std::string>
[[nodiscard]] Bytes ReadBytes(const std::filesystem::path& Path) {
    std::ifstream in(Path, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

inline void WriteBytes(const std::filesystem::path& Path, std::string_view Bytes) {
    std::ofstream out(Path, std::ios::binary | std::ios::trunc);
    out.write(Bytes.data(), static_cast<std::streamsize>(Bytes.size()));
}

} // namespace scxtest
