#pragma once
// What the INI fuzz targets set and look up, chosen by an input's first byte: names that differ
// only in case or blanks, or would end a line's name early, and values that need quoting.

#include <cstdint>
#include <string_view>

namespace fuzz {

struct TProfileNames {
    std::string_view Section;
    std::string_view Key;
    std::string_view Value;
};

[[nodiscard]] inline TProfileNames PickProfileNames(std::uint8_t Pick) {
    static constexpr std::string_view Sections[] = {"MyKey", "mykey", "", " My Key ", "[x"};
    static constexpr std::string_view Keys[] = {"DirEdit", "STATE", "", "a b", " Top "};
    static constexpr std::string_view Values[] = {"/tmp/", "", " padded ", "\"q\"", "'", "0x1F"};
    return {Sections[Pick % 5], Keys[(Pick / 5) % 5], Values[(Pick / 25) % 6]};
}

} // namespace fuzz
