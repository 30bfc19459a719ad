#pragma once
// GIF89a writer: one image, a 256-entry global colour table with slot 0 for the background,
// one graphic control extension, LZW data in sub-blocks of at most 254 bytes.

#include "Bitmap.h"
#include "Stream.h"

#include <cstdint>
#include <span>
#include <string>

namespace gif {

// Writes Bitmap to FileName, replacing any file there only once the new one is complete.
// BackgroundRGB is packed 0x00RRGGBB. Throws gif::Error.
void WriteGifFile(const std::string& FileName, const BitmapView& Bitmap, bool Interlaced,
                  std::uint16_t Delay, bool Transparent, std::uint32_t BackgroundRGB,
                  std::int32_t Left, std::int32_t Top);

// The same file, written to any sink.
void WriteGif(OutStream& Stream, const BitmapView& Bitmap, bool Interlaced, std::uint16_t Delay,
              bool Transparent, std::uint32_t BackgroundRGB, std::int32_t Left, std::int32_t Top);

// Quantizes Bitmap into Palette slots FirstIndex..LastIndex and fills Pixels (Width x Height).
void BuildIndexedImage(const BitmapView& Bitmap, std::span<std::uint8_t, 768> Palette,
                       std::span<std::uint8_t> Pixels, int FirstIndex, int LastIndex);

// Appends the minimum code size, the LZW data sub-blocks and the block terminator.
// Pixels may be null; values must lie below 2^max(BitsPerPixel, 2).
void LzwCompress(OutStream& Stream, std::int32_t Height, std::int32_t Width, bool Interlaced,
                 const std::uint8_t* Pixels, int BitsPerPixel);

} // namespace gif
