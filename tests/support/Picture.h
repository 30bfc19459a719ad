#pragma once
// A 24-bit test picture as the program's bitmaps hold one: rows top down, three bytes a pixel in
// the order blue, green, red, each row padded to Stride bytes with junk that no reader may take
// for pixels.

#include "Bitmap.h"

#include <cstddef>
#include <cstdint>
#include <vector>

namespace scxtest {

struct Rgb {
    std::uint8_t R, G, B;
    bool operator==(const Rgb&) const = default;
};

struct Picture {
    Picture(std::int32_t W, std::int32_t H, std::ptrdiff_t Pad = 0)
        : Width(W), Height(H), Stride(3 * std::ptrdiff_t{W} + Pad),
          // A byte past the last row: even a picture without pixels has an address to hand over.
          Bits(static_cast<std::size_t>(Stride * H) + 1, Junk) {}

    [[nodiscard]] std::uint8_t* At(std::int32_t X, std::int32_t Y) {
        return &Bits[static_cast<std::size_t>(Y * Stride + 3 * std::ptrdiff_t{X})];
    }
    [[nodiscard]] const std::uint8_t* At(std::int32_t X, std::int32_t Y) const {
        return &Bits[static_cast<std::size_t>(Y * Stride + 3 * std::ptrdiff_t{X})];
    }
    void Set(std::int32_t X, std::int32_t Y, Rgb C) {
        std::uint8_t* p = At(X, Y);
        p[0] = C.B;
        p[1] = C.G;
        p[2] = C.R;
    }
    // RGB as 0xRRGGBB.
    void Set(std::int32_t X, std::int32_t Y, std::uint32_t RGB) {
        Set(X, Y,
            Rgb{static_cast<std::uint8_t>(RGB >> 16), static_cast<std::uint8_t>(RGB >> 8),
                static_cast<std::uint8_t>(RGB)});
    }
    void Fill(std::uint32_t RGB) {
        for (std::int32_t y = 0; y < Height; ++y) {
            for (std::int32_t x = 0; x < Width; ++x) {
                Set(x, y, RGB);
            }
        }
    }
    [[nodiscard]] gif::BitmapView View() const { return {Width, Height, Bits.data(), Stride}; }

    static constexpr std::uint8_t Junk = 0x5C;

    std::int32_t Width;
    std::int32_t Height;
    std::ptrdiff_t Stride;
    std::vector<std::uint8_t> Bits;
};

} // namespace scxtest
