#include "ConfigFolder.h"

#include <cerrno>
#include <cstdlib>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

namespace platform {

// An empty HOME counts as unset; the result is empty when no home is known.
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

bool MakePrivateFolder(const std::filesystem::path& Folder) {
    struct stat st = {};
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
