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
// write (through the links the kernel lets the user follow), or a new name in a folder the user
// may write. Where the file system allows it the temporary file has no name until Commit(), so
// a killed save leaves nothing behind; otherwise a later save into the folder removes it.
class FileStream final : public OutStream {
public:
    // Throws "Cannot create file <FileName>" when the target may not be replaced or the
    // temporary file cannot be made.
    explicit FileStream(std::string FileName);
    ~FileStream() override;
    FileStream(const FileStream&) = delete;
    FileStream& operator=(const FileStream&) = delete;

    void Write(std::span<const std::uint8_t> Data) override;
    // Flushes, closes and renames the temporary file over the target.
    void Commit();

private:
    void FindTarget();
    [[nodiscard]] bool TryFindTarget();
    void OpenTemp();
    [[nodiscard]] bool LinkTemp(const std::string& Name);
    [[nodiscard]] bool IsStillTarget() const;
    [[nodiscard]] bool AskAgain();

    std::string FileName_;
    UniqueFd Dir_;          // the folder of the file that is replaced
    std::string Name_;      // its name in Dir_
    bool Replaces_ = false; // an existing file (Device_, Inode_), or a new name
    std::uint64_t Device_ = 0;
    std::uint64_t Inode_ = 0;
    std::uint32_t Mode_ = 0;
    UniqueFd Temp_;          // the temporary file, locked while this stream lives
    bool Anonymous_ = false; // Temp_ has no name yet
    std::string TempName_;   // its name in Dir_, when it has one
    static constexpr std::size_t BufferBytes = std::size_t{1} << 16;
    std::unique_ptr<char[]> Buffer_; // File_'s buffer, so it outlives File_
    std::FILE* File_ = nullptr;      // writes to a duplicate of Temp_
};

} // namespace gif
