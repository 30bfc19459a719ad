#pragma once
// A GIF file as giflib, the independent decoder, reads it: for every suite that checks what the
// program writes, whether from a file, from memory or from a clipboard.

#include <QByteArray>
#include <QImage>
#include <array>
#include <cstdint>
#include <filesystem>
#include <gif_lib.h>
#include <span>
#include <string>
#include <vector>

namespace scxtest {

struct DecodedGif {
    // Empty when the file decodes as one image with a 256-entry global colour table.
    std::string Error;
    int Width = 0;
    int Height = 0;
    bool Interlaced = false;
    std::array<std::uint8_t, 768> Palette{}; // red, green, blue
    std::vector<std::uint8_t> Pixels;        // indices, rows top down whatever the file's order
    GraphicsControlBlock Control{};
    std::size_t TrailingBytes = 0; // after the trailer

    [[nodiscard]] bool Ok() const { return Error.empty(); }
    // The pixel's colour as 0xRRGGBB.
    [[nodiscard]] std::uint32_t Rgb(int X, int Y) const;
    // The pixel's grey, weighted as the eye sees it (0..255).
    [[nodiscard]] int Gray(int X, int Y) const;
    // The picture as RGB32; null unless Ok().
    [[nodiscard]] QImage Image() const;
};

[[nodiscard]] DecodedGif DecodeGif(std::span<const std::uint8_t> File);
[[nodiscard]] DecodedGif DecodeGif(const QByteArray& File);
[[nodiscard]] DecodedGif DecodeGifFile(const std::filesystem::path& File);

} // namespace scxtest
