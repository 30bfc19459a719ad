#pragma once
// The program's folder below the user's configuration folder, where the key store and the INI
// files named without a folder live.

#include <filesystem>
#include <string>

namespace platform {

// $HOME, else the home folder of the user's password entry; empty when neither names one.
[[nodiscard]] std::filesystem::path HomeFolder();

// $XDG_CONFIG_HOME/scrivolux, else ~/.config/scrivolux.
[[nodiscard]] std::filesystem::path ConfigFolder();

// Why File, a settings file of the user's, or a folder that holds it up to the folder that holds
// ConfigFolder(), is not the user's own, so that whoever owns it may have chosen what it holds
// or where it leads: "it belongs to another user", "the folder <path> ..."; empty when nothing
// keeps it from being used. A link counts as the user's when the user or root made it and it
// leads to something of the user's; a folder may be root's as well. What does not exist yet is
// no reason.
[[nodiscard]] std::string ForeignSettingsFile(const std::filesystem::path& File);

// The home folder (HomeFolder()) is named but is no folder: a mistyped HOME, which is never
// created.
[[nodiscard]] bool HomeFolderMissing();

// Path is the home folder or lies below it, by its name alone.
[[nodiscard]] bool InHomeFolder(const std::filesystem::path& Path);

// Creates the folder and any missing parents, readable by the user only; true when it is
// (or already was) a folder. The home folder, and what holds it, is never created.
[[nodiscard]] bool MakePrivateFolder(const std::filesystem::path& Folder);

} // namespace platform
