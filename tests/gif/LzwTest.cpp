// The LZW compressor and its string table, checked against a small decoder written here from
// the GIF89a rules (a second opinion besides giflib, which sees only whole files).

#include "GIFFilter.h"

#include <cstdint>
#include <gtest/gtest.h>
#include <ostream>
#include <random>
#include <set>
#include <string>
#include <vector>

namespace {

using Bytes = std::vector<std::uint8_t>;

struct Code {
    int Value;
    int Width;
};

// The image data of one GIF image, taken apart.
struct Decoded {
    int MinCodeSize = 0;
    std::vector<int> BlockSizes;
    std::vector<Code> Codes; // every code read, with the width it was read at
    Bytes Pixels;
};

// Reads the minimum code size and the sub-blocks up to the terminator, then decodes the codes
// with the widths a decoder uses. Fails the test on anything malformed.
Decoded Decode(const Bytes& Data) {
    Decoded d;
    EXPECT_FALSE(Data.empty());
    if (Data.empty()) {
        return d;
    }
    d.MinCodeSize = Data[0];
    Bytes bits;
    std::size_t pos = 1;
    while (pos < Data.size() && Data[pos] != 0) {
        const int n = Data[pos];
        EXPECT_LE(pos + 1 + n, Data.size());
        if (pos + 1 + n > Data.size()) {
            return d;
        }
        d.BlockSizes.push_back(n);
        bits.insert(bits.end(), Data.begin() + pos + 1, Data.begin() + pos + 1 + n);
        pos += 1 + n;
    }
    EXPECT_EQ(pos + 1, Data.size()) << "terminator missing or bytes after it";

    const int clear = 1 << d.MinCodeSize;
    const int end = clear + 1;
    std::vector<Bytes> table(4096);
    int width = d.MinCodeSize + 1;
    int next = clear + 2;
    int prev = -1;
    for (int i = 0; i < clear; ++i) {
        table[i] = {static_cast<std::uint8_t>(i)};
    }
    std::size_t bitPos = 0;
    for (;;) {
        if (bitPos + width > bits.size() * 8) {
            ADD_FAILURE() << "data ends without an end code";
            return d;
        }
        int code = 0;
        for (int b = 0; b < width; ++b, ++bitPos) {
            code |= (bits[bitPos / 8] >> (bitPos % 8) & 1) << b;
        }
        d.Codes.push_back({code, width});
        if (code == clear) {
            width = d.MinCodeSize + 1;
            next = clear + 2;
            prev = -1;
            continue;
        }
        if (code == end) {
            break;
        }
        if (prev < 0) {
            EXPECT_LT(code, clear) << "first code after a clear must be a pixel";
            d.Pixels.insert(d.Pixels.end(), table[code].begin(), table[code].end());
            prev = code;
            continue;
        }
        Bytes entry;
        if (code < next) {
            entry = table[code];
        } else if (code == next) {
            entry = table[prev];
            entry.push_back(table[prev][0]);
        } else {
            ADD_FAILURE() << "code " << code << " beyond the table (" << next << ")";
            return d;
        }
        if (next < 4096) {
            table[next] = table[prev];
            table[next].push_back(entry[0]);
            ++next;
            if (next == 1 << width && width < 12) {
                ++width;
            }
        }
        d.Pixels.insert(d.Pixels.end(), entry.begin(), entry.end());
        prev = code;
    }
    // The bits after the end code, up to the next byte, are zero.
    for (; bitPos % 8 != 0; ++bitPos) {
        EXPECT_EQ(bits[bitPos / 8] >> (bitPos % 8) & 1, 0);
    }
    EXPECT_EQ(bitPos / 8, bits.size()) << "whole bytes after the end code";
    return d;
}

Bytes Compress(const Bytes& Pixels, int W, int H, bool Interlaced = false, int Bpp = 8) {
    gif::MemoryStream s;
    gif::LzwCompress(s, H, W, Interlaced, Pixels.empty() ? nullptr : Pixels.data(), Bpp);
    return s.Bytes();
}

// No two neighbours repeat a pair for the first 32768 pixels, so every pixel after the first is
// a miss and every code written is a single pixel value.
Bytes DistinctPairs(int Count) {
    Bytes p(Count);
    for (int i = 0; i < Count; ++i) {
        p[i] = static_cast<std::uint8_t>((i % 256) * (2 * (i / 256) + 1));
    }
    return p;
}

// The slot a key's probe starts from, as the table documents it: the tests use it only to
// choose keys that collide.
int HomeOf(std::uint32_t Key) {
    return static_cast<int>(((Key >> 4) ^ Key) % gif::THashTable::SlotCount);
}

// Every key in 0..0xFFEFF whose probe starts at Home, in order.
std::vector<std::uint32_t> KeysAt(int Home) {
    std::vector<std::uint32_t> keys;
    for (std::uint32_t k = 0; k <= 0xFFEFF; ++k) {
        if (HomeOf(k) == Home) {
            keys.push_back(k);
        }
    }
    return keys;
}

TEST(HashTable, FindsWhatWasAddedAlongCollisionChains) {
    // Slot 0 steps to 8008 and every other slot doubles; a chain through either must hold.
    for (const int home : {HomeOf(0x12345), 0, 4004}) {
        SCOPED_TRACE(home);
        gif::THashTable t;
        const std::vector<std::uint32_t> keys = KeysAt(home);
        ASSERT_GT(keys.size(), 100u);
        for (std::size_t i = 0; i < keys.size(); ++i) {
            ASSERT_EQ(t.Find(keys[i]), -1);
            t.Add(keys[i], static_cast<std::uint16_t>(4095 - i));
        }
        for (std::size_t i = 0; i < keys.size(); ++i) {
            ASSERT_EQ(t.Find(keys[i]), static_cast<std::int16_t>(4095 - i));
        }
        t.Reset();
        for (const auto k : keys) {
            ASSERT_EQ(t.Find(k), -1);
        }
    }
    gif::THashTable t;
    EXPECT_EQ(t.Find(0xFFEFF), -1); // the largest key is not mistaken for an empty slot
    t.Add(0xFFEFF, 0);
    EXPECT_EQ(t.Find(0xFFEFF), 0);
}

// The compressor holds at most 4003 entries: at that load every key stays findable and every
// look-up of an absent key still ends.
TEST(HashTable, AFullTableAnswersEveryLookUp) {
    gif::THashTable t;
    std::mt19937 random(7);
    std::vector<std::uint32_t> keys;
    std::set<std::uint32_t> seen;
    while (keys.size() < 4003) {
        const std::uint32_t k = random() % 0xFFF00;
        if (seen.insert(k).second) {
            keys.push_back(k);
            t.Add(k, static_cast<std::uint16_t>(keys.size() % 4096));
        }
    }
    for (std::size_t i = 0; i < keys.size(); ++i) {
        ASSERT_EQ(t.Find(keys[i]), static_cast<std::int16_t>((i + 1) % 4096));
    }
    int absent = 0;
    for (std::uint32_t k = 0; k < 0xFFF00 && absent < 20000; k += 7) {
        if (!seen.contains(k)) {
            ASSERT_EQ(t.Find(k), -1);
            ++absent;
        }
    }
}

struct EmptyCase {
    const char* Name;
    bool WithPixels;
    int W;
    int H;
    bool Interlaced;
};

void PrintTo(const EmptyCase& C, std::ostream* Out) {
    *Out << C.Name;
}

class LzwEmptyInput : public testing::TestWithParam<EmptyCase> {};

TEST_P(LzwEmptyInput, GivesClearAndEndOnly) {
    const auto& c = GetParam();
    const Bytes pixels(16, 1);
    gif::MemoryStream s;
    gif::LzwCompress(s, c.H, c.W, c.Interlaced, c.WithPixels ? pixels.data() : nullptr, 8);
    EXPECT_EQ(s.Bytes(), (Bytes{0x08, 0x03, 0x00, 0x03, 0x02, 0x00}));
}

INSTANTIATE_TEST_SUITE_P(Cases, LzwEmptyInput,
                         testing::Values(EmptyCase{"Null", false, 0, 0, false},
                                         EmptyCase{"NullWithSize", false, 4, 4, false},
                                         EmptyCase{"NoColumns", true, 0, 4, false},
                                         EmptyCase{"NoRows", true, 4, 0, true},
                                         EmptyCase{"NegativeSizes", true, -2, -2, false}),
                         [](const auto& Info) { return std::string(Info.param.Name); });

TEST(Lzw, OnePixel) {
    EXPECT_EQ(Compress({1}, 1, 1), (Bytes{0x08, 0x04, 0x00, 0x03, 0x04, 0x04, 0x00}));
}

// 2 x 3838 misses: two full tables, each ended by a 12-bit prefix and a 12-bit clear code.
TEST(Lzw, CodeWidthsGrowWithTheTableAndResetAfterAClear) {
    const int count = 2 * 3838 + 100;
    const Bytes pixels = DistinctPairs(count);
    const Decoded d = Decode(Compress(pixels, count, 1));
    ASSERT_EQ(d.Pixels, pixels);

    // Codes: clear, 3838 pixels, clear, 3838 pixels, clear, 100 pixels, end.
    ASSERT_EQ(d.Codes.size(), 3u + count + 1);
    const auto at = [&](int I) { return d.Codes[I]; };
    for (const int c : {0, 3839, 7678}) {
        EXPECT_EQ(at(c).Value, 256) << c;
    }
    EXPECT_EQ(at(0).Width, 9);
    // k-th code after the clear at index 0.
    const std::vector<std::pair<int, int>> widths = {{1, 9},    {255, 9},   {256, 10},  {767, 10},
                                                     {768, 11}, {1791, 11}, {1792, 12}, {3838, 12}};
    for (const auto& [k, w] : widths) {
        EXPECT_EQ(at(k).Width, w) << "code " << k << " after a clear";
        EXPECT_EQ(at(3839 + k).Width, w) << "code " << k << " after the second clear";
    }
    EXPECT_EQ(at(3839).Width, 12); // the clear in place of entry 4095
    EXPECT_EQ(at(3840).Width, 9);
    EXPECT_EQ(at(3840).Value, pixels[3838]); // a single pixel starts the new table
    EXPECT_EQ(at(7678).Width, 12);
    EXPECT_EQ(d.Codes.back().Value, 257);
}

// Long strings: the prefix written before the clear is a table code, not a pixel.
TEST(Lzw, TwelveBitPrefixBeforeTheClear) {
    Bytes pixels(200000);
    std::mt19937 rng(7);
    for (auto& p : pixels) {
        p = static_cast<std::uint8_t>(rng() % 3);
    }
    const Decoded d = Decode(Compress(pixels, 1000, 200));
    ASSERT_EQ(d.Pixels, pixels);
    int clears = 0;
    for (std::size_t i = 1; i + 1 < d.Codes.size(); ++i) {
        if (d.Codes[i].Value != 256) {
            continue;
        }
        ++clears;
        EXPECT_EQ(d.Codes[i].Width, 12);
        EXPECT_EQ(d.Codes[i - 1].Width, 12);
        EXPECT_GT(d.Codes[i - 1].Value, 257); // a string of several pixels
        EXPECT_EQ(d.Codes[i + 1].Width, 9);
        EXPECT_LT(d.Codes[i + 1].Value, 256);
    }
    EXPECT_GE(clears, 5);
}

// Every length of compressed data, exact multiples of 254 included, is framed the same way:
// full sub-blocks of 254 bytes, a last one of 1..254, then the terminator directly.
TEST(Lzw, SubBlocksHoldAtMost254Bytes) {
    int exactMultiples = 0;
    for (int n = 1; n <= 700; ++n) {
        const Bytes pixels = DistinctPairs(n);
        const Decoded d = Decode(Compress(pixels, n, 1));
        ASSERT_EQ(d.Pixels, pixels) << n;
        ASSERT_FALSE(d.BlockSizes.empty());
        int total = 0;
        for (std::size_t i = 0; i < d.BlockSizes.size(); ++i) {
            total += d.BlockSizes[i];
            if (i + 1 < d.BlockSizes.size()) {
                ASSERT_EQ(d.BlockSizes[i], 254) << n;
            }
        }
        ASSERT_GE(d.BlockSizes.back(), 1);
        if (total % 254 == 0) {
            ++exactMultiples;
            EXPECT_EQ(d.BlockSizes.size(), std::size_t(total / 254));
        }
    }
    EXPECT_GE(exactMultiples, 2); // lengths 254 and 508 occur in this range
}

struct OrderCase {
    int Height;
    bool Interlaced;
    std::vector<int> Rows;
};

void PrintTo(const OrderCase& C, std::ostream* Out) {
    *Out << (C.Interlaced ? "Interlaced" : "Sequential") << C.Height;
}

class LzwRowOrder : public testing::TestWithParam<OrderCase> {};

TEST_P(LzwRowOrder, StoresRowsInPassOrder) {
    const auto& c = GetParam();
    const int w = 3;
    Bytes pixels;
    for (int r = 0; r < c.Height; ++r) {
        for (int x = 0; x < w; ++x) {
            pixels.push_back(static_cast<std::uint8_t>(16 * r + x));
        }
    }
    const Decoded d = Decode(Compress(pixels, w, c.Height, c.Interlaced));
    Bytes expected;
    for (const int r : c.Rows) {
        expected.insert(expected.end(), pixels.begin() + r * w, pixels.begin() + (r + 1) * w);
    }
    EXPECT_EQ(d.Pixels, expected);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, LzwRowOrder,
    testing::Values(OrderCase{1, true, {0}}, OrderCase{2, true, {0, 1}},
                    OrderCase{3, true, {0, 2, 1}}, OrderCase{4, true, {0, 2, 1, 3}},
                    OrderCase{5, true, {0, 4, 2, 1, 3}},
                    OrderCase{17, true, {0, 8, 16, 4, 12, 2, 6, 10, 14, 1, 3, 5, 7, 9, 11, 13, 15}},
                    OrderCase{5, false, {0, 1, 2, 3, 4}}),
    [](const auto& Info) {
        return (Info.param.Interlaced ? "Interlaced" : "Sequential") +
               std::to_string(Info.param.Height);
    });

// The compressor step by step as first written, one Find and one Add per table step and one
// call per code: the fast loop must give the same bytes.
Bytes PlainCompress(const Bytes& Pixels, int W, int H, bool Interlaced, int Bpp) {
    const int minCodeSize = std::max(Bpp, 2);
    const int clearCode = 1 << minCodeSize;
    // Narrow pixels' codes start low, and the table's 4003 entries run out before code 4095.
    const int fullCode = std::min(4095, clearCode + 2 + 4003);
    Bytes out{std::uint8_t(minCodeSize)};
    gif::THashTable table;
    int width = minCodeSize + 1;
    int limit = (1 << width) - 1;
    int nextFree = clearCode + 2;
    bool reset = false;
    std::uint32_t acc = 0;
    int bits = 0;
    Bytes staged;
    const auto flush = [&] {
        for (std::size_t done = 0; done < staged.size(); done += 254) {
            const std::size_t k = std::min<std::size_t>(254, staged.size() - done);
            out.push_back(std::uint8_t(k));
            out.insert(out.end(), staged.begin() + done, staged.begin() + done + k);
        }
        staged.clear();
    };
    const auto emit = [&](int Code) {
        acc = bits > 0 ? std::uint32_t(Code) << bits | (acc & ((1u << bits) - 1)) : Code;
        for (bits += width; bits >= 8; bits -= 8, acc >>= 8) {
            staged.push_back(std::uint8_t(acc));
            if (staged.size() >= 254) {
                flush();
            }
        }
        if (reset) {
            width = minCodeSize + 1;
            limit = (1 << width) - 1;
            reset = false;
        } else if (nextFree > limit) {
            ++width;
            limit = width == 12 ? 4096 : (1 << width) - 1;
        }
        if (Code == clearCode + 1) {
            for (; bits > 0; bits -= 8, acc >>= 8) {
                staged.push_back(std::uint8_t(acc));
            }
            flush();
        }
    };
    const auto clear = [&] {
        table.Reset();
        nextFree = clearCode + 2;
        reset = true;
        emit(clearCode);
    };
    // The pixel order, listed in full.
    std::vector<int> order;
    for (int pass = 0; pass < (Interlaced ? 4 : 1); ++pass) {
        static constexpr int Start[] = {0, 4, 2, 1};
        static constexpr int Step[] = {8, 8, 4, 2};
        for (int r = Interlaced ? Start[pass] : 0; r < H; r += Interlaced ? Step[pass] : 1) {
            for (int x = 0; x < W; ++x) {
                order.push_back(r * W + x);
            }
        }
    }
    clear();
    if (!order.empty()) {
        int prefix = Pixels[order[0]];
        for (std::size_t i = 1; i < order.size(); ++i) {
            const int pixel = Pixels[order[i]];
            const std::uint32_t key = std::uint32_t(prefix) * 256 + pixel;
            const int code = table.Find(key);
            if (code >= 0) {
                prefix = code;
                continue;
            }
            emit(prefix);
            prefix = pixel;
            if (nextFree >= fullCode) {
                clear();
            } else {
                table.Add(key, std::uint16_t(nextFree++));
            }
        }
        emit(prefix);
    }
    emit(clearCode + 1);
    out.push_back(0);
    return out;
}

struct SameBytesCase {
    const char* Name;
    int W;
    int H;
    bool Interlaced;
    std::uint8_t (*Pixel)(int X, int Y, std::mt19937& Rng);
    int Bpp = 8;
};

void PrintTo(const SameBytesCase& C, std::ostream* Out) {
    *Out << C.Name;
}

class LzwFastLoop : public testing::TestWithParam<SameBytesCase> {};

TEST_P(LzwFastLoop, GivesTheBytesOfThePlainSteps) {
    const auto& c = GetParam();
    std::mt19937 rng(c.W + 17 * c.H);
    const int mask = (1 << std::max(c.Bpp, 2)) - 1;
    Bytes pixels;
    for (int y = 0; y < c.H; ++y) {
        for (int x = 0; x < c.W; ++x) {
            pixels.push_back(std::uint8_t(c.Pixel(x, y, rng) & mask));
        }
    }
    EXPECT_EQ(Compress(pixels, c.W, c.H, c.Interlaced, c.Bpp),
              PlainCompress(pixels, c.W, c.H, c.Interlaced, c.Bpp));
}

// Text on white: runs of the background broken by a few pixels of noise.
std::uint8_t Page(int X, int Y, std::mt19937& R) {
    return (X / 5 + Y / 9) % 4 ? std::uint8_t(255) : std::uint8_t(R() % 256);
}

// Long runs of 9, each broken by one other pixel, with noise rows that fill the table now and
// then, so that chains of 9 grow long, get cut by a clear and grow again.
std::uint8_t RunsAndClears(int X, int Y, std::mt19937& R) {
    if (Y % 7 == 3) {
        return std::uint8_t(R());
    }
    return (X + 131 * Y) % 1500 == 0 ? std::uint8_t(R() % 4) : std::uint8_t(9);
}

// Rows that end, and start, inside a run of 9 or a run of 200, in passes as well as top down.
std::uint8_t RunsOverRowEnds(int X, int Y, std::mt19937& R) {
    if (Y % 5 == 0) {
        return 9;
    }
    if (Y % 5 == 1) {
        return 200;
    }
    return X < 8 || X > 25 ? std::uint8_t(Y % 2 ? 9 : 200) : std::uint8_t(R() % 3);
}

INSTANTIATE_TEST_SUITE_P(
    Pictures, LzwFastLoop,
    testing::Values(
        SameBytesCase{"Noise", 400, 300, false,
                      [](int, int, std::mt19937& R) { return std::uint8_t(R()); }},
        SameBytesCase{"NoiseInterlaced", 333, 77, true,
                      [](int, int, std::mt19937& R) { return std::uint8_t(R()); }},
        SameBytesCase{"FewValues", 500, 300, false,
                      [](int, int, std::mt19937& R) { return std::uint8_t(1 + R() % 4); }},
        SameBytesCase{"TextLike", 700, 400, false, Page},
        SameBytesCase{"TextLikeInterlaced", 701, 123, true, Page},
        SameBytesCase{"OneColour", 1000, 1000, false,
                      [](int, int, std::mt19937&) { return std::uint8_t(7); }},
        // About 7.4 million of one value fill the table with its chain alone.
        SameBytesCase{"OneColourPastAClear", 4000, 2000, false,
                      [](int, int, std::mt19937&) { return std::uint8_t(7); }},
        SameBytesCase{"Alternating", 999, 100, false,
                      [](int X, int Y, std::mt19937&) { return std::uint8_t((X + Y) % 3); }},
        SameBytesCase{"RunsAndClears", 3000, 400, false, RunsAndClears},
        SameBytesCase{"RunsAndClearsInterlaced", 2999, 211, true, RunsAndClears},
        SameBytesCase{"RunsOverRowEnds", 34, 300, false, RunsOverRowEnds},
        SameBytesCase{"RunsOverRowEndsInterlaced", 34, 301, true, RunsOverRowEnds},
        SameBytesCase{"OneRowOfOneValue", 5000, 1, false,
                      [](int, int, std::mt19937&) { return std::uint8_t(3); }},
        SameBytesCase{"OneColumn", 1, 3000, true,
                      [](int, int Y, std::mt19937&) { return std::uint8_t(Y % 97 == 0); }},
        SameBytesCase{"TwoBitRunsAndClears", 3000, 400, false, RunsAndClears, 2},
        SameBytesCase{"OneBitPage", 700, 400, true, Page, 1},
        SameBytesCase{"FiveBitNoise", 400, 300, false,
                      [](int, int, std::mt19937& R) { return std::uint8_t(R()); }, 5}),
    [](const auto& Info) { return std::string(Info.param.Name); });

// Random pixels at every width the routine takes, with many clear codes on the way.
class LzwRoundTrip : public testing::TestWithParam<int> {};

TEST_P(LzwRoundTrip, DecodesToTheInput) {
    const int bpp = GetParam();
    const int values = 1 << std::max(bpp, 2);
    std::mt19937 rng(bpp);
    for (const int spread : {values, std::max(2, values / 16)}) {
        Bytes pixels(150000);
        for (auto& p : pixels) {
            p = static_cast<std::uint8_t>(rng() % spread);
        }
        const Decoded d = Decode(Compress(pixels, 500, 300, false, bpp));
        EXPECT_EQ(d.MinCodeSize, std::max(bpp, 2));
        EXPECT_EQ(d.Pixels, pixels) << "bpp " << bpp << ", " << spread << " values";
    }
}

INSTANTIATE_TEST_SUITE_P(Widths, LzwRoundTrip, testing::Range(1, 9),
                         [](const auto& Info) { return "Bits" + std::to_string(Info.param); });

} // namespace
