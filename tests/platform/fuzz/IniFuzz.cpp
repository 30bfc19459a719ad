// libFuzzer target for the INI reader and writer: any bytes as a file, and after any write the
// value reads back. tools/fuzz.sh runs it; every test run replays its corpus in corpus/.

#include "IniFile.h"

#include <cstdint>
#include <cstdlib>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* Data, std::size_t Size) {
    static constexpr std::string_view Sections[] = {"MyKey", "mykey", "", " My Key ", "[x"};
    static constexpr std::string_view Keys[] = {"DirEdit", "STATE", "", "a b", " Top "};
    static constexpr std::string_view Values[] = {"/tmp/", "", " padded ", "\"q\"", "'", "0x1F"};
    if (Size == 0) {
        return 0;
    }
    const std::uint8_t pick = Data[0];
    const std::string_view text(reinterpret_cast<const char*>(Data + 1), Size - 1);
    const std::string_view section = Sections[pick % 5];
    const std::string_view key = Keys[(pick / 5) % 5];
    const std::string_view value = Values[(pick / 25) % 6];

    if (const auto found = platform::FindProfileString(text, section, key)) {
        const std::string_view limited = platform::LimitProfileString(*found);
        if (limited.size() > platform::MaxProfileString ||
            found->substr(0, limited.size()) != limited) {
            std::abort();
        }
        static_cast<void>(platform::ParseProfileInteger(*found));
    }
    const auto updated = platform::SetProfileString(text, section, key, value);
    if (!updated || platform::FindProfileString(*updated, section, key) != value) {
        std::abort();
    }
    return 0;
}
