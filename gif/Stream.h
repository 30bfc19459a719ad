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
    void WriteByte(std::uint8_t b) { Write(std::span(&b, 1)); }
};

// Collects bytes in memory (tests, and anything that wants the file as a buffer).
class MemoryStream final : public OutStream {
public:
    void Write(std::span<const std::uint8_t> Data) override;
    [[nodiscard]] const std::vector<std::uint8_t>& Bytes() const { return Bytes_; }

private:
    std::vector<std::uint8_t> Bytes_;
};

// Writes a file safely: the bytes go to a temporary file beside the target, which replaces the
// target only on Commit(). Destroying an uncommitted stream removes the temporary file, so an
// error never leaves a half-written file or damages an older one.
class FileStream final : public OutStream {
public:
    // Throws "Cannot create file <FileName>" when the temporary file cannot be made.
    explicit FileStream(std::string FileName);
    ~FileStream() override;
    FileStream(const FileStream&) = delete;
    FileStream& operator=(const FileStream&) = delete;

    void Write(std::span<const std::uint8_t> Data) override;
    // Flushes, closes and renames the temporary file over the target.
    void Commit();

private:
    std::string FileName_;
    std::string Target_; // the file that is replaced: FileName_, or where its symlink points
    std::string TempName_;
    static constexpr std::size_t BufferBytes = std::size_t{1} << 16;
    std::unique_ptr<char[]> Buffer_; // File_'s buffer, so it outlives File_
    std::FILE* File_ = nullptr;
};

} // namespace gif
