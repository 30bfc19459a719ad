#include "TestHome.h"

#include "TestSupport.h"

#include <cstdio>
#include <cstdlib>
#include <string_view>
#include <system_error>

namespace {

std::filesystem::path& Home() {
    static std::filesystem::path home;
    return home;
}

} // namespace

std::filesystem::path scxtest::HomeDir() {
    return Home();
}

scxtest::TThrowawayHome::TThrowawayHome() {
    std::string templ = (std::filesystem::temp_directory_path() / "scx-test-XXXXXX").string();
    if (mkdtemp(templ.data()) == nullptr) {
        std::perror("mkdtemp");
        std::exit(2);
    }
    Home() = templ;
    setenv("HOME", Home().c_str(), 1);
    for (const auto& [name, folder] : XdgFolders) {
        std::filesystem::create_directories(Home() / folder);
        setenv(name, (Home() / folder).c_str(), 1);
    }
    std::filesystem::permissions(Home() / "run", std::filesystem::perms::owner_all);
    // A run may give the offscreen platform options of its own (a desktop of two screens).
    if (const char* platform = std::getenv("QT_QPA_PLATFORM");
        platform == nullptr || std::string_view(platform).rfind("offscreen", 0) != 0) {
        setenv("QT_QPA_PLATFORM", "offscreen", 1);
    }
    unsetenv("DISPLAY");
    unsetenv("WAYLAND_DISPLAY");
    unsetenv("BROWSER");
    // The texts the tests compare are the program's English ones: the C locale, whatever the
    // machine's, unless the run names a language of its own. UTF-8, which Qt needs (given a
    // plain C, Qt 6.8 and later switch to it themselves and say so).
    const char* language = std::getenv("SCX_TEST_LANG");
    setenv("LANG", language != nullptr && *language != '\0' ? language : "C.UTF-8", 1);
    for (const char* name : {"LC_ALL", "LC_MESSAGES", "LANGUAGE"}) {
        unsetenv(name);
    }
}

scxtest::TThrowawayHome::~TThrowawayHome() {
    std::error_code ec;
    std::filesystem::remove_all(Home(), ec);
}
