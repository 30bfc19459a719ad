#pragma once
// Byte sinks for the encoder. Every write is checked; a failure throws gif::Error with the
// message the user sees.

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <sys/stat.h>
#include <utility>
#include <vector>

namespace gif {

class Error : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

class OutStream {
public:
    virtual ~OutStream() = default;
    // Appends all of Data or throws "Stream write error".
    virtual void Write(std::span<const std::uint8_t> Data) = 0;
    void WriteByte(std::uint8_t Value) { Write(std::span(&Value, 1)); }
};

// Collects bytes in memory (tests, and anything that wants the file as a buffer).
class MemoryStream final : public OutStream {
public:
    void Write(std::span<const std::uint8_t> Data) override;
    [[nodiscard]] const std::vector<std::uint8_t>& Bytes() const { return Bytes_; }

private:
    std::vector<std::uint8_t> Bytes_;
};

// Owns one file descriptor.
class UniqueFd {
public:
    UniqueFd() = default;
    explicit UniqueFd(int Fd) : Fd_(Fd) {}
    UniqueFd(UniqueFd&& Other) noexcept : Fd_(std::exchange(Other.Fd_, -1)) {}
    UniqueFd& operator=(UniqueFd&& Other) noexcept;
    ~UniqueFd();
    [[nodiscard]] int Get() const { return Fd_; }
    [[nodiscard]] explicit operator bool() const { return Fd_ >= 0; }

private:
    int Fd_ = -1;
};

// Writes a file safely: the bytes go to a temporary file beside the target, which replaces the
// target only on Commit(). Destroying an uncommitted stream removes the temporary file, so an
// error never leaves a half-written file or damages an older one.
//
// Only what opening the name for writing would reach is replaced: a regular file the user may
// write, or a new name in a folder the user may write. A link at the target is followed only
// when it belongs to the user or to root, since anybody else who may write the folder could
// point it at the user's own files. A file that is replaced keeps its group and permission bits
// where the user may set them; hard links to it keep the old bytes. Where the file system
// allows it the temporary file has no name until Commit(), so a killed save leaves nothing
// behind; otherwise a later save into the folder removes it.
class FileStream final : public OutStream {
public:
    enum class Sync {
        WhenReplacing, // a crash right after Commit() leaves the old file or the new one, whole
        Never,         // for throwaway files that no crash can make the user miss
    };

    // Throws "Cannot create file <FileName>" when the target may not be replaced or the
    // temporary file cannot be made.
    explicit FileStream(std::string FileName, Sync Flush = Sync::WhenReplacing);
    ~FileStream() override;
    FileStream(const FileStream&) = delete;
    FileStream& operator=(const FileStream&) = delete;

    void Write(std::span<const std::uint8_t> Data) override;
    // Flushes, closes and renames the temporary file over the target.
    void Commit();

private:
    void FindTarget();
    [[nodiscard]] bool TryFindTarget();
    [[nodiscard]] bool OpenTarget(const struct stat& Named);
    void OpenTemp();
    void KeepOwnership();
    [[nodiscard]] bool LinkTemp(const std::string& Name);
    [[nodiscard]] bool IsStillTarget() const;
    [[nodiscard]] bool AskAgain();
    void FlushBeforeReplacing();
    void FlushFolder() const;

    std::string FileName_;
    Sync Flush_;
    UniqueFd Dir_;          // the folder of the file that is replaced
    std::string Name_;      // its name in Dir_
    bool Replaces_ = false; // an existing file (Device_, Inode_), or a new name
    std::uint64_t Device_ = 0;
    std::uint64_t Inode_ = 0;
    std::uint32_t Mode_ = 0;
    std::uint32_t Owner_ = 0;
    std::uint32_t Group_ = 0;
    UniqueFd Temp_;          // the temporary file, locked while this stream lives
    bool Anonymous_ = false; // Temp_ has no name yet
    std::string TempName_;   // its name in Dir_, when it has one
    bool Flushed_ = false;   // Temp_'s bytes are on disk
    static constexpr std::size_t BufferBytes = std::size_t{1} << 16;
    std::unique_ptr<char[]> Buffer_; // File_'s buffer, so it outlives File_
    std::FILE* File_ = nullptr;      // writes to a duplicate of Temp_
};

// The name a save of Name (a name without '/') gives its temporary file where the file system
// cannot leave it nameless: hidden, random, and carrying a check of its own, so that no file
// a person or another program names can pass for one.
[[nodiscard]] std::string TemporaryName(std::string_view Name);
// Whether Entry is such a name for a save of Name.
[[nodiscard]] bool IsTemporaryName(std::string_view Entry, std::string_view Name);

} // namespace gif
