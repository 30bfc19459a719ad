// libFuzzer target for the INI reader and writer: any bytes as a file, and after any write the
// value reads back. tools/fuzz.sh runs it; every test run replays its corpus in corpus/.

#include "FuzzNames.h"
#include "IniFile.h"

#include <cstdint>
#include <cstdlib>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* Data, std::size_t Size) {
    if (Size == 0) {
        return 0;
    }
    const auto [section, key, value] = fuzz::PickProfileNames(Data[0]);
    const std::string_view text(reinterpret_cast<const char*>(Data + 1), Size - 1);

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
