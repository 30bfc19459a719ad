#include "IniFile.h"

#include "BusyWait.h"
#include "ConfigFolder.h"
#include "Exceptions.h"
#include "Replacement.h"
#include "UniqueFd.h"

#include <cerrno>
#include <charconv>
#include <fcntl.h>
#include <span>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace platform {

namespace {

// A settings file is small; anything past this is not one, and is neither read nor replaced.
constexpr std::size_t MaxFileSize = 16 * 1024 * 1024;

// A carriage return that is not part of a line end counts as a blank, so that adding a line end
// after it changes nothing.
[[nodiscard]] bool IsBlank(char C) {
    return C == ' ' || C == '\t' || C == '\v' || C == '\f' || C == '\r';
}

[[nodiscard]] std::string_view Trim(std::string_view S) {
    while (!S.empty() && IsBlank(S.front())) {
        S.remove_prefix(1);
    }
    while (!S.empty() && IsBlank(S.back())) {
        S.remove_suffix(1);
    }
    return S;
}

[[nodiscard]] char Lower(char C) {
    return C >= 'A' && C <= 'Z' ? static_cast<char>(C + 32) : C;
}

[[nodiscard]] bool SameName(std::string_view A, std::string_view B) {
    if (A.size() != B.size()) {
        return false;
    }
    for (std::size_t i = 0; i < A.size(); ++i) {
        if (Lower(A[i]) != Lower(B[i])) {
            return false;
        }
    }
    return true;
}

[[nodiscard]] bool IsQuote(char C) {
    return C == '"' || C == '\'';
}

[[nodiscard]] bool Enclosed(std::string_view S) {
    return S.size() >= 2 && IsQuote(S.front()) && S.back() == S.front();
}

// One line of the text: Body without its line end, End past the line end.
struct Line {
    std::size_t Begin;
    std::size_t BodyEnd;
    std::size_t End;
};

enum class LineKind { Other, Section, Key };

struct Parsed {
    LineKind Kind = LineKind::Other;
    std::string_view Name; // section or key
    std::string_view Value;
    std::size_t ValueAt = 0; // offset in the body just past the '='
};

// A byte-order mark that some editors put at the start of a UTF-8 file; it stays where it is.
constexpr std::string_view ByteOrderMark = "\xEF\xBB\xBF";

[[nodiscard]] std::size_t TextStart(std::string_view Text) {
    return Text.starts_with(ByteOrderMark) ? ByteOrderMark.size() : 0;
}

[[nodiscard]] std::vector<Line> SplitLines(std::string_view Text) {
    std::vector<Line> lines;
    std::size_t at = TextStart(Text);
    while (at < Text.size()) {
        const std::size_t nl = Text.find('\n', at);
        const std::size_t end = nl == std::string_view::npos ? Text.size() : nl + 1;
        std::size_t bodyEnd = nl == std::string_view::npos ? Text.size() : nl;
        if (bodyEnd > at && Text[bodyEnd - 1] == '\r') {
            --bodyEnd;
        }
        lines.push_back({at, bodyEnd, end});
        at = end;
    }
    return lines;
}

[[nodiscard]] Parsed ParseLine(std::string_view Body) {
    Parsed p;
    const std::string_view t = Trim(Body);
    if (t.empty() || t.front() == ';') {
        return p;
    }
    if (t.front() == '[') {
        p.Kind = LineKind::Section;
        p.Name = Trim(t.substr(1, t.find(']') - 1));
        return p;
    }
    const std::size_t eq = Body.find('=');
    if (eq == std::string_view::npos) {
        return p;
    }
    p.Kind = LineKind::Key;
    p.Name = Trim(Body.substr(0, eq));
    p.ValueAt = eq + 1;
    std::string_view v = Trim(Body.substr(eq + 1));
    if (Enclosed(v)) {
        v = v.substr(1, v.size() - 2);
    }
    // The value ends where a C string would.
    p.Value = v.substr(0, v.find('\0'));
    return p;
}

[[nodiscard]] std::string_view Body(std::string_view Text, const Line& L) {
    return Text.substr(L.Begin, L.BodyEnd - L.Begin);
}

// Where a key of a section is, or where it would go.
struct Place {
    std::optional<std::size_t> KeyLine;
    std::optional<std::size_t> LastLineOfSection; // of its first block; blank lines excluded
};

[[nodiscard]] Place Locate(std::string_view Text, const std::vector<Line>& Lines,
                           std::string_view Section, std::string_view Key) {
    Place place;
    bool inSection = false;
    bool firstBlock = false;
    for (std::size_t i = 0; i < Lines.size(); ++i) {
        const std::string_view body = Body(Text, Lines[i]);
        const Parsed p = ParseLine(body);
        if (p.Kind == LineKind::Section) {
            inSection = SameName(p.Name, Section);
            firstBlock = inSection && !place.LastLineOfSection;
            if (firstBlock) {
                place.LastLineOfSection = i;
            }
            continue;
        }
        if (!inSection) {
            continue;
        }
        if (firstBlock && !Trim(body).empty()) {
            place.LastLineOfSection = i;
        }
        if (p.Kind == LineKind::Key && SameName(p.Name, Key)) {
            place.KeyLine = i;
            return place;
        }
    }
    return place;
}

[[nodiscard]] bool Writable(std::string_view S) {
    return S.find_first_of(std::string_view("\r\n\0", 3)) == std::string_view::npos;
}

[[nodiscard]] std::string_view LineEndOf(std::string_view Text) {
    const std::size_t nl = Text.find('\n');
    return nl != std::string_view::npos && nl > 0 && Text[nl - 1] == '\r' ? "\r\n" : "\n";
}

// The value as written, so that reading gives it back unchanged.
[[nodiscard]] std::string Quoted(std::string_view Value) {
    const bool needs =
        (!Value.empty() && (IsBlank(Value.front()) || IsBlank(Value.back()))) || Enclosed(Value);
    if (!needs) {
        return std::string(Value);
    }
    std::string q = "\"";
    q += Value;
    q += '"';
    return q;
}

enum class ReadResult { Ok, Missing, Failed };

// The whole file, if it is a regular file of sensible size. Opened without blocking, so that a
// name that points at a pipe or a device cannot hang the program. Error is set to why a read
// failed, as an errno value.
[[nodiscard]] ReadResult ReadFile(const std::filesystem::path& Path, std::string& Out, int& Error) {
    Out.clear();
    const auto failed = [&Error](int Why) {
        Error = Why;
        return ReadResult::Failed;
    };
    // What somebody else wrote is not the user's settings.
    if (!ForeignSettingsFile(Path).empty()) {
        return failed(EACCES);
    }
    const files::UniqueFd fd(::open(Path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC));
    if (!fd) {
        return errno == ENOENT ? ReadResult::Missing : failed(errno);
    }
    struct stat st = {};
    if (::fstat(fd.Get(), &st) != 0) {
        return failed(errno);
    }
    if (!S_ISREG(st.st_mode)) {
        return failed(S_ISDIR(st.st_mode) ? EISDIR : EINVAL);
    }
    char buffer[65536];
    for (;;) {
        const ssize_t n = ::read(fd.Get(), buffer, sizeof buffer);
        if (n == 0) {
            return ReadResult::Ok;
        }
        if (n < 0) {
            if (errno == EINTR) {
                continue;
            }
            return failed(errno);
        }
        if (Out.size() + static_cast<std::size_t>(n) > MaxFileSize) {
            return failed(EFBIG);
        }
        Out.append(buffer, static_cast<std::size_t>(n));
    }
}

// The exclusive lock of one file's writers, for one read-modify-write. It is taken on a lock
// file beside the file, since the file itself is replaced by every write; the lock file is
// removed again while still locked, and a writer that finds it gone or replaced after locking
// tries again. Where no lock file can be made (a folder the user cannot write), no file could
// replace the settings file either, and there is no lock.
class WriteLock {
public:
    WriteLock(const std::filesystem::path& File, std::chrono::milliseconds Timeout)
        : Wait_(Timeout) {
        const std::string lockName = File.string() + ".lock";
        Wait_.Begin();
        for (;;) {
            if (!Fd_) {
                Fd_ = files::UniqueFd(
                    ::open(lockName.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600));
                LockFile_ = lockName;
                if (!Fd_) {
                    return;
                }
            }
            if (::flock(Fd_.Get(), LOCK_EX | LOCK_NB) == 0) {
                if (StillNamed()) {
                    return;
                }
                Fd_ = files::UniqueFd(); // removed by the writer before us; make it anew
                continue;
            }
            if ((errno != EWOULDBLOCK && errno != EINTR) || !Wait_.Pause()) {
                Fd_ = files::UniqueFd();
                return;
            }
        }
    }
    ~WriteLock() {
        if (Fd_) {
            ::unlink(LockFile_.c_str());
        }
    }
    WriteLock(const WriteLock&) = delete;
    WriteLock& operator=(const WriteLock&) = delete;

    [[nodiscard]] bool Held() const { return static_cast<bool>(Fd_); }

private:
    [[nodiscard]] bool StillNamed() const {
        struct stat held = {};
        struct stat named = {};
        return ::fstat(Fd_.Get(), &held) == 0 && ::lstat(LockFile_.c_str(), &named) == 0 &&
               held.st_dev == named.st_dev && held.st_ino == named.st_ino;
    }

    TBusyWait Wait_;
    files::UniqueFd Fd_;
    std::string LockFile_;
};

} // namespace

std::optional<std::string_view> FindProfileString(std::string_view Text, std::string_view Section,
                                                  std::string_view Key) {
    const std::vector<Line> lines = SplitLines(Text);
    const Place place = Locate(Text, lines, Trim(Section), Trim(Key));
    if (!place.KeyLine) {
        return std::nullopt;
    }
    return ParseLine(Body(Text, lines[*place.KeyLine])).Value;
}

std::optional<std::string> SetProfileString(std::string_view Text, std::string_view Section,
                                            std::string_view Key, std::string_view Value) {
    const std::string_view section = Trim(Section);
    const std::string_view key = Trim(Key);
    if (!Writable(Section) || !Writable(Key) || !Writable(Value) ||
        section.find(']') != std::string_view::npos || key.find('=') != std::string_view::npos ||
        (!key.empty() && (key.front() == '[' || key.front() == ';'))) {
        return std::nullopt;
    }

    const std::vector<Line> lines = SplitLines(Text);
    const Place place = Locate(Text, lines, section, key);
    const std::string_view eol = LineEndOf(Text);
    std::string out;
    out.reserve(Text.size() + Key.size() + Value.size() + Section.size() + 8);

    if (place.KeyLine) {
        // Only the value changes; the key's spelling and spacing stay.
        const Line& l = lines[*place.KeyLine];
        const std::size_t valueAt = l.Begin + ParseLine(Body(Text, l)).ValueAt;
        out.append(Text.substr(0, valueAt));
        out.append(Quoted(Value));
        out.append(Text.substr(l.BodyEnd));
        return out;
    }

    std::string entry(Key);
    entry += '=';
    entry += Quoted(Value);
    entry += eol;
    if (place.LastLineOfSection) {
        const Line& l = lines[*place.LastLineOfSection];
        out.append(Text.substr(0, l.End));
        if (Text[l.End - 1] != '\n') {
            out.append(eol); // the last line had no line end
        }
        out.append(entry);
        out.append(Text.substr(l.End));
        return out;
    }

    out.append(Text);
    if (Text.size() > TextStart(Text) && Text.back() != '\n') {
        out.append(eol);
    }
    out += '[';
    out += Section;
    out += ']';
    out += eol;
    out.append(entry);
    return out;
}

std::string_view LimitProfileString(std::string_view Text) {
    const std::size_t n = MaxProfileString;
    if (Text.size() <= n) {
        return Text;
    }
    std::size_t cut = n;
    for (std::size_t back = 1; back <= 3; ++back) {
        const auto c = static_cast<unsigned char>(Text[n - back]);
        if ((c & 0xC0) == 0x80) {
            continue;
        }
        if (c >= 0xC0) {
            const std::size_t length = c >= 0xF0 ? 4 : c >= 0xE0 ? 3 : 2;
            if (length > back) {
                cut = n - back;
            }
        }
        break;
    }
    return Text.substr(0, cut);
}

std::filesystem::path ProfilePath(std::string_view FileName) {
    if (FileName.find('/') != std::string_view::npos) {
        return std::filesystem::path(FileName);
    }
    return ConfigFolder() / std::filesystem::path(FileName);
}

std::optional<std::int32_t> ParseProfileInteger(std::string_view Text) {
    std::int64_t value = 0;
    if (Text.size() > 2 && Text[0] == '0' && (Text[1] == 'x' || Text[1] == 'X')) {
        // Up to 32 bits, taken as a signed number: 0xFFFFFFFF is -1.
        std::uint64_t bits = 0;
        const std::string_view digits = Text.substr(2);
        const auto r = std::from_chars(digits.data(), digits.data() + digits.size(), bits, 16);
        if (r.ec != std::errc() || r.ptr != digits.data() + digits.size() || bits > 0xFFFFFFFFu) {
            return std::nullopt;
        }
        return static_cast<std::int32_t>(static_cast<std::uint32_t>(bits));
    }
    const auto r = std::from_chars(Text.data(), Text.data() + Text.size(), value, 10);
    if (Text.empty() || r.ec != std::errc() || r.ptr != Text.data() + Text.size() ||
        value < INT32_MIN || value > INT32_MAX) {
        return std::nullopt;
    }
    return static_cast<std::int32_t>(value);
}

TIniFile::TIniFile(std::string FileName, std::chrono::milliseconds LockTimeout)
    : FileName_(std::move(FileName)), LockTimeout_(LockTimeout) {}

std::string TIniFile::ReadString(std::string_view Section, std::string_view Ident,
                                 std::string_view Default) const {
    std::string text;
    std::optional<std::string_view> found;
    int error = 0;
    if (ReadFile(ProfilePath(FileName_), text, error) == ReadResult::Ok) {
        found = FindProfileString(text, Section, Ident);
    }
    if (error != 0) {
        ReadError_ = error;
    }
    return std::string(LimitProfileString(found ? *found : Default));
}

std::int32_t TIniFile::ReadInteger(std::string_view Section, std::string_view Ident,
                                   std::int32_t Default) const {
    return ParseProfileInteger(ReadString(Section, Ident, "")).value_or(Default);
}

void TIniFile::WriteString(std::string_view Section, std::string_view Ident,
                           std::string_view Value) {
    const auto fail = [this] { throw Exception("Unable to write to " + FileName_); };
    const std::filesystem::path path = ProfilePath(FileName_);
    if (FileName_.find('/') == std::string::npos && !MakePrivateFolder(path.parent_path())) {
        fail();
    }
    if (!ForeignSettingsFile(path).empty()) {
        fail();
    }
    // Another copy writing the same file at once would lose this value or its own.
    const WriteLock lock(path, LockTimeout_);
    if (!lock.Held()) {
        fail();
    }
    // A file that exists but cannot be read is not replaced: its other lines would be lost.
    std::string text;
    int error = 0;
    if (ReadFile(path, text, error) == ReadResult::Failed) {
        fail();
    }
    const std::optional<std::string> updated = SetProfileString(text, Section, Ident, Value);
    if (!updated) {
        fail();
    }
    // Only ever replaced whole. A rewrite in place (the one way to write a file in a folder the
    // user cannot write) leaves it cut short when the process dies during the write.
    try {
        files::Replacement file(path.string());
        file.Write(
            std::span(reinterpret_cast<const std::uint8_t*>(updated->data()), updated->size()));
        file.Commit();
    } catch (const files::Error&) {
        fail();
    }
}

void TIniFile::WriteInteger(std::string_view Section, std::string_view Ident, std::int32_t Value) {
    WriteString(Section, Ident, std::to_string(Value));
}

} // namespace platform
