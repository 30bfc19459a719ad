// The octree quantizer: its folds, palette order and indices on small pictures whose outcome is
// known exactly, its invariants after every pixel, failure without leftovers, and BuildTree's
// shortcuts (runs, pixels counted later) and PaletteIndex's table against the plain algorithm.

#include "ColorQuant.h"

#include "Oracles.h"
#include "Picture.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <functional>
#include <gtest/gtest.h>
#include <numeric>
#include <ostream>
#include <random>
#include <set>
#include <string>
#include <vector>

namespace gif {
namespace {

using scxtest::Picture;
using scxtest::Rgb;

// Makes a picture one pixel high, so the order of the list is the order along the row, and
// Outcome::Indices[i] belongs to Pixels[i].
Picture OneRow(const std::vector<Rgb>& Pixels) {
    Picture img(static_cast<std::int32_t>(Pixels.size()), 1);
    for (std::size_t i = 0; i < Pixels.size(); ++i) {
        img.Set(static_cast<std::int32_t>(i), 0, Pixels[i]);
    }
    return img;
}

// Fast is BuildTree with its shortcuts; Straight is the plain build in OctQuantProbe, which serves
// as the reference. Both must give equal Outcomes for the same picture and MaxColors.
enum class Build { Fast, Straight };

// GoogleTest finds PrintTo through argument-dependent lookup, so a failing case shows the build as
// a word instead of in the generic form for enums.
void PrintTo(Build B, std::ostream* Os) {
    *Os << (B == Build::Fast ? "Fast" : "Straight");
}

// Not zero, because with a zero fill a black entry written past LeafCount would go unnoticed.
constexpr std::uint8_t Untouched = 0xA5; // palette bytes before GetPalette

struct Outcome {
    bool Ok = false;
    std::int32_t LeafLevel = 0;
    std::int32_t LeafCount = 0;
    std::array<std::uint8_t, gif::PaletteBytes> Palette{};
    std::vector<std::int32_t> Indices; // every pixel's entry, rows top down
};

// Pixel (x, y) ends up at y * Width + x. The stride matters only between rows, through Row; inside
// a row the pixels lie three bytes apart.
std::vector<std::int32_t> IndicesOf(const OctQuant& Q, const BitmapView& V) {
    std::vector<std::int32_t> out;
    for (std::int32_t y = 0; y < V.Height; ++y) {
        for (std::int32_t x = 0; x < V.Width; ++x) {
            out.push_back(Q.PaletteIndex(V.Row(y) + 3 * x));
        }
    }
    return out;
}

// Reads everything before DeleteTree, since afterwards LeafCount and PaletteIndex both give 0. It
// also serves after a failed build: Ok is then false, the palette stays Untouched and each index
// is 0.
Outcome Finish(OctQuant& Q, bool Ok, const BitmapView& V) {
    Outcome o;
    o.Ok = Ok;
    o.Palette.fill(Untouched);
    Q.GetPalette(o.Palette);
    o.LeafLevel = Q.LeafLevel();
    o.LeafCount = Q.LeafCount();
    o.Indices = IndicesOf(Q, V);
    Q.DeleteTree();
    return o;
}

// cellBits, when given, shrinks the fast build's cache of pending pixels to 2^cellBits cells.
Outcome Quantize(const BitmapView& V, std::int32_t MaxColors, Build Build, int CellBits = 0) {
    OctQuant q(V, MaxColors);
    // Zero keeps the cache size the quantizer chose itself; a smaller one has to be set before the
    // build starts.
    if (CellBits != 0) {
        OctQuantProbe::SetCellBits(q, CellBits);
    }
    const bool ok = Build == Build::Fast ? q.BuildTree() : OctQuantProbe::BuildTreeStraight(q);
    return Finish(q, ok, V);
}

// Compares field by field, so a failure names the part that differs. The ASSERT returns from this
// helper only; the calling test goes on.
void ExpectSame(const Outcome& Fast, const Outcome& Straight) {
    EXPECT_EQ(Fast.Ok, Straight.Ok);
    EXPECT_EQ(Fast.LeafLevel, Straight.LeafLevel);
    EXPECT_EQ(Fast.LeafCount, Straight.LeafCount);
    EXPECT_EQ(Fast.Palette, Straight.Palette);
    // The sizes must match before std::mismatch runs, as it reads the second range as far as the
    // first one reaches.
    ASSERT_EQ(Fast.Indices.size(), Straight.Indices.size());
    // Finds the first differing pixel, so a failure reports one row-major position instead of
    // printing two vectors of several thousand indices.
    const auto diff =
        std::mismatch(Fast.Indices.begin(), Fast.Indices.end(), Straight.Indices.begin());
    EXPECT_TRUE(diff.first == Fast.Indices.end())
        << "pixel " << (diff.first - Fast.Indices.begin()) << " differs";
}

// Palette entries are stored red, green, blue, whereas the pixel bytes handed to PaletteIndex are
// blue, green, red. Entry 2, for example, takes bytes 6, 7 and 8.
Rgb Entry(const Outcome& O, int I) {
    return {O.Palette[3 * I], O.Palette[3 * I + 1], O.Palette[3 * I + 2]};
}

// The channel bits interleaved from the most significant: the order of unmerged entries.
std::uint32_t Interleaved(Rgb C) {
    // Each round appends three bits, red above green above blue, which is the child number at one
    // level of the tree. (0, 0, 1) gives 1, (0, 1, 0) gives 2, (1, 0, 0) gives 4 and (0, 0, 2)
    // gives 8. The eight rounds fill 24 bits, and different colours get different codes.
    std::uint32_t code = 0;
    for (int bit = 7; bit >= 0; --bit) {
        code =
            code << 3 | ((C.R >> bit) & 1u) << 2 | ((C.G >> bit) & 1u) << 1 | ((C.B >> bit) & 1u);
    }
    return code;
}

// The braces evaluate left to right, so red, green and blue are drawn in that order and a seed
// repeats its picture. The distribution is over int because the standard does not allow it for
// 8-bit types. Another standard library may draw other colours, so tests compare builds with each
// other, not with stored results.
Rgb RandomRgb(std::mt19937& Rng) {
    std::uniform_int_distribution<int> byte(0, 255);
    return {static_cast<std::uint8_t>(byte(Rng)), static_cast<std::uint8_t>(byte(Rng)),
            static_cast<std::uint8_t>(byte(Rng))};
}

// Without the clamp the cast would wrap: -2 would become 254, a bright speck in a dark corner.
std::uint8_t Clip(int V) {
    return static_cast<std::uint8_t>(std::clamp(V, 0, 255));
}

// ---------------------------------------------------------------------------------------------
// Pictures whose folds are known: the palette, each pixel's entry and LeafLevel afterwards.

struct FoldCase {
    // Becomes part of the test's name, so it has to be unique and made of letters and digits only.
    const char* Name;
    std::vector<Rgb> Pixels;
    std::int32_t MaxColors;
    // Lists exactly the entries that are written; its size is also the expected LeafCount.
    std::vector<Rgb> Palette;
    std::vector<std::int32_t> Indices;
    // In these cases one more than the level of the folded node: 1 after the root folded, 6 after
    // a level-5 node, 8 when a level-7 node or nothing folded.
    std::int32_t LeafLevel;
};

// The greys First, First +- 1, ..., Last.
std::vector<Rgb> Greys(int First, int Last) {
    std::vector<Rgb> out;
    const int step = First <= Last ? 1 : -1;
    // Stopping at Last + step includes Last in both directions. Counting down to 0 ends at -1, so
    // g is an int and only the stored value is narrowed.
    for (int g = First; g != Last + step; g += step) {
        const auto v = static_cast<std::uint8_t>(g);
        out.push_back({v, v, v});
    }
    return out;
}

// First, First +- 1, ..., Last, then More.
std::vector<std::int32_t> Sequence(int First, int Last, std::vector<std::int32_t> More = {}) {
    std::vector<std::int32_t> out;
    const int step = First <= Last ? 1 : -1;
    // Last is included here as well. Sequence(0, 254, {254}) therefore gives 256 indices, with the
    // last two pixels sharing entry 254.
    for (int i = First; i != Last + step; i += step) {
        out.push_back(i);
    }
    out.insert(out.end(), More.begin(), More.end());
    return out;
}

// Head is taken by value, so a braced list can be passed in and extended without touching the
// caller's data.
std::vector<Rgb> Join(std::vector<Rgb> Head, const std::vector<Rgb>& Tail) {
    Head.insert(Head.end(), Tail.begin(), Tail.end());
    return Head;
}

// An entry is the sum of its pixels divided by their number, rounded down. In RootFolds red is 255
// div 3 = 85; once white has joined it is 510 div 4 = 127, and green is 255 div 4 = 63. In
// Level5Folds the blues 0, 4 and 0 give 4 div 3 = 1. MaxColors is an upper bound only: RootFolds
// allows two entries and ends with one, because a fold merges all children of a node.
const FoldCase FoldCases[] = {
    {"OneColour",
     std::vector<Rgb>(50, {12, 34, 56}),
     255,
     {{12, 34, 56}},
     std::vector<std::int32_t>(50, 0),
     8},
    // 128 level-7 nodes of two greys each, all equal: the most recent, 254 and 255, folds.
    {"GreysAscending", Greys(0, 255), 255, Greys(0, 254), Sequence(0, 254, {254}), 8},
    // Reversed, greys 0 and 1 are listed last and fold into (0, 0, 0).
    {"GreysDescending", Greys(255, 0), 255, Join({{0, 0, 0}}, Greys(2, 255)), Sequence(254, 0, {0}),
     8},
    // Blue averages 41 div 4.
    {"OneEntryFromLevel7",
     {{10, 10, 10}, {10, 10, 10}, {10, 10, 10}, {10, 10, 11}},
     1,
     {{10, 10, 10}},
     {0, 0, 0, 0},
     8},
    // The root's third child leaves nothing deeper listed: the root itself folds.
    {"RootFolds", {{0, 0, 0}, {255, 0, 0}, {0, 0, 255}}, 2, {{85, 0, 85}}, {0, 0, 0}, 1},
    // Later pixels stop at the folded root and join its sums.
    {"RootFoldsThenAbsorbs",
     {{0, 0, 0}, {255, 0, 0}, {0, 0, 255}, {255, 255, 255}},
     2,
     {{127, 63, 127}},
     {0, 0, 0, 0},
     1},
    // The level-5 node of blue 0 and 4 folds; blue 8 stays reachable through its chain.
    {"Level5Folds",
     {{0, 0, 0}, {0, 0, 4}, {0, 0, 8}, {0, 0, 0}},
     2,
     {{0, 0, 1}, {0, 0, 8}},
     {0, 0, 1, 0},
     6},
};

void PrintTo(const FoldCase& C, std::ostream* Os) {
    *Os << C.Name;
}

// Runs each known case through both builds, so the reference itself is held to results worked out
// by hand.
class QuantFolds : public testing::TestWithParam<std::tuple<FoldCase, Build>> {};

TEST_P(QuantFolds, GiveTheKnownPaletteAndIndices) {
    const auto& [c, build] = GetParam();
    const Picture img = OneRow(c.Pixels);
    const Outcome o = Quantize(img.View(), c.MaxColors, build);
    const std::vector<Rgb>& palette = c.Palette;
    ASSERT_TRUE(o.Ok);
    EXPECT_EQ(o.LeafLevel, c.LeafLevel);
    EXPECT_EQ(o.LeafCount, static_cast<std::int32_t>(palette.size()));
    // Loops over the expected entries, not LeafCount, so a wrong count cannot lead the loop
    // outside the palette.
    for (std::size_t i = 0; i < palette.size(); ++i) {
        const Rgb e = Entry(o, static_cast<int>(i));
        // The unary plus turns the bytes into ints; a plain uint8_t would be printed as a
        // character.
        EXPECT_EQ(e, palette[i]) << "entry " << i << " is (" << +e.R << ", " << +e.G << ", " << +e.B
                                 << ")";
    }
    // GetPalette may write only the entries it has, so the bytes from 3 * size to the end must
    // still be Untouched.
    EXPECT_TRUE(std::all_of(o.Palette.begin() + 3 * static_cast<std::ptrdiff_t>(palette.size()),
                            o.Palette.end(), [](std::uint8_t B) { return B == Untouched; }));
    EXPECT_EQ(o.Indices, c.Indices);
}

INSTANTIATE_TEST_SUITE_P(Cases, QuantFolds,
                         testing::Combine(testing::ValuesIn(FoldCases),
                                          testing::Values(Build::Fast, Build::Straight)),
                         [](const auto& Info) {
                             // Combined names such as RootFoldsFast stay unique, which GoogleTest
                             // requires within a suite.
                             return std::string(std::get<0>(Info.param).Name) +
                                    (std::get<1>(Info.param) == Build::Fast ? "Fast" : "Straight");
                         });

// ---------------------------------------------------------------------------------------------

// No more distinct colours than MaxColors: nothing folds, each colour is its own entry, in
// interleaved-bit order, and every pixel gets the entry of its own colour.
TEST(QuantDistinct, FewColoursComeBackExactInInterleavedOrder) {
    struct Case {
        int Colours;
        std::int32_t MaxColors;
    };
    // Three of the cases have exactly as many colours as MaxColors allows; there a fold that came
    // one leaf too early would show.
    for (const Case c : {Case{1, 255}, Case{2, 2}, Case{40, 255}, Case{255, 255}, Case{256, 256}}) {
        SCOPED_TRACE(std::to_string(c.Colours) + " colours, MaxColors " +
                     std::to_string(c.MaxColors));
        std::mt19937 rng(static_cast<unsigned>(c.Colours));
        std::vector<Rgb> colours;
        std::set<std::uint32_t> seen;
        while (static_cast<int>(colours.size()) < c.Colours) {
            const Rgb rgb = RandomRgb(rng);
            // Since Interleaved differs for different colours, a failed insert means a repeated
            // colour, which is drawn again.
            if (seen.insert(Interleaved(rgb)).second) {
                colours.push_back(rgb);
            }
        }
        // Each colour occurs at least once, and the random picks bring the total to four pixels
        // per colour: 1024 for 256 colours.
        std::vector<Rgb> pixels = colours;
        std::uniform_int_distribution<std::size_t> pick(0, colours.size() - 1);
        for (int i = 0; i < 3 * c.Colours; ++i) {
            pixels.push_back(colours[pick(rng)]);
        }
        // Shuffling makes the order of arrival differ from the order of the entries, so a palette
        // in order of first appearance would fail.
        std::shuffle(pixels.begin(), pixels.end(), rng);
        // From here on colours holds the expected palette; the pixels were copied from it before
        // and are not affected.
        std::sort(colours.begin(), colours.end(),
                  [](Rgb A, Rgb B) { return Interleaved(A) < Interleaved(B); });

        const Picture img = OneRow(pixels);
        const Outcome o = Quantize(img.View(), c.MaxColors, Build::Fast);
        ASSERT_TRUE(o.Ok);
        EXPECT_EQ(o.LeafLevel, 8);
        ASSERT_EQ(o.LeafCount, c.Colours);
        for (int i = 0; i < c.Colours; ++i) {
            EXPECT_EQ(Entry(o, i), colours[static_cast<std::size_t>(i)]) << "entry " << i;
        }
        // With 256 colours the palette is full and byte 768 does not exist, so there is nothing
        // left to check.
        if (c.Colours < 256) {
            EXPECT_EQ(o.Palette[3 * static_cast<std::size_t>(c.Colours)], Untouched);
        }
        for (std::size_t i = 0; i < pixels.size(); ++i) {
            // Comparing through the palette asks for the pixel's exact colour, not merely for an
            // index that is in range.
            ASSERT_EQ(Entry(o, o.Indices[i]), pixels[i]) << "pixel " << i;
        }
    }
}

TEST(QuantEmpty, PictureWithoutPixelsGivesNoEntries) {
    for (const auto& [w, h] : {std::pair{0, 0}, std::pair{0, 7}, std::pair{7, 0}}) {
        SCOPED_TRACE(std::to_string(w) + " x " + std::to_string(h));
        // The null pointer is never dereferenced here: one of the dimensions is zero, so no pixel
        // address is formed.
        const BitmapView view{w, h, nullptr, 3 * w};
        for (const Build build : {Build::Fast, Build::Straight}) {
            const Outcome o = Quantize(view, 255, build);
            EXPECT_TRUE(o.Ok);
            EXPECT_EQ(o.LeafCount, 0);
            EXPECT_EQ(o.LeafLevel, 8);
            EXPECT_TRUE(std::all_of(o.Palette.begin(), o.Palette.end(),
                                    [](std::uint8_t B) { return B == Untouched; }));
        }
        // Quantize has already deleted its tree, so a second quantizer is kept alive to look at
        // the root of an empty build.
        OctQuant q(view, 255);
        ASSERT_TRUE(q.BuildTree());
        EXPECT_EQ(OctQuantProbe::RootPixels(q), 0); // a root alone
        const std::uint8_t pixel[3] = {1, 2, 3};
        // Without any entry the index is still 0, a value that callers can store.
        EXPECT_EQ(q.PaletteIndex(pixel), 0);
    }
}

// Colours the tree never saw still land on an entry, without leaving the tree.
TEST(QuantIndex, UnfedColourFollowsItsPathThenTheLowestChild) {
    const Picture img = OneRow({{0, 0, 0}, {255, 255, 255}});
    OctQuant q(img.View(), 255);
    ASSERT_TRUE(q.BuildTree());
    std::array<std::uint8_t, gif::PaletteBytes> palette{};
    q.GetPalette(palette);
    const auto index = [&](Rgb C) {
        const std::uint8_t pixel[3] = {C.B, C.G, C.R};
        return q.PaletteIndex(pixel);
    };
    EXPECT_EQ(index({0, 0, 1}), 0);
    EXPECT_EQ(index({128, 0, 0}), 0);
    EXPECT_EQ(index({255, 255, 254}), 1);
    q.DeleteTree();
    EXPECT_EQ(index({255, 255, 255}), 0); // empty tree
    EXPECT_EQ(q.LeafCount(), 0);
}

// MaxColors outside 1..256 acts as the nearer bound.
TEST(QuantLimits, MaxColorsOutOfRangeIsClamped) {
    Picture img(40, 30);
    std::mt19937 rng(7);
    for (std::int32_t y = 0; y < img.Height; ++y) {
        for (std::int32_t x = 0; x < img.Width; ++x) {
            img.Set(x, y, RandomRgb(rng));
        }
    }
    // Each pair is the value given and the bound it must act as; both are run on the same picture
    // and compared in full.
    for (const auto& [given, taken] :
         {std::pair{0, 1}, std::pair{-7, 1}, std::pair{257, 256}, std::pair{100000, 256}}) {
        SCOPED_TRACE("MaxColors " + std::to_string(given));
        const Outcome o = Quantize(img.View(), given, Build::Fast);
        EXPECT_TRUE(o.Ok);
        // Not an equality, since folding a node with several children removes more than one leaf
        // at a time.
        EXPECT_LE(o.LeafCount, taken);
        ExpectSame(o, Quantize(img.View(), taken, Build::Fast));
    }
}

// ---------------------------------------------------------------------------------------------

Picture Noise(std::int32_t W, std::int32_t H, unsigned Seed) {
    // The seed fixes the whole picture, so repeated calls with the same arguments within a run
    // give equal pixels.
    Picture img(W, H);
    std::mt19937 rng(Seed);
    for (std::int32_t y = 0; y < H; ++y) {
        for (std::int32_t x = 0; x < W; ++x) {
            img.Set(x, y, RandomRgb(rng));
        }
    }
    return img;
}

// Pictures for holding BuildTree against the straight build: many reductions, few colours,
// runs across row ends, smooth colours, text.
struct NamedPicture {
    const char* Name;
    // A function rather than a finished picture, so the parameters stay small and the pixels are
    // made only in the test that needs them.
    std::function<Picture()> Make;
};

// The position matters as well as the name: QuantInvariants takes LongRuns as Pictures[2], so new
// pictures belong at the end.
const NamedPicture Pictures[] = {
    {"Noise", [] { return Noise(83, 71, 1); }},
    {"FewColours",
     [] {
         Picture img(97, 61);
         std::mt19937 rng(2);
         // The last two colours differ only in the lowest bit of blue, so their paths part at the
         // very last level.
         const Rgb colours[] = {{0, 0, 0},   {255, 255, 255}, {255, 0, 0},
                                {0, 128, 0}, {17, 34, 51},    {17, 34, 50}};
         std::uniform_int_distribution<int> pick(0, 5), stay(0, 3);
         Rgb c = colours[0];
         for (std::int32_t y = 0; y < img.Height; ++y) {
             for (std::int32_t x = 0; x < img.Width; ++x) {
                 // A new colour is drawn for about one pixel in four. As c lives outside the
                 // loops, a run can continue into the next row.
                 if (stay(rng) == 0) {
                     c = colours[pick(rng)];
                 }
                 img.Set(x, y, c);
             }
         }
         return img;
     }},
    // Runs of many different colours, crossing row ends, with junk after each row.
    {"LongRuns",
     [] {
         Picture img(101, 67, 5);
         std::mt19937 rng(3);
         std::vector<Rgb> pool;
         for (int i = 0; i < 600; ++i) {
             pool.push_back(RandomRgb(rng));
         }
         std::uniform_int_distribution<std::size_t> pick(0, pool.size() - 1);
         std::uniform_int_distribution<int> length(1, 300);
         Rgb c{};
         int left = 0;
         for (std::int32_t y = 0; y < img.Height; ++y) {
             for (std::int32_t x = 0; x < img.Width; ++x) {
                 // The pixel that draws the length comes on top of it, so a run has 2 to 301
                 // pixels. The 6767 pixels hold about 45 runs, and many of them are longer than a
                 // row of 101.
                 if (left-- == 0) {
                     c = pool[pick(rng)];
                     left = length(rng);
                 }
                 img.Set(x, y, c);
             }
         }
         return img;
     }},
    {"Gradient",
     [] {
         Picture img(120, 90);
         std::mt19937 rng(4);
         std::uniform_int_distribution<int> noise(-2, 2);
         for (std::int32_t y = 0; y < img.Height; ++y) {
             for (std::int32_t x = 0; x < img.Width; ++x) {
                 // Red grows to the right, green downwards, blue along the diagonal. The noise can
                 // take red and blue to -2 at the low end, which Clip holds at 0.
                 img.Set(x, y,
                         {Clip(x * 255 / img.Width + noise(rng)), Clip(y * 255 / img.Height),
                          Clip((x + y) + noise(rng))});
             }
         }
         return img;
     }},
    // Few colours noted at the bottom level for many rows, then noise that folds the tree up
    // through several levels: the counted notes must flush as the full sums.
    {"FewThenNoise",
     [] {
         Picture img(90, 80);
         std::mt19937 rng(6);
         const Rgb colours[] = {{250, 250, 250}, {3, 2, 1}, {128, 64, 32}};
         std::uniform_int_distribution<int> pick(0, 2);
         for (std::int32_t y = 0; y < img.Height; ++y) {
             for (std::int32_t x = 0; x < img.Width; ++x) {
                 // The first 50 rows are 4500 pixels of three colours; the 30 noise rows add 2700
                 // more.
                 img.Set(x, y, y < 50 ? colours[pick(rng)] : RandomRgb(rng));
             }
         }
         return img;
     }},
    // Black strokes on white with grey edges, as anti-aliased text is.
    {"TextLike",
     [] {
         Picture img(160, 48);
         for (std::int32_t y = 0; y < img.Height; ++y) {
             for (std::int32_t x = 0; x < img.Width; ++x) {
                 img.Set(x, y, {255, 255, 255});
             }
         }
         std::mt19937 rng(5);
         // The limits keep a box of 7 by 11 pixels inside the picture: x0 is at most 152 and
         // reaches 158, y0 is at most 36 and reaches 46.
         std::uniform_int_distribution<int> px(0, img.Width - 8), py(0, img.Height - 12),
             grey(0, 15);
         for (int stroke = 0; stroke < 60; ++stroke) {
             const int x0 = px(rng), y0 = py(rng);
             for (int y = y0; y < y0 + 11; ++y) {
                 for (int x = x0; x < x0 + 7; ++x) {
                     const bool edge = x == x0 || x == x0 + 6 || y == y0 || y == y0 + 10;
                     const auto v = static_cast<std::uint8_t>(edge ? 16 * grey(rng) : 0);
                     // Blue is one below red and green, so the edges are not pure greys: 128 gives
                     // (128, 128, 127), which already takes another child of the root than (128,
                     // 128, 128). Zero is left alone, as 0 - 1 would wrap to 255.
                     img.Set(x, y, {v, v, static_cast<std::uint8_t>(v ? v - 1 : 0)});
                 }
             }
         }
         return img;
     }},
};

void PrintTo(const NamedPicture& P, std::ostream* Os) {
    *Os << P.Name;
}

// Six pictures with six limits each give 36 parameter sets, and both tests below run on all of
// them.
class QuantFastPath : public testing::TestWithParam<std::tuple<NamedPicture, std::int32_t>> {};

TEST_P(QuantFastPath, EqualsStraightBuild) {
    const auto& [picture, maxColors] = GetParam();
    const Picture img = picture.Make();
    // The reference is built once and then held against three fast builds, which differ only in
    // the size of their cache.
    const Outcome straight = Quantize(img.View(), maxColors, Build::Straight);
    ASSERT_TRUE(straight.Ok);
    ExpectSame(Quantize(img.View(), maxColors, Build::Fast), straight);
    // A cache of two or eight cells evicts all the time.
    for (const int bits : {1, 3}) {
        SCOPED_TRACE(std::to_string(1 << bits) + " cells");
        ExpectSame(Quantize(img.View(), maxColors, Build::Fast, bits), straight);
    }
}

// PaletteIndex jumps over the top levels through a table; it must land where the walk from the
// root lands, for the picture's colours and for colours it never saw.
TEST_P(QuantFastPath, IndexTableAgreesWithTheWalk) {
    const auto& [picture, maxColors] = GetParam();
    const Picture img = picture.Make();
    OctQuant q(img.View(), maxColors);
    ASSERT_TRUE(q.BuildTree());
    std::array<std::uint8_t, gif::PaletteBytes> palette{};
    q.GetPalette(palette);
    for (std::int32_t y = 0; y < img.Height; ++y) {
        for (std::int32_t x = 0; x < img.Width; ++x) {
            ASSERT_EQ(q.PaletteIndex(img.At(x, y)), OctQuantProbe::WalkIndex(q, img.At(x, y)))
                << "pixel " << x << ", " << y;
        }
    }
    std::mt19937 rng(9);
    for (int i = 0; i < 5000; ++i) {
        const Rgb c = RandomRgb(rng);
        const std::uint8_t pixel[3] = {c.B, c.G, c.R};
        const std::int32_t index = q.PaletteIndex(pixel);
        ASSERT_EQ(index, OctQuantProbe::WalkIndex(q, pixel));
        ASSERT_LT(index, q.LeafCount());
    }
}

INSTANTIATE_TEST_SUITE_P(Pictures, QuantFastPath,
                         testing::Combine(testing::ValuesIn(Pictures),
                                          testing::Values(1, 2, 7, 64, 255, 256)),
                         [](const auto& Info) {
                             return std::string(std::get<0>(Info.param).Name) + "Max" +
                                    std::to_string(std::get<1>(Info.param));
                         });

// After every single pixel: leaves within MaxColors, lists and sums consistent.
TEST(QuantInvariants, HoldAfterEveryPixel) {
    const Picture noise = Noise(64, 40, 6);
    // Pictures[2] is LongRuns: repeated colours beside the noise, where nearly every pixel is new.
    const Picture runs = Pictures[2].Make();
    for (const Picture* img : {&noise, &runs}) {
        for (const std::int32_t maxColors : {1, 3, 255}) {
            SCOPED_TRACE("MaxColors " + std::to_string(maxColors));
            OctQuant q(img->View(), maxColors);
            // Start and Add feed the tree one pixel at a time, so it can be examined between
            // pixels, which BuildTree does not allow.
            ASSERT_TRUE(OctQuantProbe::Start(q));
            // Check returns a text, empty when all is consistent, so a failure prints what is
            // broken. Its second argument is the number of pixels the tree must account for.
            ASSERT_EQ(OctQuantProbe::Check(q, 0), "");
            std::int64_t fed = 0;
            for (std::int32_t y = 0; y < img->Height; ++y) {
                for (std::int32_t x = 0; x < img->Width; ++x) {
                    ASSERT_TRUE(OctQuantProbe::Add(q, img->At(x, y)));
                    ASSERT_EQ(OctQuantProbe::Check(q, ++fed), "") << "after pixel " << fed;
                }
            }
        }
    }
}

// A node that cannot be made: false, an empty tree, nothing written, no index out of range;
// the same object builds normally once nodes are to be had.
TEST(QuantFailure, NodeShortageLeavesAnEmptyTree) {
    const Picture img = Noise(50, 20, 8);
    const Outcome good = Quantize(img.View(), 255, Build::Fast);
    for (const std::size_t limit :
         {std::size_t{0}, std::size_t{1}, std::size_t{9}, std::size_t{300}}) {
        for (const Build build : {Build::Fast, Build::Straight}) {
            SCOPED_TRACE("node limit " + std::to_string(limit));
            OctQuant q(img.View(), 255);
            const std::size_t normal = OctQuantProbe::NodeLimit(q);
            OctQuantProbe::SetNodeLimit(q, limit);
            EXPECT_FALSE(build == Build::Fast ? q.BuildTree()
                                              : OctQuantProbe::BuildTreeStraight(q));
            EXPECT_EQ(q.LeafCount(), 0);
            EXPECT_EQ(OctQuantProbe::RootPixels(q), -1);
            std::array<std::uint8_t, gif::PaletteBytes> palette;
            palette.fill(Untouched);
            q.GetPalette(palette);
            EXPECT_TRUE(std::all_of(palette.begin(), palette.end(),
                                    [](std::uint8_t B) { return B == Untouched; }));
            EXPECT_EQ(q.PaletteIndex(img.At(0, 0)), 0);

            OctQuantProbe::SetNodeLimit(q, normal);
            const bool ok = q.BuildTree();
            ExpectSame(Finish(q, ok, img.View()), good);
        }
    }
}

// Sums beyond 32 bits: 9,011,200 pixels of greys 255 and 253 average exactly 254. Every row
// is the same buffer (stride 0).
TEST(QuantLimits, SumsStayExactPastThirtyTwoBits) {
    Picture row(8192, 1);
    for (std::int32_t x = 0; x < row.Width; ++x) {
        const auto g = static_cast<std::uint8_t>(x < row.Width / 2 ? 255 : 253);
        row.Set(x, 0, {g, g, g});
    }
    const BitmapView view{row.Width, 1100, row.Bits.data(), 0};
    OctQuant q(view, 1);
    ASSERT_TRUE(q.BuildTree());
    EXPECT_EQ(OctQuantProbe::RootPixels(q), std::int64_t{8192} * 1100);
    std::array<std::uint8_t, gif::PaletteBytes> palette{};
    q.GetPalette(palette);
    EXPECT_EQ(q.LeafCount(), 1);
    EXPECT_EQ(q.LeafLevel(), 7);
    EXPECT_EQ(palette[0], 254);
    EXPECT_EQ(palette[1], 254);
    EXPECT_EQ(palette[2], 254);
}

} // namespace
} // namespace gif
