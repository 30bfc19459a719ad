// The octree quantizer: its folds, palette order and indices on small pictures whose outcome is
// known exactly, its invariants after every pixel, failure without leftovers, and BuildTree's
// shortcuts (runs, pixels counted later) and PaletteIndex's table against the plain algorithm.

#include "ColorQuant.h"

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

// Reaches into the tree: feeds it pixel by pixel and checks what must hold after every pixel.
struct OctQuantProbe {
    static bool Start(OctQuant& q) { return q.StartTree(); }
    static bool Add(OctQuant& q, const std::uint8_t* pixel) { return q.AddPixel(pixel); }
    static void SetNodeLimit(OctQuant& q, std::size_t limit) { q.NodeLimit = limit; }
    static std::size_t NodeLimit(const OctQuant& q) { return q.NodeLimit; }
    static void SetCellBits(OctQuant& q, int bits) { q.CellBits = bits; }
    // The answer of the walk from the root, without the flattened top levels.
    static std::int32_t WalkIndex(const OctQuant& q, const std::uint8_t* pixel) {
        return q.FindIndex(q.Root, pixel);
    }
    static std::int64_t RootPixels(const OctQuant& q) {
        return q.Root != 0 ? q.Nodes[q.Root].PixelCount : -1;
    }

    // Empty when every invariant holds, otherwise the first one found broken.
    static std::string Check(const OctQuant& q, std::int64_t pixelsFed) {
        if (q.Root == 0) {
            return "no root";
        }
        Walk w(q);
        w.Visit(q.Root, 0, false);
        if (!w.error.empty()) {
            return w.error;
        }
        if (q.Nodes[q.Root].PixelCount != pixelsFed) {
            return "root counts " + std::to_string(q.Nodes[q.Root].PixelCount) + " pixels";
        }
        if (q.FLeafCount != w.leaves || q.FLeafCount != w.terminals) {
            return "LeafCount " + std::to_string(q.FLeafCount) + ", leaves " +
                   std::to_string(w.leaves) + ", terminals " + std::to_string(w.terminals);
        }
        if (q.FLeafCount > q.MaxColors) {
            return "more leaves than MaxColors";
        }
        if (q.FLeafLevel < 1 || q.FLeafLevel > 8) {
            return "LeafLevel out of range";
        }
        std::size_t listed = 0;
        for (int level = 0; level < 8; ++level) {
            NodeRef prev = 0;
            for (NodeRef r = q.ReducibleLists[level]; r != 0; r = q.Nodes[r].NextReducible) {
                const OctNode& n = q.Nodes[r];
                if (n.PrevReducible != prev || n.Level != level || !n.InReducibleList ||
                    !w.nodes.contains(r) || ++listed > w.flagged) {
                    return "reducible list of level " + std::to_string(level) + " is broken";
                }
                prev = r;
            }
        }
        if (listed != w.flagged) {
            return "a flagged node is missing from its list";
        }
        return {};
    }

private:
    struct Walk {
        explicit Walk(const OctQuant& quant) : q(quant) {}

        const OctQuant& q;
        std::set<NodeRef> nodes;
        std::size_t flagged = 0;
        int leaves = 0;
        int terminals = 0;
        std::string error;

        void Fault(const OctNode& n, const std::string& what) {
            if (error.empty()) {
                error = "node at level " + std::to_string(n.Level) + ": " + what;
            }
        }

        void Visit(NodeRef ref, int level, bool belowTerminal) {
            const OctNode& n = q.Nodes[ref];
            if (!nodes.insert(ref).second) {
                return Fault(n, "reached twice");
            }
            const bool emptyRoot = ref == q.Root && n.PixelCount == 0;
            const bool terminal = !belowTerminal && (n.IsLeaf || n.Level == q.FLeafLevel);
            int kids = 0;
            std::int64_t count = 0, red = 0, green = 0, blue = 0;
            for (const NodeRef c : n.Children) {
                if (c != 0) {
                    ++kids;
                    count += q.Nodes[c].PixelCount;
                    red += q.Nodes[c].RedSum;
                    green += q.Nodes[c].GreenSum;
                    blue += q.Nodes[c].BlueSum;
                }
            }
            if (n.Level != level) {
                Fault(n, "wrong Level");
            }
            if (n.ChildCount != kids) {
                Fault(n, "ChildCount differs from its children");
            }
            if (n.IsLeaf ? kids != 0 : (kids == 0 && !emptyRoot)) {
                Fault(n, n.IsLeaf ? "leaf with children" : "interior node without children");
            }
            if (n.PixelCount < 1 && !emptyRoot) {
                Fault(n, "no pixels");
            }
            if (n.InReducibleList != (!n.IsLeaf && kids >= 2)) {
                Fault(n, "InReducibleList wrong");
            }
            if (n.InReducibleList && n.Level >= q.FLeafLevel) {
                Fault(n, "listed at or below LeafLevel");
            }
            if (n.Level >= q.FLeafLevel && kids > 1) {
                Fault(n, "branches at or below LeafLevel");
            }
            const bool exact = !n.IsLeaf && n.Level < q.FLeafLevel;
            if (exact ? (count != n.PixelCount || red != n.RedSum || green != n.GreenSum ||
                         blue != n.BlueSum)
                      : count > n.PixelCount) {
                Fault(n, "sums do not cover its children");
            }
            leaves += n.IsLeaf ? 1 : 0;
            terminals += terminal ? 1 : 0;
            flagged += n.InReducibleList ? 1 : 0;
            for (const NodeRef c : n.Children) {
                if (c != 0) {
                    Visit(c, level + 1, belowTerminal || terminal);
                }
            }
        }
    };
};

namespace {

struct Rgb {
    std::uint8_t r, g, b;
    bool operator==(const Rgb&) const = default;
};

// A 24-bit picture in bitmap order (blue, green, red); padding bytes at row ends hold junk
// that the quantizer must never read as pixels.
struct Image {
    std::int32_t W = 0;
    std::int32_t H = 0;
    std::ptrdiff_t Stride = 0;
    std::vector<std::uint8_t> Bytes;

    Image(std::int32_t w, std::int32_t h, std::ptrdiff_t pad = 0)
        : W(w), H(h), Stride(3 * w + pad), Bytes(static_cast<std::size_t>(Stride * h), 0x5C) {}

    std::uint8_t* At(std::int32_t x, std::int32_t y) { return &Bytes[y * Stride + 3 * x]; }
    const std::uint8_t* At(std::int32_t x, std::int32_t y) const {
        return &Bytes[y * Stride + 3 * x];
    }
    void Set(std::int32_t x, std::int32_t y, Rgb c) {
        std::uint8_t* p = At(x, y);
        p[0] = c.b;
        p[1] = c.g;
        p[2] = c.r;
    }
    [[nodiscard]] BitmapView View() const {
        return {W, H, Bytes.empty() ? nullptr : Bytes.data(), Stride};
    }
};

Image OneRow(const std::vector<Rgb>& pixels) {
    Image img(static_cast<std::int32_t>(pixels.size()), 1);
    for (std::size_t i = 0; i < pixels.size(); ++i) {
        img.Set(static_cast<std::int32_t>(i), 0, pixels[i]);
    }
    return img;
}

enum class Build { Fast, Straight };

void PrintTo(Build b, std::ostream* os) {
    *os << (b == Build::Fast ? "Fast" : "Straight");
}

constexpr std::uint8_t Untouched = 0xA5; // palette bytes before GetPalette

struct Outcome {
    bool ok = false;
    std::int32_t leafLevel = 0;
    std::int32_t leafCount = 0;
    std::array<std::uint8_t, 768> palette{};
    std::vector<std::int32_t> indices; // every pixel's entry, rows top down
};

std::vector<std::int32_t> IndicesOf(const OctQuant& q, const BitmapView& v) {
    std::vector<std::int32_t> out;
    for (std::int32_t y = 0; y < v.Height; ++y) {
        for (std::int32_t x = 0; x < v.Width; ++x) {
            out.push_back(q.PaletteIndex(v.Row(y) + 3 * x));
        }
    }
    return out;
}

Outcome Finish(OctQuant& q, bool ok, const BitmapView& v) {
    Outcome o;
    o.ok = ok;
    o.palette.fill(Untouched);
    q.GetPalette(o.palette);
    o.leafLevel = q.LeafLevel();
    o.leafCount = q.LeafCount();
    o.indices = IndicesOf(q, v);
    q.DeleteTree();
    return o;
}

// cellBits, when given, shrinks the fast build's cache of pending pixels to 2^cellBits cells.
Outcome Quantize(const BitmapView& v, std::int32_t maxColors, Build build, int cellBits = 0) {
    OctQuant q(v, maxColors);
    if (cellBits != 0) {
        OctQuantProbe::SetCellBits(q, cellBits);
    }
    const bool ok = build == Build::Fast ? q.BuildTree() : q.BuildTreeStraight();
    return Finish(q, ok, v);
}

void ExpectSame(const Outcome& fast, const Outcome& straight) {
    EXPECT_EQ(fast.ok, straight.ok);
    EXPECT_EQ(fast.leafLevel, straight.leafLevel);
    EXPECT_EQ(fast.leafCount, straight.leafCount);
    EXPECT_EQ(fast.palette, straight.palette);
    ASSERT_EQ(fast.indices.size(), straight.indices.size());
    const auto diff =
        std::mismatch(fast.indices.begin(), fast.indices.end(), straight.indices.begin());
    EXPECT_TRUE(diff.first == fast.indices.end())
        << "pixel " << (diff.first - fast.indices.begin()) << " differs";
}

Rgb Entry(const Outcome& o, int i) {
    return {o.palette[3 * i], o.palette[3 * i + 1], o.palette[3 * i + 2]};
}

// The channel bits interleaved from the most significant: the order of unmerged entries.
std::uint32_t Interleaved(Rgb c) {
    std::uint32_t code = 0;
    for (int bit = 7; bit >= 0; --bit) {
        code =
            code << 3 | ((c.r >> bit) & 1u) << 2 | ((c.g >> bit) & 1u) << 1 | ((c.b >> bit) & 1u);
    }
    return code;
}

Rgb RandomRgb(std::mt19937& rng) {
    std::uniform_int_distribution<int> byte(0, 255);
    return {static_cast<std::uint8_t>(byte(rng)), static_cast<std::uint8_t>(byte(rng)),
            static_cast<std::uint8_t>(byte(rng))};
}

std::uint8_t Clip(int v) {
    return static_cast<std::uint8_t>(std::clamp(v, 0, 255));
}

// ---------------------------------------------------------------------------------------------
// Pictures whose folds are known: the palette, each pixel's entry and LeafLevel afterwards.

struct FoldCase {
    const char* name;
    std::function<std::vector<Rgb>()> pixels;
    std::int32_t maxColors;
    std::function<std::vector<Rgb>()> palette;
    std::function<std::vector<std::int32_t>()> indices;
    std::int32_t leafLevel;
};

std::vector<Rgb> Greys(bool ascending) {
    std::vector<Rgb> out;
    for (int i = 0; i < 256; ++i) {
        const auto g = static_cast<std::uint8_t>(ascending ? i : 255 - i);
        out.push_back({g, g, g});
    }
    return out;
}

const FoldCase FoldCases[] = {
    {"OneColour",
     [] {
         return std::vector<Rgb>(50, {12, 34, 56});
     },
     255,
     [] {
         return std::vector<Rgb>{{12, 34, 56}};
     },
     [] { return std::vector<std::int32_t>(50, 0); }, 8},
    // 128 level-7 nodes of two greys each, all equal: the most recent, 254 and 255, folds.
    {"GreysAscending", [] { return Greys(true); }, 255,
     [] {
         std::vector<Rgb> p = Greys(true);
         p.pop_back();
         return p;
     },
     [] {
         std::vector<std::int32_t> idx(256);
         std::iota(idx.begin(), idx.end(), 0);
         idx[255] = 254;
         return idx;
     },
     8},
    // Reversed, greys 0 and 1 are listed last and fold into (0, 0, 0).
    {"GreysDescending", [] { return Greys(false); }, 255,
     [] {
         std::vector<Rgb> p{{0, 0, 0}};
         for (int g = 2; g < 256; ++g) {
             p.push_back({static_cast<std::uint8_t>(g), static_cast<std::uint8_t>(g),
                          static_cast<std::uint8_t>(g)});
         }
         return p;
     },
     [] {
         std::vector<std::int32_t> idx;
         for (int g = 255; g >= 0; --g) {
             idx.push_back(std::max(g - 1, 0));
         }
         return idx;
     },
     8},
    // Blue averages 41 div 4.
    {"OneEntryFromLevel7",
     [] {
         return std::vector<Rgb>{{10, 10, 10}, {10, 10, 10}, {10, 10, 10}, {10, 10, 11}};
     },
     1,
     [] {
         return std::vector<Rgb>{{10, 10, 10}};
     },
     [] { return std::vector<std::int32_t>(4, 0); }, 8},
    // The root's third child leaves nothing deeper listed: the root itself folds.
    {"RootFolds",
     [] {
         return std::vector<Rgb>{{0, 0, 0}, {255, 0, 0}, {0, 0, 255}};
     },
     2,
     [] {
         return std::vector<Rgb>{{85, 0, 85}};
     },
     [] { return std::vector<std::int32_t>(3, 0); }, 1},
    // Later pixels stop at the folded root and join its sums.
    {"RootFoldsThenAbsorbs",
     [] {
         return std::vector<Rgb>{{0, 0, 0}, {255, 0, 0}, {0, 0, 255}, {255, 255, 255}};
     },
     2,
     [] {
         return std::vector<Rgb>{{127, 63, 127}};
     },
     [] { return std::vector<std::int32_t>(4, 0); }, 1},
    // The level-5 node of blue 0 and 4 folds; blue 8 stays reachable through its chain.
    {"Level5Folds",
     [] {
         return std::vector<Rgb>{{0, 0, 0}, {0, 0, 4}, {0, 0, 8}, {0, 0, 0}};
     },
     2,
     [] {
         return std::vector<Rgb>{{0, 0, 1}, {0, 0, 8}};
     },
     [] {
         return std::vector<std::int32_t>{0, 0, 1, 0};
     },
     6},
};

void PrintTo(const FoldCase& c, std::ostream* os) {
    *os << c.name;
}

class QuantFolds : public testing::TestWithParam<std::tuple<FoldCase, Build>> {};

TEST_P(QuantFolds, GiveTheKnownPaletteAndIndices) {
    const auto& [c, build] = GetParam();
    const Image img = OneRow(c.pixels());
    const Outcome o = Quantize(img.View(), c.maxColors, build);
    const std::vector<Rgb> palette = c.palette();
    ASSERT_TRUE(o.ok);
    EXPECT_EQ(o.leafLevel, c.leafLevel);
    EXPECT_EQ(o.leafCount, static_cast<std::int32_t>(palette.size()));
    for (std::size_t i = 0; i < palette.size(); ++i) {
        const Rgb e = Entry(o, static_cast<int>(i));
        EXPECT_EQ(e, palette[i]) << "entry " << i << " is (" << +e.r << ", " << +e.g << ", " << +e.b
                                 << ")";
    }
    EXPECT_TRUE(std::all_of(o.palette.begin() + 3 * static_cast<std::ptrdiff_t>(palette.size()),
                            o.palette.end(), [](std::uint8_t b) { return b == Untouched; }));
    EXPECT_EQ(o.indices, c.indices());
}

INSTANTIATE_TEST_SUITE_P(Cases, QuantFolds,
                         testing::Combine(testing::ValuesIn(FoldCases),
                                          testing::Values(Build::Fast, Build::Straight)),
                         [](const auto& info) {
                             return std::string(std::get<0>(info.param).name) +
                                    (std::get<1>(info.param) == Build::Fast ? "Fast" : "Straight");
                         });

// ---------------------------------------------------------------------------------------------

// No more distinct colours than MaxColors: nothing folds, each colour is its own entry, in
// interleaved-bit order, and every pixel gets the entry of its own colour.
TEST(QuantDistinct, FewColoursComeBackExactInInterleavedOrder) {
    struct Case {
        int colours;
        std::int32_t maxColors;
    };
    for (const Case c : {Case{1, 255}, Case{2, 2}, Case{40, 255}, Case{255, 255}, Case{256, 256}}) {
        SCOPED_TRACE(std::to_string(c.colours) + " colours, MaxColors " +
                     std::to_string(c.maxColors));
        std::mt19937 rng(static_cast<unsigned>(c.colours));
        std::vector<Rgb> colours;
        std::set<std::uint32_t> seen;
        while (static_cast<int>(colours.size()) < c.colours) {
            const Rgb rgb = RandomRgb(rng);
            if (seen.insert(Interleaved(rgb)).second) {
                colours.push_back(rgb);
            }
        }
        std::vector<Rgb> pixels = colours;
        std::uniform_int_distribution<std::size_t> pick(0, colours.size() - 1);
        for (int i = 0; i < 3 * c.colours; ++i) {
            pixels.push_back(colours[pick(rng)]);
        }
        std::shuffle(pixels.begin(), pixels.end(), rng);
        std::sort(colours.begin(), colours.end(),
                  [](Rgb a, Rgb b) { return Interleaved(a) < Interleaved(b); });

        const Image img = OneRow(pixels);
        const Outcome o = Quantize(img.View(), c.maxColors, Build::Fast);
        ASSERT_TRUE(o.ok);
        EXPECT_EQ(o.leafLevel, 8);
        ASSERT_EQ(o.leafCount, c.colours);
        for (int i = 0; i < c.colours; ++i) {
            EXPECT_EQ(Entry(o, i), colours[static_cast<std::size_t>(i)]) << "entry " << i;
        }
        if (c.colours < 256) {
            EXPECT_EQ(o.palette[3 * static_cast<std::size_t>(c.colours)], Untouched);
        }
        for (std::size_t i = 0; i < pixels.size(); ++i) {
            ASSERT_EQ(Entry(o, o.indices[i]), pixels[i]) << "pixel " << i;
        }
    }
}

TEST(QuantEmpty, PictureWithoutPixelsGivesNoEntries) {
    for (const auto& [w, h] : {std::pair{0, 0}, std::pair{0, 7}, std::pair{7, 0}}) {
        SCOPED_TRACE(std::to_string(w) + " x " + std::to_string(h));
        const Image img(w, h);
        for (const Build build : {Build::Fast, Build::Straight}) {
            const Outcome o = Quantize(img.View(), 255, build);
            EXPECT_TRUE(o.ok);
            EXPECT_EQ(o.leafCount, 0);
            EXPECT_EQ(o.leafLevel, 8);
            EXPECT_TRUE(std::all_of(o.palette.begin(), o.palette.end(),
                                    [](std::uint8_t b) { return b == Untouched; }));
        }
        OctQuant q(img.View(), 255);
        ASSERT_TRUE(q.BuildTree());
        EXPECT_EQ(OctQuantProbe::RootPixels(q), 0); // a root alone
        const std::uint8_t pixel[3] = {1, 2, 3};
        EXPECT_EQ(q.PaletteIndex(pixel), 0);
    }
}

// Colours the tree never saw still land on an entry, without leaving the tree.
TEST(QuantIndex, UnfedColourFollowsItsPathThenTheLowestChild) {
    const Image img = OneRow({{0, 0, 0}, {255, 255, 255}});
    OctQuant q(img.View(), 255);
    ASSERT_TRUE(q.BuildTree());
    std::array<std::uint8_t, 768> palette{};
    q.GetPalette(palette);
    const auto index = [&](Rgb c) {
        const std::uint8_t pixel[3] = {c.b, c.g, c.r};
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
    Image img(40, 30);
    std::mt19937 rng(7);
    for (std::int32_t y = 0; y < img.H; ++y) {
        for (std::int32_t x = 0; x < img.W; ++x) {
            img.Set(x, y, RandomRgb(rng));
        }
    }
    for (const auto& [given, taken] :
         {std::pair{0, 1}, std::pair{-7, 1}, std::pair{257, 256}, std::pair{100000, 256}}) {
        SCOPED_TRACE("MaxColors " + std::to_string(given));
        const Outcome o = Quantize(img.View(), given, Build::Fast);
        EXPECT_TRUE(o.ok);
        EXPECT_LE(o.leafCount, taken);
        ExpectSame(o, Quantize(img.View(), taken, Build::Fast));
    }
}

// ---------------------------------------------------------------------------------------------

Image Noise(std::int32_t w, std::int32_t h, unsigned seed) {
    Image img(w, h);
    std::mt19937 rng(seed);
    for (std::int32_t y = 0; y < h; ++y) {
        for (std::int32_t x = 0; x < w; ++x) {
            img.Set(x, y, RandomRgb(rng));
        }
    }
    return img;
}

// Pictures for holding BuildTree against the straight build: many reductions, few colours,
// runs across row ends, smooth colours, text.
struct Picture {
    const char* name;
    std::function<Image()> make;
};

const Picture Pictures[] = {
    {"Noise", [] { return Noise(83, 71, 1); }},
    {"FewColours",
     [] {
         Image img(97, 61);
         std::mt19937 rng(2);
         const Rgb colours[] = {{0, 0, 0},   {255, 255, 255}, {255, 0, 0},
                                {0, 128, 0}, {17, 34, 51},    {17, 34, 50}};
         std::uniform_int_distribution<int> pick(0, 5), stay(0, 3);
         Rgb c = colours[0];
         for (std::int32_t y = 0; y < img.H; ++y) {
             for (std::int32_t x = 0; x < img.W; ++x) {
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
         Image img(101, 67, 5);
         std::mt19937 rng(3);
         std::vector<Rgb> pool;
         for (int i = 0; i < 600; ++i) {
             pool.push_back(RandomRgb(rng));
         }
         std::uniform_int_distribution<std::size_t> pick(0, pool.size() - 1);
         std::uniform_int_distribution<int> length(1, 300);
         Rgb c{};
         int left = 0;
         for (std::int32_t y = 0; y < img.H; ++y) {
             for (std::int32_t x = 0; x < img.W; ++x) {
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
         Image img(120, 90);
         std::mt19937 rng(4);
         std::uniform_int_distribution<int> noise(-2, 2);
         for (std::int32_t y = 0; y < img.H; ++y) {
             for (std::int32_t x = 0; x < img.W; ++x) {
                 img.Set(x, y,
                         {Clip(x * 255 / img.W + noise(rng)), Clip(y * 255 / img.H),
                          Clip((x + y) + noise(rng))});
             }
         }
         return img;
     }},
    // Few colours noted at the bottom level for many rows, then noise that folds the tree up
    // through several levels: the counted notes must flush as the full sums.
    {"FewThenNoise",
     [] {
         Image img(90, 80);
         std::mt19937 rng(6);
         const Rgb colours[] = {{250, 250, 250}, {3, 2, 1}, {128, 64, 32}};
         std::uniform_int_distribution<int> pick(0, 2);
         for (std::int32_t y = 0; y < img.H; ++y) {
             for (std::int32_t x = 0; x < img.W; ++x) {
                 img.Set(x, y, y < 50 ? colours[pick(rng)] : RandomRgb(rng));
             }
         }
         return img;
     }},
    // Black strokes on white with grey edges, as anti-aliased text is.
    {"TextLike",
     [] {
         Image img(160, 48);
         for (std::int32_t y = 0; y < img.H; ++y) {
             for (std::int32_t x = 0; x < img.W; ++x) {
                 img.Set(x, y, {255, 255, 255});
             }
         }
         std::mt19937 rng(5);
         std::uniform_int_distribution<int> px(0, img.W - 8), py(0, img.H - 12), grey(0, 15);
         for (int stroke = 0; stroke < 60; ++stroke) {
             const int x0 = px(rng), y0 = py(rng);
             for (int y = y0; y < y0 + 11; ++y) {
                 for (int x = x0; x < x0 + 7; ++x) {
                     const bool edge = x == x0 || x == x0 + 6 || y == y0 || y == y0 + 10;
                     const auto v = static_cast<std::uint8_t>(edge ? 16 * grey(rng) : 0);
                     img.Set(x, y, {v, v, static_cast<std::uint8_t>(v ? v - 1 : 0)});
                 }
             }
         }
         return img;
     }},
};

void PrintTo(const Picture& p, std::ostream* os) {
    *os << p.name;
}

class QuantFastPath : public testing::TestWithParam<std::tuple<Picture, std::int32_t>> {};

TEST_P(QuantFastPath, EqualsStraightBuild) {
    const auto& [picture, maxColors] = GetParam();
    const Image img = picture.make();
    const Outcome straight = Quantize(img.View(), maxColors, Build::Straight);
    ASSERT_TRUE(straight.ok);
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
    const Image img = picture.make();
    OctQuant q(img.View(), maxColors);
    ASSERT_TRUE(q.BuildTree());
    std::array<std::uint8_t, 768> palette{};
    q.GetPalette(palette);
    for (std::int32_t y = 0; y < img.H; ++y) {
        for (std::int32_t x = 0; x < img.W; ++x) {
            ASSERT_EQ(q.PaletteIndex(img.At(x, y)), OctQuantProbe::WalkIndex(q, img.At(x, y)))
                << "pixel " << x << ", " << y;
        }
    }
    std::mt19937 rng(9);
    for (int i = 0; i < 5000; ++i) {
        const Rgb c = RandomRgb(rng);
        const std::uint8_t pixel[3] = {c.b, c.g, c.r};
        const std::int32_t index = q.PaletteIndex(pixel);
        ASSERT_EQ(index, OctQuantProbe::WalkIndex(q, pixel));
        ASSERT_LT(index, q.LeafCount());
    }
}

INSTANTIATE_TEST_SUITE_P(Pictures, QuantFastPath,
                         testing::Combine(testing::ValuesIn(Pictures),
                                          testing::Values(1, 2, 7, 64, 255, 256)),
                         [](const auto& info) {
                             return std::string(std::get<0>(info.param).name) + "Max" +
                                    std::to_string(std::get<1>(info.param));
                         });

// After every single pixel: leaves within MaxColors, lists and sums consistent.
TEST(QuantInvariants, HoldAfterEveryPixel) {
    const Image noise = Noise(64, 40, 6);
    const Image runs = Pictures[2].make();
    for (const Image* img : {&noise, &runs}) {
        for (const std::int32_t maxColors : {1, 3, 255}) {
            SCOPED_TRACE("MaxColors " + std::to_string(maxColors));
            OctQuant q(img->View(), maxColors);
            ASSERT_TRUE(OctQuantProbe::Start(q));
            ASSERT_EQ(OctQuantProbe::Check(q, 0), "");
            std::int64_t fed = 0;
            for (std::int32_t y = 0; y < img->H; ++y) {
                for (std::int32_t x = 0; x < img->W; ++x) {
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
    const Image img = Noise(50, 20, 8);
    const Outcome good = Quantize(img.View(), 255, Build::Fast);
    for (const std::size_t limit :
         {std::size_t{0}, std::size_t{1}, std::size_t{9}, std::size_t{300}}) {
        for (const Build build : {Build::Fast, Build::Straight}) {
            SCOPED_TRACE("node limit " + std::to_string(limit));
            OctQuant q(img.View(), 255);
            const std::size_t normal = OctQuantProbe::NodeLimit(q);
            OctQuantProbe::SetNodeLimit(q, limit);
            EXPECT_FALSE(build == Build::Fast ? q.BuildTree() : q.BuildTreeStraight());
            EXPECT_EQ(q.LeafCount(), 0);
            EXPECT_EQ(OctQuantProbe::RootPixels(q), -1);
            std::array<std::uint8_t, 768> palette;
            palette.fill(Untouched);
            q.GetPalette(palette);
            EXPECT_TRUE(std::all_of(palette.begin(), palette.end(),
                                    [](std::uint8_t b) { return b == Untouched; }));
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
    Image row(8192, 1);
    for (std::int32_t x = 0; x < row.W; ++x) {
        const auto g = static_cast<std::uint8_t>(x < row.W / 2 ? 255 : 253);
        row.Set(x, 0, {g, g, g});
    }
    const BitmapView view{row.W, 1100, row.Bytes.data(), 0};
    OctQuant q(view, 1);
    ASSERT_TRUE(q.BuildTree());
    EXPECT_EQ(OctQuantProbe::RootPixels(q), std::int64_t{8192} * 1100);
    std::array<std::uint8_t, 768> palette{};
    q.GetPalette(palette);
    EXPECT_EQ(q.LeafCount(), 1);
    EXPECT_EQ(q.LeafLevel(), 7);
    EXPECT_EQ(palette[0], 254);
    EXPECT_EQ(palette[1], 254);
    EXPECT_EQ(palette[2], 254);
}

} // namespace
} // namespace gif
