#pragma once
// The pictures the encoder reads and the palettes it makes of them.

#include <cstddef>
#include <cstdint>

namespace gif {

// A palette: 256 entries of three bytes, red, green, blue.
inline constexpr std::size_t PaletteBytes = 768;

// A read-only view of a 24-bit picture: rows top down, three bytes a pixel in the order
// blue, green, red. It borrows the pixels, so a caller's image is handed over without a copy.
struct BitmapView {
    std::int32_t Width = 0;
    std::int32_t Height = 0;
    const std::uint8_t* Bits = nullptr; // first byte of row 0
    std::ptrdiff_t Stride = 0;          // bytes from one row to the next

    [[nodiscard]] const std::uint8_t* Row(std::int32_t R) const { return Bits + R * Stride; }
};

} // namespace gif
