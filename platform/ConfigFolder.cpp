#include "ConfigFolder.h"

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
        struct stat st {};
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

bool MakePrivateFolder(const std::filesystem::path& Folder) {
    struct stat st {};
    if (::stat(Folder.c_str(), &st) == 0) {
        return S_ISDIR(st.st_mode);
    }
    if (errno != ENOENT) {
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
