// libFuzzer target for TIniFile on a real file: any bytes as the file, with its lock free, left
// behind by a writer that died, held by another writer, or taken by a link. A read gives what
// the profile functions find in the bytes; a write either replaces the file with exactly the
// text they make and tidies its lock away, or fails and leaves every byte as it was. Nothing
// else stays in the folder. tools/fuzz.sh runs it; every test run replays corpus-ini-file/.

#include "Exceptions.h"
#include "FuzzNames.h"
#include "FuzzSupport.h"
#include "IniFile.h"

#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <string_view>
#include <sys/file.h>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;

enum class LockState { Free, LeftBehind, Held, Link };

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* Data, std::size_t Size) {
    static const fuzz::TFuzzFolder folder;
    if (Size < 2) {
        return 0;
    }
    const auto [section, key, value] = fuzz::PickProfileNames(Data[0]);
    const auto lockState = static_cast<LockState>(Data[1] % 4);
    const std::string_view text(reinterpret_cast<const char*>(Data + 2), Size - 2);

    const fs::path file = folder.Path() / "My.ini";
    const fs::path lockFile = folder.Path() / "My.ini.lock";
    std::ofstream(file, std::ios::binary)
        .write(text.data(), static_cast<std::streamsize>(text.size()));
    int other = -1;
    switch (lockState) {
    case LockState::Free:
        break;
    case LockState::LeftBehind:
        std::ofstream(lockFile) << "stale";
        break;
    case LockState::Held:
        other = ::open(lockFile.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
        fuzz::Check(other >= 0 && ::flock(other, LOCK_EX) == 0);
        break;
    case LockState::Link:
        fs::create_symlink(file, lockFile);
        break;
    }

    platform::TIniFile ini(file.string(), std::chrono::milliseconds(1));
    const auto found = platform::FindProfileString(text, section, key);
    fuzz::Check(ini.ReadString(section, key, "\x01") ==
                platform::LimitProfileString(found ? *found : "\x01"));
    static_cast<void>(ini.ReadInteger(section, key, 7));

    const std::optional<std::string> updated =
        platform::SetProfileString(text, section, key, value);
    bool written = true;
    try {
        ini.WriteString(section, key, value);
    } catch (const platform::Exception&) {
        written = false;
    }
    const bool free = lockState == LockState::Free || lockState == LockState::LeftBehind;
    fuzz::Check(written == (free && updated.has_value()));
    fuzz::Check(fuzz::Contents(file) == (written ? *updated : std::string(text)));
    if (written) {
        fuzz::Check(ini.ReadString(section, key, "\x01") == platform::LimitProfileString(value));
        fuzz::Check(!fs::exists(fs::symlink_status(lockFile)));
    }
    if (other >= 0) {
        ::close(other);
    }
    // Only what the run made is there: no temporary of a replacement stays.
    for (const fs::directory_entry& entry : fs::directory_iterator(folder.Path())) {
        fuzz::Check(entry.path() == file || entry.path() == lockFile);
    }
    fs::remove(file);
    fs::remove(lockFile);
    return 0;
}
