#include "TemporaryName.h"

#include <cstddef>
#include <cstdint>
#include <random>

namespace files {

namespace {

// The hidden name of our temporary files: beside the target and short enough for the usual
// 255-byte limit of a name, whatever the target's name.
[[nodiscard]] std::string TempPrefix(std::string_view Name) {
    // Appended piece by piece: GCC 12 at -O3 warns falsely (-Wrestrict) about "." + string.
    std::string prefix(1, '.');
    prefix.append(Name.substr(0, 200));
    prefix += ".scrivolux-";
    return prefix;
}

constexpr std::size_t RandomDigits = 16;
constexpr std::size_t CheckDigits = 8;

// A check over the prefix and the random digits: a name that merely looks like ours fails it.
[[nodiscard]] std::uint32_t NameCheck(std::string_view Prefix, std::string_view Random) {
    std::uint64_t h = 0xcbf29ce484222325u; // FNV-1a
    for (const std::string_view part :
         {std::string_view("scrivolux temporary\n"), Prefix, Random}) {
        for (const char c : part) {
            h = (h ^ static_cast<unsigned char>(c)) * 0x100000001b3u;
        }
    }
    return static_cast<std::uint32_t>(h ^ h >> 32);
}

void AppendHex(std::string& Out, std::uint64_t Value, std::size_t Digits) {
    for (std::size_t i = Digits; i-- > 0;) {
        Out += "0123456789abcdef"[(Value >> (4 * i)) & 0xF];
    }
}

} // namespace

std::string TemporaryName(std::string_view Name) {
    std::random_device source; // fresh for every name: a forked copy must not repeat its parent's
    const std::uint64_t bits = std::uint64_t{source()} << 32 | source();
    std::string name = TempPrefix(Name);
    std::string random;
    AppendHex(random, bits, RandomDigits);
    AppendHex(random, NameCheck(name, random), CheckDigits);
    name += random;
    return name;
}

bool IsTemporaryName(std::string_view Entry, std::string_view Name) {
    const std::string prefix = TempPrefix(Name);
    if (Entry.size() != prefix.size() + RandomDigits + CheckDigits || !Entry.starts_with(prefix)) {
        return false;
    }
    const std::string_view digits = Entry.substr(prefix.size());
    if (digits.find_first_not_of("0123456789abcdef") != std::string_view::npos) {
        return false;
    }
    std::string check;
    AppendHex(check, NameCheck(prefix, digits.substr(0, RandomDigits)), CheckDigits);
    return digits.substr(RandomDigits) == check;
}

} // namespace files
