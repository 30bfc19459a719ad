/*
 * Builds the environment and the runtime folder for programs that tests start. The environment
 * begins as a copy of this process's own, then loses its display variables and gains the test
 * folders. The caller's entries come last, so they override everything before them.
 */
#include "ChildEnvironment.h"

#include "TestSupport.h"

namespace scxtest {

QProcessEnvironment ChildEnvironment(const std::map<QString, QString>& Extra) {
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"}) {
        env.remove(QString::fromLatin1(name));
    }
    // Set again, not inherited: a test may have changed or removed its own HOME.
    env.insert(QStringLiteral("HOME"), QString::fromStdString(HomeDir().string()));
    for (const auto& [name, folder] : XdgFolders) {
        env.insert(QString::fromLatin1(name),
                   QString::fromStdString((HomeDir() / folder).string()));
    }
    for (const auto& [name, value] : Extra) {
        if (value.isEmpty()) {
            env.remove(name);
        } else {
            env.insert(name, value);
        }
    }
    return env;
}

QString PrivateRuntimeDir(const std::filesystem::path& Root) {
    const std::filesystem::path run = Root / "run";
    std::filesystem::create_directories(run);
    // Replaces the mode instead of adding to it, so the folder ends as 0700 whatever the umask
    // left.
    std::filesystem::permissions(run, std::filesystem::perms::owner_all);
    return QString::fromStdString(run.string());
}

} // namespace scxtest
