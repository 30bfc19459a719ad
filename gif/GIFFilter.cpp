#include "GIFFilter.h"

#include "ColorQuant.h"
#include "Replacement.h"
#include "Runs.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <exception>
#include <new>
#include <stdexcept>
#include <string_view>
#include <utility>
#include <vector>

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

// Codes go out lowest bit first. Eight bytes are stored at a time and the write position moves
// past the whole ones, so a code costs neither a loop nor a branch; the buffer keeps eight
// bytes of slack for that.
struct BitPacker {
    std::uint64_t Acc = 0; // bits not yet in a whole byte
    int Bits = 0;
    std::uint8_t* Out = nullptr;

    void Put(std::uint32_t Code, int Width) {
        Acc |= std::uint64_t{Code} << Bits;
        Bits += Width;
        if constexpr (std::endian::native == std::endian::little) {
            std::memcpy(Out, &Acc, sizeof Acc);
        } else {
            for (int i = 0; i < 8; ++i) {
                Out[i] = static_cast<std::uint8_t>(Acc >> 8 * i);
            }
        }
        Out += Bits >> 3;
        Acc >>= Bits & ~7;
        Bits &= 7;
    }
};

// Calls RowFn(r) for every row r in the order the rows are stored: top down, or in the four passes
// of an interlaced image.
template <class Fn> void ForEachRow(std::int32_t Height, bool Interlaced, Fn&& RowFn) {
    if (!Interlaced) {
        for (std::int32_t r = 0; r < Height; ++r) {
            RowFn(r);
        }
        return;
    }
    static constexpr int Start[] = {0, 4, 2, 1};
    static constexpr int Step[] = {8, 8, 4, 2};
    for (int pass = 0; pass < 4; ++pass) {
        for (std::int32_t r = Start[pass]; r < Height; r += Step[pass]) {
            RowFn(r);
        }
    }
}

// The rows of a buffer of Width x Height palette indices.
class BufferRows {
public:
    BufferRows(const std::uint8_t* Pixels, std::int32_t Width) : Pixels_(Pixels), Width_(Width) {}
    [[nodiscard]] const std::uint8_t* Row(std::int32_t R) const {
        return Pixels_ + std::int64_t{R} * Width_;
    }

private:
    const std::uint8_t* Pixels_;
    const std::int32_t Width_;
};

} // namespace

// The state of one compression: the string table, the code widths, the packed bytes waiting
// for their sub-block, and the string being matched. Rows come from a source with
// Row(r) -> pointer to Width indices, valid until the next call. Outside the anonymous
// namespace only so that the table can name it as the one user of its single-probe steps.
class LzwEncoder {
public:
    LzwEncoder(OutStream& Stream, int BitsPerPixel)
        : Stream_(Stream), InitialWidth_(BitsPerPixel > 1 ? BitsPerPixel + 1 : 3),
          ClearCode_(1 << (InitialWidth_ - 1)), EndCode_(ClearCode_ + 1),
          FullCode_(std::min(MaxCode, ClearCode_ + 2 + MaxEntries)) {
        S_.Packer.Out = Buffer_.data();
    }

    template <class RowSource>
    void Run(std::int32_t Height, std::int32_t Width, bool Interlaced, RowSource& Rows) {
        Stream_.WriteByte(static_cast<std::uint8_t>(InitialWidth_ - 1));
        S_.CodeWidth = InitialWidth_;
        EmitClear(S_);
        if (Width > 0 && Height > 0) {
            bool first = true;
            ForEachRow(Height, Interlaced, [&](std::int32_t R) {
                const std::uint8_t* row = Rows.Row(R);
                if (first) {
                    S_.Prefix = row[0]; // the first string is the first pixel
                    S_.RunLength = 1;
                    S_.RunValue = row[0];
                    Compress(row + 1, row + Width);
                    first = false;
                } else {
                    Compress(row, row + Width);
                }
            });
            EmitCode(S_, S_.Prefix);
        }
        EmitCode(S_, static_cast<std::uint32_t>(EndCode_));
        Finish();
    }

private:
    // What changes from pixel to pixel, copied into a local for each row so that it stays in
    // registers.
    struct State {
        std::uint32_t Prefix = 0; // code of the string matched so far
        int NextFreeCode = 0;
        int CodeWidth = 0;
        int WidthLimit = 0;
        BitPacker Packer;
        // A row that ended inside a run of RunValue, with Prefix the string of RunLength of them.
        int RunLength = 0;
        std::uint32_t RunValue = 0;
    };

    void Compress(const std::uint8_t* P, const std::uint8_t* End);
    [[nodiscard]] int SkipRun(State& S, std::uint32_t Value, int Length, std::int64_t Count);
    void Miss(State& S, int Slot, std::uint32_t Key, std::uint32_t Pixel);
    void EmitCode(State& S, std::uint32_t Code);
    void EmitClear(State& S);
    void Finish();
    [[nodiscard]] std::uint8_t* WriteSubBlocks(std::uint8_t* Out);

    OutStream& Stream_;
    THashTable Table_;
    // The entry last added or found under each prefix code, as pixel << 16 | code. In runs and
    // repeated patterns it answers most look-ups without hashing; the table stays the
    // authority. Codes not yet handed out since the last clear are never read.
    std::array<std::uint32_t, 4096> LatestChild_;
    // Per pixel value v, the codes of v, vv, vvv, ... that the table holds: each is added only
    // by a miss on the one before followed by v, so they are always a chain from one up. A run
    // of v then walks it in one step, with the same codes and entries as pixel by pixel.
    std::array<std::vector<std::uint16_t>, 256> Chains_;
    std::array<std::uint16_t, 256> ChainTop_{}; // the last code of each chain, checked per miss

    const int InitialWidth_;
    const int ClearCode_;
    const int EndCode_;
    const int FullCode_; // the next free code at which the table counts as full
    State S_;

    // Packed bytes not yet written: whole sub-blocks go out when the buffer fills.
    static constexpr std::size_t BufferBlocks = 16;
    std::array<std::uint8_t, BufferBlocks * MaxSubBlock + 16> Buffer_{};
};

// One row, or what follows the first pixel in the first.
void LzwEncoder::Compress(const std::uint8_t* P, const std::uint8_t* End) {
    State s = S_;
    std::uint32_t* const latest = LatestChild_.data();
    const int carried = std::exchange(s.RunLength, 0);
    if (carried > 0 && P < End && *P == s.RunValue) {
        const std::uint8_t* q = RunEnd<1>(P, End);
        const int length = SkipRun(s, s.RunValue, carried, q - P);
        if (q == End) {
            s.RunLength = length;
        }
        P = q;
    }
    for (; P < End; ++P) {
        const std::uint32_t pixel = *P;
        const std::uint32_t key = s.Prefix << 8 | pixel;
        // The slot, mostly in the second-level cache, starts loading while the latest child
        // is checked; misses and table hits then wait less for it.
        Table_.Prefetch(key);
        const std::uint32_t recent = latest[s.Prefix];
        if (recent >> 16 == pixel) {
            s.Prefix = recent & 0xFFFF;
            continue;
        }
        // One probe serves both the look-up and, on a miss, the insertion.
        const int slot = Table_.Probe(key);
        if (!Table_.IsEmptySlot(slot)) {
            const std::uint32_t code = Table_.CodeAt(slot);
            latest[s.Prefix] = pixel << 16 | code;
            s.Prefix = code;
            continue;
        }
        Miss(s, slot, key, pixel);
        // The string starts again at this pixel: a run of it from here takes the chain.
        if (P + 1 < End && P[1] == pixel) {
            const std::uint8_t* q = RunEnd<1>(P, End);
            const int length = SkipRun(s, pixel, 1, q - P - 1);
            if (q == End) { // the next row may go on with it
                s.RunLength = length;
                s.RunValue = pixel;
            }
            P = q - 1;
        }
    }
    S_ = s;
}

// Prefix is Value repeated Length times, and Count more of Value follow. Up to the top of the
// chain every step is a hit that changes nothing; past it the plain loop would miss, emit the
// top and add the next string of the chain. Returns how many of Value Prefix then holds.
inline int LzwEncoder::SkipRun(State& S, std::uint32_t Value, int Length, std::int64_t Count) {
    const std::vector<std::uint16_t>& chain = Chains_[Value];
    for (;;) {
        const auto step =
            static_cast<int>(std::min<std::int64_t>(Count, std::ssize(chain) - Length));
        Length += step;
        Count -= step;
        S.Prefix = chain[static_cast<std::size_t>(Length - 1)];
        if (Count == 0) {
            break;
        }
        const std::uint32_t key = S.Prefix << 8 | Value;
        Miss(S, Table_.Probe(key), key, Value);
        Length = 1;
        --Count;
    }
    return Length;
}

// Prefix followed by Pixel is not in the table (Slot is where it goes): emit Prefix, add the
// string or clear a full table, and start again at Pixel.
inline void LzwEncoder::Miss(State& S, int Slot, std::uint32_t Key, std::uint32_t Pixel) {
    EmitCode(S, S.Prefix);
    if (S.NextFreeCode >= FullCode_) {
        EmitClear(S);
    } else {
        const auto code = static_cast<std::uint16_t>(S.NextFreeCode++);
        Table_.StoreAt(Slot, Key, code);
        LatestChild_[S.Prefix] = Pixel << 16 | code;
        LatestChild_[code] = NoChild;
        if (ChainTop_[Pixel] == S.Prefix) {
            ChainTop_[Pixel] = code;
            Chains_[Pixel].push_back(code);
        }
    }
    S.Prefix = Pixel;
}

inline void LzwEncoder::EmitCode(State& S, std::uint32_t Code) {
    S.Packer.Put(Code, S.CodeWidth);
    // Widen after the code is packed and before the caller adds its entry, as a decoder does.
    if (S.NextFreeCode > S.WidthLimit) [[unlikely]] {
        ++S.CodeWidth;
        S.WidthLimit = S.CodeWidth == 12 ? 4096 : CodeLimit(S.CodeWidth);
    }
    if (S.Packer.Out >= Buffer_.data() + BufferBlocks * MaxSubBlock) [[unlikely]] {
        S.Packer.Out = WriteSubBlocks(S.Packer.Out);
    }
}

// The clear code goes out at the old width; then the width and the table start again.
void LzwEncoder::EmitClear(State& S) {
    Table_.Reset();
    std::fill_n(LatestChild_.begin(), ClearCode_, NoChild);
    for (std::uint16_t v = 0; v < Chains_.size(); ++v) {
        Chains_[v].assign(1, v);
        ChainTop_[v] = v;
    }
    S.NextFreeCode = ClearCode_ + 2;
    S.Packer.Put(static_cast<std::uint32_t>(ClearCode_), S.CodeWidth);
    S.CodeWidth = InitialWidth_;
    S.WidthLimit = CodeLimit(InitialWidth_);
    if (S.Packer.Out >= Buffer_.data() + BufferBlocks * MaxSubBlock) {
        S.Packer.Out = WriteSubBlocks(S.Packer.Out);
    }
}

// Writes the whole sub-blocks of the bytes before Out and moves the rest to the front; returns
// where packing goes on.
std::uint8_t* LzwEncoder::WriteSubBlocks(std::uint8_t* Out) {
    const std::uint8_t* p = Buffer_.data();
    for (; Out - p >= MaxSubBlock; p += MaxSubBlock) {
        Stream_.WriteByte(static_cast<std::uint8_t>(MaxSubBlock));
        Stream_.Write(std::span(p, MaxSubBlock));
    }
    // The bytes past Out hold nothing yet but the bits of the partial byte, which move too.
    const std::size_t rest = static_cast<std::size_t>(Out - p);
    std::memmove(Buffer_.data(), p, rest + 8);
    return Buffer_.data() + rest;
}

// The last partial byte, the remaining sub-blocks and the block terminator; an error before
// this skips the terminator.
void LzwEncoder::Finish() {
    std::uint8_t* out = S_.Packer.Out + (S_.Packer.Bits > 0 ? 1 : 0);
    out = WriteSubBlocks(out);
    if (out > Buffer_.data()) {
        const auto count = static_cast<std::size_t>(out - Buffer_.data());
        Stream_.WriteByte(static_cast<std::uint8_t>(count));
        Stream_.Write(std::span(Buffer_.data(), count));
    }
    Stream_.WriteByte(0);
}

void LzwCompress(OutStream& Stream, std::int32_t Height, std::int32_t Width, bool Interlaced,
                 const std::uint8_t* Pixels, int BitsPerPixel) {
    if (BitsPerPixel < 1 || BitsPerPixel > 8) {
        throw std::invalid_argument("LzwCompress: BitsPerPixel must lie in 1..8");
    }
    LzwEncoder encoder(Stream, BitsPerPixel);
    if (Pixels == nullptr) {
        Height = 0;
    }
    BufferRows rows(Pixels, Width);
    encoder.Run(Height, Width, Interlaced, rows);
}

// ---------------------------------------------------------------------------------------------
// GIF file writer

void CheckGifSize(std::int32_t Width, std::int32_t Height) {
    if (Width > MaxSide || Height > MaxSide) {
        throw Error("Image too large for a GIF file (" + std::to_string(Width) + " x " +
                    std::to_string(Height) + " pixels; at most " + std::to_string(MaxSide) + " x " +
                    std::to_string(MaxSide) + ")");
    }
}

namespace {

constexpr std::size_t HeadBytes = 799; // everything before the LZW minimum code size

void CheckSize(const BitmapView& Bitmap) {
    CheckGifSize(Bitmap.Width, Bitmap.Height);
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

// One row's palette indices, pixel by pixel with no branch on the colour, except that eight
// pixels equal to the one before them reuse its index: a test per eight pixels, which a
// background passes for long stretches and a photo almost never.
void IndexRow(IndexCache& Cache, const std::uint8_t* Px, std::int32_t Width, std::uint8_t* Out) {
    constexpr std::int32_t Group = 8;
    std::int32_t c = 0;
    for (; c + Group <= Width; c += Group) {
        const std::uint8_t* p = Px + 3 * std::ptrdiff_t{c};
        // Each byte of the 24 equals the byte three before it.
        if (c > 0 && Load64(p) == Load64(p - 3) && Load64(p + 8) == Load64(p + 5) &&
            Load64(p + 16) == Load64(p + 13)) {
            std::memset(Out + c, Out[c - 1], Group);
            continue;
        }
        for (std::int32_t k = 0; k < Group; ++k) {
            Out[c + k] = Cache.Index(p + 3 * k);
        }
    }
    for (; c < Width; ++c) {
        Out[c] = Cache.Index(Px + 3 * std::ptrdiff_t{c});
    }
}

// Builds the tree of Bitmap's colours and puts its palette into slots FirstIndex..LastIndex.
void BuildPalette(OctQuant& Quant, std::span<std::uint8_t, PaletteBytes> Palette, int FirstIndex,
                  int LastIndex) {
    if (!Quant.BuildTree()) {
        throw std::bad_alloc();
    }
    Quant.GetPalette(Palette);
    // Colour j moves to slot j + FirstIndex, copied from the top so nothing is overwritten first.
    const auto entries = Palette.begin() + (LastIndex - FirstIndex + 1) * 3;
    std::copy_backward(Palette.begin(), entries, entries + FirstIndex * 3);
}

// The palette indices of a picture, one row at a time as the compressor reads them, so that no
// picture-sized buffer of indices is needed.
class IndexedRows {
public:
    IndexedRows(const OctQuant& Quant, const BitmapView& Bitmap, int FirstIndex)
        : Cache_(Quant, FirstIndex), Bitmap_(Bitmap),
          Row_(static_cast<std::size_t>(std::max(Bitmap.Width, 0))) {}

    [[nodiscard]] const std::uint8_t* Row(std::int32_t R) {
        IndexRow(Cache_, Bitmap_.Row(R), Bitmap_.Width, Row_.data());
        return Row_.data();
    }

private:
    IndexCache Cache_;
    const BitmapView Bitmap_;
    std::vector<std::uint8_t> Row_;
};

} // namespace

void BuildIndexedImage(const BitmapView& Bitmap, std::span<std::uint8_t, PaletteBytes> Palette,
                       std::span<std::uint8_t> Pixels, int FirstIndex, int LastIndex) {
    CheckSize(Bitmap);
    if (FirstIndex < 0 || LastIndex > 255 || FirstIndex > LastIndex) {
        throw std::invalid_argument("BuildIndexedImage: palette slots out of range");
    }
    if (Pixels.size() < std::size_t(Bitmap.Width) * std::size_t(Bitmap.Height)) {
        throw std::invalid_argument("BuildIndexedImage: pixel buffer too small");
    }
    OctQuant quant(Bitmap, LastIndex - FirstIndex + 1);
    BuildPalette(quant, Palette, FirstIndex, LastIndex);
    IndexCache cache(quant, FirstIndex);
    for (std::int32_t r = 0; r < Bitmap.Height; ++r) {
        IndexRow(cache, Bitmap.Row(r), Bitmap.Width,
                 Pixels.data() + std::size_t(r) * std::size_t(Bitmap.Width));
    }
    quant.DeleteTree();
}

void WriteGif(OutStream& Stream, const BitmapView& Bitmap, bool Interlaced, std::uint16_t Delay,
              bool Transparent, std::uint32_t BackgroundRGB, std::int32_t Left, std::int32_t Top) {
    CheckSize(Bitmap);
    const auto w = static_cast<std::uint32_t>(Bitmap.Width);
    const auto h = static_cast<std::uint32_t>(Bitmap.Height);
    std::array<std::uint8_t, PaletteBytes> palette{};
    OctQuant quant(Bitmap, 255);
    BuildPalette(quant, palette, 1, 255);
    palette[0] = static_cast<std::uint8_t>(BackgroundRGB >> 16); // slot 0: the background
    palette[1] = static_cast<std::uint8_t>(BackgroundRGB >> 8);
    palette[2] = static_cast<std::uint8_t>(BackgroundRGB);
    WriteHead(Stream, w, h, palette, Interlaced, Delay, Transparent, Left, Top);
    // The same bytes as BuildIndexedImage followed by LzwCompress, indexed as compressed.
    IndexedRows rows(quant, Bitmap, 1);
    LzwEncoder(Stream, 8).Run(Bitmap.Height, Bitmap.Width, Interlaced, rows);
    Stream.WriteByte(0x3B); // trailer
}

namespace {

// The replacement's messages are those the writer shows; only the type is the encoder's. What
// the system said of the failure stays nested below it.
template <typename Action> decltype(auto) AsGifError(const Action& Do) {
    try {
        return Do();
    } catch (const files::Error& e) {
        std::throw_with_nested(Error(e.what()));
    }
}

// A GIF file through the program's one way of replacing a file (files::Replacement): nothing of
// it reaches the name before Commit(), and an error leaves any older file whole.
class FileStream final : public OutStream {
public:
    // Throws "Cannot create file <FileName>" when the target may not be replaced or the
    // temporary file cannot be made.
    explicit FileStream(std::string FileName)
        : File_(AsGifError([&] { return files::Replacement(std::move(FileName)); })) {}

    void Write(std::span<const std::uint8_t> Data) override {
        AsGifError([&] { File_.Write(Data); });
    }
    // Flushes the file to disk where it replaces one, and renames it over the target.
    void Commit() {
        AsGifError([&] { File_.Commit(); });
    }

private:
    files::Replacement File_;
};

} // namespace

void WriteGifFile(const std::string& FileName, const BitmapView& Bitmap, bool Interlaced,
                  std::uint16_t Delay, bool Transparent, std::uint32_t BackgroundRGB,
                  std::int32_t Left, std::int32_t Top) {
    CheckSize(Bitmap); // before the file exists
    FileStream file(FileName);
    WriteGif(file, Bitmap, Interlaced, Delay, Transparent, BackgroundRGB, Left, Top);
    file.Commit();
}

} // namespace gif
