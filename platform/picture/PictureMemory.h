#pragma once

#include <cstddef>
#include <cstdint>

namespace platform {

// Every keystroke makes a picture as large as the text; keep such blocks in the heap for
// the next rendering instead of returning them to the system and faulting them in anew.
void KeepPictureMemory();
// Gives the system back what the heap holds free: for after a change far larger than any
// keystroke's, whose freed blocks no rendering would reuse.
void ReturnFreeMemory();

// Pixel memory mapped from the system: it grows in place or is moved by the page tables, never
// copied, so a picture that grows never needs twice its size; pages not yet written cost
// nothing.
class TPictureStore {
public:
    explicit TPictureStore(std::size_t Bytes);
    ~TPictureStore();
    TPictureStore(const TPictureStore&) = delete;
    TPictureStore& operator=(const TPictureStore&) = delete;

    [[nodiscard]] std::uint8_t* Data() const { return Data_; }
    [[nodiscard]] std::size_t Size() const { return Size_; }
    // Keeps the first Size() bytes; Data() may move. Throws when the system has no memory.
    void Resize(std::size_t Bytes);

private:
    std::uint8_t* Data_;
    std::size_t Size_;
};

} // namespace platform
