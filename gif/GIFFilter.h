#pragma once
// GIF89a writer: one image, a 256-entry global colour table with slot 0 for the background,
// one graphic control extension, LZW data in sub-blocks of at most 254 bytes.

#include "Bitmap.h"
#include "Stream.h"

#include <array>
#include <cstdint>
#include <memory>
#include <span>
#include <string>

namespace gif {

// The widest and tallest picture a GIF can hold: the descriptor's width and height are 16 bits.
inline constexpr std::int32_t MaxSide = 65535;

// Throws the writer's gif::Error for a picture wider or taller than MaxSide.
void CheckGifSize(std::int32_t Width, std::int32_t Height);

// Writes Bitmap to FileName, replacing any file there only once the new one is complete.
// BackgroundRGB is packed 0x00RRGGBB. Throws gif::Error.
void WriteGifFile(const std::string& FileName, const BitmapView& Bitmap, bool Interlaced,
                  std::uint16_t Delay, bool Transparent, std::uint32_t BackgroundRGB,
                  std::int32_t Left, std::int32_t Top);

// The same file, written to any sink.
void WriteGif(OutStream& Stream, const BitmapView& Bitmap, bool Interlaced, std::uint16_t Delay,
              bool Transparent, std::uint32_t BackgroundRGB, std::int32_t Left, std::int32_t Top);

// Quantizes Bitmap into Palette slots FirstIndex..LastIndex and fills Pixels (Width x Height)
// with the indices of its colours. WriteGif indexes each row only as it compresses it, which
// gives the same bytes as this buffer compressed by LzwCompress; the tests and the benchmarks
// compare the two.
void BuildIndexedImage(const BitmapView& Bitmap, std::span<std::uint8_t, PaletteBytes> Palette,
                       std::span<std::uint8_t> Pixels, int FirstIndex, int LastIndex);

// The LZW string table: open addressing over a prime number of 32-bit slots, each holding
// key << 12 | code, where key = prefix code * 256 + pixel. No key reaches 0xFFFFF, so a slot
// whose top 20 bits are all set is empty, and a reset is one fill with 0xFF bytes.
class THashTable {
public:
    static constexpr int SlotCount = 8009;

    THashTable();
    void Reset();
    // Stores a key known to be absent.
    void Add(std::uint32_t Key, std::uint16_t Code);
    // The code stored for Key, or -1.
    [[nodiscard]] std::int16_t Find(std::uint32_t Key) const;

private:
    // The compressor's inner loop probes once for both the look-up and the insertion.
    friend class LzwEncoder;

    [[nodiscard]] static int HomeSlot(std::uint32_t Key) {
        return static_cast<int>(((Key >> 4) ^ Key) % SlotCount);
    }
    // Doubling modulo the prime: 4004 distinct slots from any start but 0, which leads to 8008.
    [[nodiscard]] static int NextSlot(int Slot) {
        const int step = Slot == 0 ? 1 : SlotCount - Slot;
        const int next = Slot - step;
        return next < 0 ? next + SlotCount : next;
    }

    // The slot that holds Key or, failing that, the first empty one on its probe sequence.
    // Find and Add in one probe, for the compressor's inner loop.
    [[nodiscard]] int Probe(std::uint32_t Key) const {
        int slot = HomeSlot(Key);
        while (!IsEmptySlot(slot) && (*Slots_)[slot] >> 12 != Key) {
            slot = NextSlot(slot);
        }
        return slot;
    }
    // Starts loading Key's home slot, for a look-up that may follow.
    void Prefetch(std::uint32_t Key) const { __builtin_prefetch(&(*Slots_)[HomeSlot(Key)]); }
    [[nodiscard]] bool IsEmptySlot(int Slot) const {
        return ((*Slots_)[Slot] & 0xFFFFF000) == 0xFFFFF000;
    }
    [[nodiscard]] std::uint16_t CodeAt(int Slot) const {
        return static_cast<std::uint16_t>((*Slots_)[Slot] & 0xFFF);
    }
    void StoreAt(int Slot, std::uint32_t Key, std::uint16_t Code) {
        (*Slots_)[Slot] = Key << 12 | (Code & 0xFFFu);
    }

    std::unique_ptr<std::array<std::uint32_t, SlotCount>> Slots_;
};

// Appends the minimum code size, the LZW data sub-blocks and the block terminator.
// Pixels may be null; values must lie below 2^max(BitsPerPixel, 2).
void LzwCompress(OutStream& Stream, std::int32_t Height, std::int32_t Width, bool Interlaced,
                 const std::uint8_t* Pixels, int BitsPerPixel);

} // namespace gif
