/*
 * Decodes a GIF with giflib into a plain DecodedGif that owns its data. The file and QByteArray
 * overloads both end in the span overload, which feeds giflib through a read callback and copies
 * out what the tests look at. Failures are not thrown but left as text in Error, which Ok() and
 * Image() consult.
 */
#include "GifDecoder.h"

#include <algorithm>
#include <cstring>
#include <fstream>
#include <iterator>

namespace scxtest {
namespace {

struct Source {
    std::span<const std::uint8_t> Data;
    std::size_t Pos = 0;
};

int ReadFromMemory(GifFileType* Gif, GifByteType* Buffer, int Count) {
    auto* src = static_cast<Source*>(Gif->UserData);
    // Clamped to what is left, so a truncated file gives giflib a short count, which it treats as
    // a read error.
    const std::size_t n = std::min<std::size_t>(Count, src->Data.size() - src->Pos);
    std::memcpy(Buffer, src->Data.data() + src->Pos, n);
    src->Pos += n;
    return static_cast<int>(n);
}

} // namespace

// No bounds are checked, so X and Y must lie inside a decoded picture. With Width 10, pixel (2, 3)
// is index 32; if that holds 5, its colour is at Palette bytes 15 to 17.
std::uint32_t DecodedGif::Rgb(int X, int Y) const {
    const std::uint8_t* c = &Palette[3 * std::size_t{Pixels[std::size_t(Y) * Width + X]}];
    return std::uint32_t{c[0]} << 16 | std::uint32_t{c[1]} << 8 | c[2];
}

int DecodedGif::Gray(int X, int Y) const {
    const std::uint32_t c = Rgb(X, Y);
    // The weights add up to 32, so white gives 255 and black 0; pure red gives 2805 / 32 = 87.
    return (int(c >> 16) * 11 + int(c >> 8 & 0xFF) * 16 + int(c & 0xFF) * 5) / 32;
}

QImage DecodedGif::Image() const {
    if (!Ok()) {
        return {};
    }
    QImage image(Width, Height, QImage::Format_RGB32);
    for (int y = 0; y < Height; ++y) {
        for (int x = 0; x < Width; ++x) {
            image.setPixel(x, y, 0xFF000000 | Rgb(x, y));
        }
    }
    return image;
}

DecodedGif DecodeGif(std::span<const std::uint8_t> File) {
    DecodedGif d;
    Source src{File};
    int error = 0;
    GifFileType* gif = DGifOpen(&src, ReadFromMemory, &error);
    if (gif == nullptr) {
        d.Error = GifErrorString(error);
        return d;
    }
    if (DGifSlurp(gif) != GIF_OK) {
        d.Error = GifErrorString(gif->Error);
    } else if (gif->ImageCount != 1 || gif->SColorMap == nullptr ||
               gif->SColorMap->ColorCount != 256) {
        d.Error = "not one image with a 256-entry global table";
    } else {
        const SavedImage& image = gif->SavedImages[0];
        d.Width = image.ImageDesc.Width;
        d.Height = image.ImageDesc.Height;
        d.Interlaced = image.ImageDesc.Interlace;
        for (int i = 0; i < 256; ++i) {
            d.Palette[3 * i] = gif->SColorMap->Colors[i].Red;
            d.Palette[3 * i + 1] = gif->SColorMap->Colors[i].Green;
            d.Palette[3 * i + 2] = gif->SColorMap->Colors[i].Blue;
        }
        d.Pixels.assign(image.RasterBits, image.RasterBits + std::size_t(d.Width) * d.Height);
        // Failing here sets Error although size, palette and pixels are already filled in.
        if (DGifSavedExtensionToGCB(gif, 0, &d.Control) != GIF_OK) {
            d.Error = "no graphic control extension";
        }
        // Pos stands just past the last byte giflib consumed: 97 read of 100 leaves 3.
        d.TrailingBytes = File.size() - src.Pos;
    }
    // Frees the colour map and the saved image, so everything kept has to be copied before this.
    DGifCloseFile(gif, &error);
    return d;
}

DecodedGif DecodeGif(const QByteArray& File) {
    return DecodeGif({reinterpret_cast<const std::uint8_t*>(File.constData()),
                      static_cast<std::size_t>(File.size())});
}

DecodedGif DecodeGifFile(const std::filesystem::path& File) {
    std::ifstream in(File, std::ios::binary);
    if (!in) {
        DecodedGif d;
        d.Error = "cannot open " + File.string();
        return d;
    }
    const std::vector<std::uint8_t> bytes{std::istreambuf_iterator<char>(in), {}};
    return DecodeGif(bytes);
}

} // namespace scxtest
