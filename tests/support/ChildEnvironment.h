#pragma once
// The environment of a program a test starts. It gets this process's private HOME and XDG
// folders, and no display but the one a test names: a child must never reach the desktop, the
// settings or the files of whoever runs the tests.

#include <QProcessEnvironment>
#include <QString>
#include <filesystem>
#include <map>

namespace scxtest {

// Extra is applied last, an empty value removing a variable.
[[nodiscard]] QProcessEnvironment ChildEnvironment(const std::map<QString, QString>& Extra = {});

// Root/run, made as private as a runtime folder must be, for a child of its own folders.
[[nodiscard]] QString PrivateRuntimeDir(const std::filesystem::path& Root);

} // namespace scxtest
