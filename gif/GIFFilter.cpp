#include "GIFFilter.h"

#include "ColorQuant.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <stdexcept>
#include <string_view>

namespace gif {

// ---------------------------------------------------------------------------------------------
// String table

THashTable::THashTable() : Slots_(std::make_unique<std::array<std::uint32_t, SlotCount>>()) {
    Reset();
}

void THashTable::Reset() {
    std::memset(Slots_->data(), 0xFF, sizeof(*Slots_));
}

void THashTable::Add(std::uint32_t Key, std::uint16_t Code) {
    int slot = HomeSlot(Key);
    while (!IsEmptySlot(slot)) {
        slot = NextSlot(slot);
    }
    StoreAt(slot, Key, Code);
}

std::int16_t THashTable::Find(std::uint32_t Key) const {
    const int slot = Probe(Key);
    return IsEmptySlot(slot) ? std::int16_t{-1} : static_cast<std::int16_t>(CodeAt(slot));
}

// ---------------------------------------------------------------------------------------------
// LZW compressor

namespace {

constexpr int MaxCode = 4095;
constexpr int MaxSubBlock = 254;
// A probe sequence visits 4004 slots, so with at most 4003 entries every probe meets an empty
// slot and ends. With 7 or 8 bits per pixel code 4095 comes first; narrower pixels, whose codes
// start lower, get their clear code at this count instead, a little early.
constexpr int MaxEntries = 4003;

constexpr std::uint32_t NoChild = 0xFFFFFFFF; // matches no pixel

constexpr int CodeLimit(int Width) {
    return (1 << Width) - 1;
}

// The state of one compression: code widths, bit packer, sub-block staging and pixel order.
class LzwEncoder {
public:
    LzwEncoder(OutStream& Stream, std::int32_t Height, std::int32_t Width, bool Interlaced,
               const std::uint8_t* Pixels, int BitsPerPixel)
        : Stream_(Stream), InitialWidth_(BitsPerPixel > 1 ? BitsPerPixel + 1 : 3),
          CodeWidth_(InitialWidth_), WidthLimit_(CodeLimit(InitialWidth_)),
          ClearCode_(1 << (InitialWidth_ - 1)), EndCode_(ClearCode_ + 1),
          FullCode_(std::min(MaxCode, ClearCode_ + 2 + MaxEntries)), Pixels_(Pixels), Width_(Width),
          Height_(Height), Interlaced_(Interlaced),
          RunCounter_(Interlaced ? std::int64_t{Width} : std::int64_t{Width} * Height) {}

    void Run();

private:
    bool NextPixel();
    void EmitCode(int Code);
    void EmitClear();
    void Stage(std::uint8_t Byte);
    void Flush();

    OutStream& Stream_;
    THashTable Table_;
    // The entry last added or found under each prefix code, as pixel << 16 | code. In runs and
    // repeated patterns it answers most look-ups without hashing; the table stays the
    // authority. Codes not yet handed out since the last clear are never read.
    std::array<std::uint32_t, 4096> LatestChild_;

    // Code widths.
    const int InitialWidth_;
    int CodeWidth_;
    int WidthLimit_;
    const int ClearCode_;
    const int EndCode_;
    const int FullCode_; // the next free code at which the table counts as full
    int NextFreeCode_ = 0;
    bool ResetFlag_ = false;

    // Bit packing, lowest bit first, into the bytes of the sub-block being filled.
    std::uint32_t Accumulator_ = 0;
    int BitCount_ = 0;
    std::array<std::uint8_t, 256> Staging_{};
    int StagedBytes_ = 0;

    // Pixel order.
    const std::uint8_t* Pixels_;
    const std::int32_t Width_;
    const std::int32_t Height_;
    const bool Interlaced_;
    std::int64_t ReadPos_ = 1;
    std::int64_t RunCounter_;
    std::int32_t Row_ = 0;
    int Pass_ = 1;
};

void LzwEncoder::Run() {
    Stream_.WriteByte(static_cast<std::uint8_t>(InitialWidth_ - 1));
    EmitClear();
    if (Pixels_ != nullptr && Width_ > 0 && Height_ > 0) {
        std::uint32_t prefix = Pixels_[0];
        while (NextPixel()) {
            const std::uint32_t pixel = Pixels_[ReadPos_++];
            const std::uint32_t recent = LatestChild_[prefix];
            if (recent >> 16 == pixel) {
                prefix = recent & 0xFFFF;
                continue;
            }
            const std::uint32_t key = prefix << 8 | pixel;
            // One probe serves both the look-up and, on a miss, the insertion.
            const int slot = Table_.Probe(key);
            if (!Table_.IsEmptySlot(slot)) {
                const std::uint32_t code = Table_.CodeAt(slot);
                LatestChild_[prefix] = pixel << 16 | code;
                prefix = code;
                continue;
            }
            EmitCode(static_cast<int>(prefix));
            if (NextFreeCode_ >= FullCode_) {
                EmitClear();
            } else {
                const auto code = static_cast<std::uint16_t>(NextFreeCode_++);
                Table_.StoreAt(slot, key, code);
                LatestChild_[prefix] = pixel << 16 | code;
                LatestChild_[code] = NoChild;
            }
            prefix = pixel;
        }
        EmitCode(static_cast<int>(prefix));
    }
    EmitCode(EndCode_);
    Stream_.WriteByte(0); // block terminator; an error above skips it
}

// Whether another pixel follows; at the end of a row, moves the read position to the next row.
inline bool LzwEncoder::NextPixel() {
    if (--RunCounter_ > 0) {
        return true;
    }
    if (!Interlaced_) {
        return false;
    }
    static constexpr int Step[] = {0, 8, 8, 4, 2};
    static constexpr int Start[] = {0, 0, 4, 2, 1};
    RunCounter_ = Width_;
    Row_ += Step[Pass_];
    while (Row_ >= Height_ && Pass_ != 4) {
        ++Pass_;
        Row_ = Start[Pass_];
    }
    if (Row_ >= Height_) {
        return false;
    }
    ReadPos_ = std::int64_t{Row_} * Width_;
    return true;
}

inline void LzwEncoder::EmitCode(int Code) {
    Accumulator_ |= static_cast<std::uint32_t>(Code) << BitCount_;
    BitCount_ += CodeWidth_;
    while (BitCount_ >= 8) {
        Stage(static_cast<std::uint8_t>(Accumulator_));
        Accumulator_ >>= 8;
        BitCount_ -= 8;
    }
    // Widen after the code is packed and before the caller adds its entry, as a decoder does.
    if (NextFreeCode_ > WidthLimit_ || ResetFlag_) {
        if (ResetFlag_) {
            CodeWidth_ = InitialWidth_;
            WidthLimit_ = CodeLimit(CodeWidth_);
            ResetFlag_ = false;
        } else {
            ++CodeWidth_;
            WidthLimit_ = CodeWidth_ == 12 ? 4096 : CodeLimit(CodeWidth_);
        }
    }
    if (Code == EndCode_) {
        if (BitCount_ > 0) {
            Staging_[StagedBytes_++] = static_cast<std::uint8_t>(Accumulator_);
            Accumulator_ = 0;
            BitCount_ = 0;
        }
        if (StagedBytes_ > 0) {
            Flush();
        }
    }
}

void LzwEncoder::EmitClear() {
    Table_.Reset();
    std::fill_n(LatestChild_.begin(), ClearCode_, NoChild);
    NextFreeCode_ = ClearCode_ + 2;
    ResetFlag_ = true; // the clear code goes out at the old width, then the width resets
    EmitCode(ClearCode_);
}

inline void LzwEncoder::Stage(std::uint8_t Byte) {
    Staging_[StagedBytes_++] = Byte;
    if (StagedBytes_ >= MaxSubBlock) {
        Flush();
    }
}

// Sub-blocks of at most 254 data bytes: a length byte, then the data in one write.
void LzwEncoder::Flush() {
    for (int done = 0; done < StagedBytes_;) {
        const int count = std::min(StagedBytes_ - done, MaxSubBlock);
        Stream_.WriteByte(static_cast<std::uint8_t>(count));
        Stream_.Write(std::span(Staging_).subspan(done, count));
        done += count;
    }
    StagedBytes_ = 0;
}

} // namespace

void LzwCompress(OutStream& Stream, std::int32_t Height, std::int32_t Width, bool Interlaced,
                 const std::uint8_t* Pixels, int BitsPerPixel) {
    if (BitsPerPixel < 1 || BitsPerPixel > 8) {
        throw std::invalid_argument("LzwCompress: BitsPerPixel must lie in 1..8");
    }
    LzwEncoder(Stream, Height, Width, Interlaced, Pixels, BitsPerPixel).Run();
}

// ---------------------------------------------------------------------------------------------
// GIF file writer

namespace {

constexpr std::int32_t MaxSide = 65535;
constexpr std::size_t PaletteBytes = 768;
constexpr std::size_t HeadBytes = 799; // everything before the LZW minimum code size

void CheckSize(const BitmapView& Bitmap) {
    if (Bitmap.Width > MaxSide || Bitmap.Height > MaxSide) {
        throw Error("Image too large for a GIF file (" + std::to_string(Bitmap.Width) + " x " +
                    std::to_string(Bitmap.Height) + " pixels; at most 65535 x 65535)");
    }
    if (Bitmap.Width < 0 || Bitmap.Height < 0) {
        throw std::invalid_argument("BitmapView with a negative size");
    }
}

// Gathers the fixed fields before the image data, so that they go out in one write.
class HeadBuilder {
public:
    void U8(unsigned Value) { Bytes_[Size_++] = static_cast<std::uint8_t>(Value); }
    void U16(unsigned Value) { // little-endian, low 16 bits
        U8(Value & 0xFF);
        U8(Value >> 8 & 0xFF);
    }
    void Text(std::string_view Chars) {
        for (const char c : Chars) {
            U8(static_cast<unsigned char>(c));
        }
    }
    void Table(std::span<const std::uint8_t, PaletteBytes> Palette) {
        std::copy(Palette.begin(), Palette.end(), Bytes_.begin() + Size_);
        Size_ += Palette.size();
    }
    [[nodiscard]] std::span<const std::uint8_t> Bytes() const {
        return std::span(Bytes_).first(Size_);
    }

private:
    std::array<std::uint8_t, HeadBytes> Bytes_{};
    std::size_t Size_ = 0;
};

// Offsets 0..798 of the file, one field a line.
void WriteHead(OutStream& Stream, std::uint32_t W, std::uint32_t H,
               std::span<const std::uint8_t, PaletteBytes> Palette, bool Interlaced,
               std::uint16_t Delay, bool Transparent, std::int32_t Left, std::int32_t Top) {
    HeadBuilder b;
    b.Text("GIF89a");                        // 0    signature and version
    b.U16(W);                                // 6    logical screen width
    b.U16(H);                                // 8    logical screen height
    b.U8(0xF7);                              // 10   global table, 8 bits per primary, 256 entries
    b.U8(0);                                 // 11   background colour index
    b.U8(0);                                 // 12   pixel aspect ratio
    b.Table(Palette);                        // 13   global colour table, 256 x (red, green, blue)
    b.U8(0x21);                              // 781  extension introducer
    b.U8(0xF9);                              // 782  graphic control label
    b.U8(4);                                 // 783  block size
    b.U8(0x08 | (Transparent ? 1 : 0));      // 784  restore to background; transparent flag
    b.U16(Delay);                            // 785  delay time, 1/100 s
    b.U8(0);                                 // 787  transparent colour index
    b.U8(0);                                 // 788  block terminator
    b.U8(0x2C);                              // 789  image separator
    b.U16(static_cast<std::uint32_t>(Left)); // 790  image left position
    b.U16(static_cast<std::uint32_t>(Top));  // 792  image top position
    b.U16(W);                                // 794  image width
    b.U16(H);                                // 796  image height
    b.U8(Interlaced ? 0x40 : 0);             // 798  interlace flag; no local table
    Stream.Write(b.Bytes());
}

// Pixels[i] = PaletteIndex + FirstIndex, with one descent of the tree per colour cell rather
// than per pixel. A pixel's descent ends at LeafLevel or above, so its entry depends only on the
// top LeafLevel bits of each channel: colours that agree there share one cached answer. Every
// pixel takes the same few steps, with no branch to mispredict at the edges of a run.
class IndexCache {
public:
    IndexCache(const OctQuant& Quant, int FirstIndex)
        : Quant_(Quant), FirstIndex_(FirstIndex), Mask_(CellMask(Quant.LeafLevel())) {
        Keys_->fill(NoKey);
    }

    [[nodiscard]] std::uint8_t Index(const std::uint8_t* Pixel) {
        const std::uint32_t key = (Pixel[0] | Pixel[1] << 8 | Pixel[2] << 16) & Mask_;
        const std::uint32_t line = (key * 2654435761u) >> (32 - LineBits);
        if ((*Keys_)[line] != key) {
            (*Keys_)[line] = key;
            (*Values_)[line] = static_cast<std::uint8_t>(Quant_.PaletteIndex(Pixel) + FirstIndex_);
        }
        return (*Values_)[line];
    }

private:
    static constexpr int LineBits = 14;

    // The top Level bits of blue, green and red.
    static std::uint32_t CellMask(int Level) {
        const int drop = 8 - std::clamp(Level, 1, 8);
        return (0xFFu >> drop << drop) * 0x010101u;
    }

    static constexpr std::uint32_t NoKey = 0xFFFFFFFF; // above every 24-bit colour

    const OctQuant& Quant_;
    const int FirstIndex_;
    const std::uint32_t Mask_;
    std::unique_ptr<std::array<std::uint32_t, 1 << LineBits>> Keys_ =
        std::make_unique<std::array<std::uint32_t, 1 << LineBits>>();
    std::unique_ptr<std::array<std::uint8_t, 1 << LineBits>> Values_ =
        std::make_unique<std::array<std::uint8_t, 1 << LineBits>>();
};

void IndexPixels(const OctQuant& Quant, const BitmapView& Bitmap, std::uint8_t* Pixels,
                 int FirstIndex) {
    IndexCache cache(Quant, FirstIndex);
    for (std::int32_t r = 0; r < Bitmap.Height; ++r) {
        const std::uint8_t* px = Bitmap.Row(r);
        std::uint8_t* out = Pixels + std::size_t(r) * std::size_t(Bitmap.Width);
        for (std::int32_t c = 0; c < Bitmap.Width; ++c, px += 3) {
            out[c] = cache.Index(px);
        }
    }
}

} // namespace

void BuildIndexedImage(const BitmapView& Bitmap, std::span<std::uint8_t, 768> Palette,
                       std::span<std::uint8_t> Pixels, int FirstIndex, int LastIndex) {
    CheckSize(Bitmap);
    if (FirstIndex < 0 || LastIndex > 255 || FirstIndex > LastIndex) {
        throw std::invalid_argument("BuildIndexedImage: palette slots out of range");
    }
    if (Pixels.size() < std::size_t(Bitmap.Width) * std::size_t(Bitmap.Height)) {
        throw std::invalid_argument("BuildIndexedImage: pixel buffer too small");
    }
    OctQuant quant(Bitmap, LastIndex - FirstIndex + 1);
    if (!quant.BuildTree()) {
        throw std::bad_alloc();
    }
    quant.GetPalette(Palette);
    IndexPixels(quant, Bitmap, Pixels.data(), FirstIndex);
    // Colour j moves to slot j + FirstIndex, copied from the top so nothing is overwritten first.
    const auto entries = Palette.begin() + (LastIndex - FirstIndex + 1) * 3;
    std::copy_backward(Palette.begin(), entries, entries + FirstIndex * 3);
    quant.DeleteTree();
}

void WriteGif(OutStream& Stream, const BitmapView& Bitmap, bool Interlaced, std::uint16_t Delay,
              bool Transparent, std::uint32_t BackgroundRGB, std::int32_t Left, std::int32_t Top) {
    CheckSize(Bitmap);
    const auto w = static_cast<std::uint32_t>(Bitmap.Width);
    const auto h = static_cast<std::uint32_t>(Bitmap.Height);
    std::array<std::uint8_t, PaletteBytes> palette{};
    // Every byte is written by BuildIndexedImage, so the buffer need not be zeroed first.
    const std::size_t count = std::size_t(w) * h;
    const auto pixels = std::make_unique_for_overwrite<std::uint8_t[]>(count);
    BuildIndexedImage(Bitmap, palette, std::span(pixels.get(), count), 1, 255);
    palette[0] = static_cast<std::uint8_t>(BackgroundRGB >> 16); // slot 0: the background
    palette[1] = static_cast<std::uint8_t>(BackgroundRGB >> 8);
    palette[2] = static_cast<std::uint8_t>(BackgroundRGB);
    WriteHead(Stream, w, h, palette, Interlaced, Delay, Transparent, Left, Top);
    LzwCompress(Stream, Bitmap.Height, Bitmap.Width, Interlaced, pixels.get(), 8);
    Stream.WriteByte(0x3B); // trailer
}

void WriteGifFile(const std::string& FileName, const BitmapView& Bitmap, bool Interlaced,
                  std::uint16_t Delay, bool Transparent, std::uint32_t BackgroundRGB,
                  std::int32_t Left, std::int32_t Top) {
    CheckSize(Bitmap); // before the file exists
    FileStream file(FileName);
    WriteGif(file, Bitmap, Interlaced, Delay, Transparent, BackgroundRGB, Left, Top);
    file.Commit();
}

} // namespace gif
