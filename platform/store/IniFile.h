#pragma once
// The INI accessor and the profile functions behind it.
//
// A file name without '/' names a file in the program's configuration folder (ConfigFolder()),
// a name with '/' names that file. Section and key names compare without regard to ASCII case.
// Lines are "[Section]", "key=value" and anything else, which is kept but means nothing; a
// value is read without the blanks around it and without one pair of enclosing quotes, so a
// value that would lose either is written inside double quotes. A UTF-8 byte-order mark at the
// start is not part of the first line, and stays. Writes change only the line they set and
// replace the file as a whole, never leaving half a file behind; so a file in a folder the user
// cannot write is not written at all. They replace it as every file of the program is
// replaced (files::Replacement): a link at its name is followed only when the user or root
// made it, and the new file keeps the old one's group and mode. A file of another user's (or in
// a folder of theirs, ForeignSettingsFile) is neither read nor written. Writers of one file take
// turns: each holds an exclusive lock on "<file>.lock" beside it for its read-modify-write.

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace platform {

// The longest text a read returns, in bytes of UTF-8 (the reader's buffer held 1024 bytes with
// the terminating zero); a cut never splits a character.
inline constexpr std::size_t MaxProfileString = 1023;

// The value of Key in Section of an INI text, as read; nothing when the key or the section is
// missing. The view points into Text. Takes any bytes.
[[nodiscard]] std::optional<std::string_view>
FindProfileString(std::string_view Text, std::string_view Section, std::string_view Key);

// Text with Key in Section set to Value: the key's line is rewritten in place, or a line is
// added at the end of the section, or the section is added at the end of the text. Every other
// byte stays. Nothing when a name or the value cannot be written as a line (line breaks or
// zero bytes in it, a '=' or ']' where it would end the name).
[[nodiscard]] std::optional<std::string> SetProfileString(std::string_view Text,
                                                          std::string_view Section,
                                                          std::string_view Key,
                                                          std::string_view Value);

// The first MaxProfileString bytes of Text, less a character the cut would split.
[[nodiscard]] std::string_view LimitProfileString(std::string_view Text);

// The file that a profile file name stands for.
[[nodiscard]] std::filesystem::path ProfilePath(std::string_view FileName);

class TIniFile {
public:
    // Long enough for another running copy to finish a write; tests may pass less.
    static constexpr std::chrono::milliseconds DefaultLockTimeout{5000};

    // Holds the name only; the file is neither opened nor read here.
    explicit TIniFile(std::string FileName,
                      std::chrono::milliseconds LockTimeout = DefaultLockTimeout);

    [[nodiscard]] const std::string& FileName() const { return FileName_; }

    // Default when the file, the section or the key is missing, or the file cannot be read.
    // Reads never raise; ReadError() keeps why one failed.
    [[nodiscard]] std::string ReadString(std::string_view Section, std::string_view Ident,
                                         std::string_view Default) const;
    // Decimal with an optional minus, or hexadecimal after "0x" or "0X"; anything else gives
    // the default.
    [[nodiscard]] std::int32_t ReadInteger(std::string_view Section, std::string_view Ident,
                                           std::int32_t Default) const;

    // Why a read by this accessor found the file there but could not read it (an errno value:
    // EISDIR or EINVAL for what is no regular file, EACCES for a file of another user's, EFBIG
    // for one too large to be a settings file); 0 when none did.
    [[nodiscard]] int ReadError() const { return ReadError_; }

    // Raise platform::Exception "Unable to write to <FileName>" when the file cannot be written,
    // or another writer holds it for longer than the lock timeout.
    void WriteString(std::string_view Section, std::string_view Ident, std::string_view Value);
    void WriteInteger(std::string_view Section, std::string_view Ident, std::int32_t Value);

private:
    std::string FileName_;
    std::chrono::milliseconds LockTimeout_;
    mutable int ReadError_ = 0;
};

// Rule for integer texts, on its own for the reader and its tests.
[[nodiscard]] std::optional<std::int32_t> ParseProfileInteger(std::string_view Text);

} // namespace platform
