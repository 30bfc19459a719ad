#pragma once
// The program's folder below the user's configuration folder, where the key store and the INI
// files named without a folder live.

#include <filesystem>

namespace platform {

// $HOME, else the home folder of the user's password entry; empty when neither names one.
[[nodiscard]] std::filesystem::path HomeFolder();

// $XDG_CONFIG_HOME/scrivolux, else ~/.config/scrivolux.
[[nodiscard]] std::filesystem::path ConfigFolder();

// Creates the folder and any missing parents, readable by the user only; true when it is
// (or already was) a folder.
[[nodiscard]] bool MakePrivateFolder(const std::filesystem::path& Folder);

} // namespace platform
