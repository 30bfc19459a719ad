#pragma once
// GIF files read back with giflib, the decoder that owes nothing to the program's writer.
// Suites that include this link GIF::GIF.

#include <QByteArray>
#include <QImage>
#include <algorithm>
#include <cstring>
#include <gif_lib.h>

namespace scxtest {

namespace detail {

struct GifSource {
    const QByteArray& Data;
    qsizetype Pos = 0;
};

inline int ReadGifFromMemory(GifFileType* Gif, GifByteType* Buffer, int Count) {
    auto* src = static_cast<GifSource*>(Gif->UserData);
    const qsizetype n = std::min<qsizetype>(Count, src->Data.size() - src->Pos);
    std::memcpy(Buffer, src->Data.constData() + src->Pos, static_cast<std::size_t>(n));
    src->Pos += n;
    return static_cast<int>(n);
}

} // namespace detail

// The picture of a one-image GIF with a global colour table, as RGB32; null when File is not
// such a GIF.
[[nodiscard]] inline QImage DecodeGif(const QByteArray& File) {
    detail::GifSource src{File};
    int error = 0;
    GifFileType* gif = DGifOpen(&src, detail::ReadGifFromMemory, &error);
    if (!gif) {
        return {};
    }
    QImage image;
    if (DGifSlurp(gif) == GIF_OK && gif->ImageCount == 1 && gif->SColorMap) {
        image = QImage(gif->SWidth, gif->SHeight, QImage::Format_RGB32);
        const GifByteType* index = gif->SavedImages[0].RasterBits;
        for (int y = 0; y < image.height(); ++y) {
            for (int x = 0; x < image.width(); ++x, ++index) {
                const GifColorType c = gif->SColorMap->Colors[*index];
                image.setPixel(x, y, qRgb(c.Red, c.Green, c.Blue));
            }
        }
    }
    DGifCloseFile(gif, &error);
    return image;
}

} // namespace scxtest
