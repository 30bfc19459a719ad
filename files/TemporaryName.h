#pragma once
// The names of the temporary files that a replacement leaves behind when it is killed.

#include <string>
#include <string_view>

namespace files {

// The name a replacement of Name (a name without '/') gives its temporary file where the file
// system cannot leave it nameless: hidden, random, and carrying a check of its own, so that no
// file a person or another program names can pass for one.
[[nodiscard]] std::string TemporaryName(std::string_view Name);
// Whether Entry is such a name for a replacement of Name.
[[nodiscard]] bool IsTemporaryName(std::string_view Entry, std::string_view Name);

} // namespace files
