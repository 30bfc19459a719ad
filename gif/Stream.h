#pragma once
// Byte sinks for the encoder. Every write is checked; a failure throws gif::Error with the message
// the user sees. A file is written by WriteGifFile alone.

#include <cstdint>
#include <span>
#include <stdexcept>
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

} // namespace gif
