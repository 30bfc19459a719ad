#pragma once

#include <QStringList>
#include <QStringView>
#include <optional>

namespace platform {

// Split a command into words the way a POSIX shell quotes, with no expansion of any kind:
// blanks separate words, '...' is literal, "..." takes backslash before " \ $ ` and newline,
// and a backslash outside quotes takes the next character literally. An unterminated quote or
// a trailing backslash gives nullopt.
[[nodiscard]] std::optional<QStringList> SplitCommandWords(QStringView Command);

} // namespace platform
