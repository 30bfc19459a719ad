#include "ConfigFolder.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace platform {

std::filesystem::path HomeFolder() {
    if (const char* home = std::getenv("HOME"); home && *home) {
        return home;
    }
    const passwd* pw = ::getpwuid(::getuid());
    return pw && pw->pw_dir ? pw->pw_dir : "";
}

std::filesystem::path ConfigFolder() {
    // XDG asks to ignore a relative XDG_CONFIG_HOME.
    const char* xdg = std::getenv("XDG_CONFIG_HOME");
    if (xdg && xdg[0] == '/') {
        return std::filesystem::path(xdg) / "scrivolux";
    }
    std::filesystem::path home = HomeFolder();
    if (home.empty()) {
        home = "/";
    }
    return home / ".config" / "scrivolux";
}

std::string ForeignSettingsFile(const std::filesystem::path& File) {
    const uid_t self = ::geteuid();
    const auto mine = [self](uid_t Owner, bool Folder) {
        return Owner == self || (Folder && Owner == 0);
    };
    std::vector<std::filesystem::path> chain = {File};
    const std::filesystem::path config = ConfigFolder();
    if (File.parent_path() == config) {
        chain.push_back(config);
        chain.push_back(config.parent_path());
    }
    for (const std::filesystem::path& path : chain) {
        const bool folder = path != File;
        const std::string what = folder ? "the folder " + path.string() + " " : "it ";
        struct stat st = {};
        if (::lstat(path.c_str(), &st) != 0) {
            continue;
        }
        if (S_ISLNK(st.st_mode) && !mine(st.st_uid, true)) {
            return what + "is a link that another user made";
        }
        if (::stat(path.c_str(), &st) == 0 && !mine(st.st_uid, folder)) {
            return what + "belongs to another user";
        }
    }
    return {};
}

namespace {

[[nodiscard]] std::filesystem::path Normal(const std::filesystem::path& Path) {
    std::filesystem::path normal = Path.lexically_normal();
    return normal.has_filename() || normal == normal.root_path() ? normal : normal.parent_path();
}

// Outer is Inner or a folder that holds it, by their names alone.
[[nodiscard]] bool Holds(const std::filesystem::path& Outer, const std::filesystem::path& Inner) {
    const std::filesystem::path outer = Normal(Outer);
    const std::filesystem::path inner = Normal(Inner);
    return std::mismatch(outer.begin(), outer.end(), inner.begin(), inner.end()).first ==
           outer.end();
}

// Folder is the home folder or one that holds it.
[[nodiscard]] bool HoldsHome(const std::filesystem::path& Folder) {
    const std::filesystem::path home = HomeFolder();
    return !home.empty() && Holds(Folder, home);
}

} // namespace

bool InHomeFolder(const std::filesystem::path& Path) {
    const std::filesystem::path home = HomeFolder();
    return !home.empty() && Holds(home, Path);
}

bool HomeFolderMissing() {
    const std::filesystem::path home = HomeFolder();
    struct stat st = {};
    return !home.empty() && (::stat(home.c_str(), &st) != 0 || !S_ISDIR(st.st_mode));
}

bool MakePrivateFolder(const std::filesystem::path& Folder) {
    struct stat st = {};
    if (::stat(Folder.c_str(), &st) == 0) {
        return S_ISDIR(st.st_mode);
    }
    // A mistyped HOME would become a home folder, with the settings in it.
    if (errno != ENOENT || HoldsHome(Folder)) {
        return false;
    }
    const std::filesystem::path parent = Folder.parent_path();
    if (parent != Folder && !parent.empty() && !MakePrivateFolder(parent)) {
        return false;
    }
    // Another copy may create it at the same moment.
    if (::mkdir(Folder.c_str(), 0700) == 0) {
        return true;
    }
    return errno == EEXIST && ::stat(Folder.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

} // namespace platform
