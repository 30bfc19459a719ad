// Files the writer makes, read back by an independent decoder (giflib).

#include "GIFFilter.h"
#include "GifDecoder.h"
#include "Picture.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <gtest/gtest.h>
#include <ostream>
#include <random>
#include <set>
#include <string>
#include <vector>

namespace {

using Bytes = std::vector<std::uint8_t>;

// Writes random pictures to memory as GIF, decodes the bytes with giflib and compares size,
// control data, palette and pixels with an indexed image built directly from the same view. The
// parameter picks the size, the number of colours and interlacing. Where at most 255 distinct
// colours were drawn, the decoded colours are also compared with the source picture, so the result
// does not rest on the indexing code alone.
struct RoundTripCase {
    const char* Name;
    int W;
    int H;
    int Colours; // distinct colours drawn from, at random
    bool Interlaced;
};

void PrintTo(const RoundTripCase& C, std::ostream* Out) {
    *Out << C.Name;
}

class GiflibRoundTrip : public testing::TestWithParam<RoundTripCase> {};

TEST_P(GiflibRoundTrip, DecodesToTheIndexedImage) {
    const auto& c = GetParam();
    std::mt19937 rng(c.W * 7919 + c.H);
    std::vector<std::uint32_t> colours;
    for (int i = 0; i < c.Colours; ++i) {
        colours.push_back(rng() & 0xFFFFFF);
    }
    scxtest::Picture picture(c.W, c.H, 1);
    for (int y = 0; y < c.H; ++y) {
        for (int x = 0; x < c.W; ++x) {
            picture.Set(x, y, colours[rng() % colours.size()]);
        }
    }
    const gif::BitmapView view = picture.View();
    const std::uint32_t background = 0x3C5A78;

    gif::MemoryStream file;
    gif::WriteGif(file, view, c.Interlaced, 7, false, background, 0, 0);
    const scxtest::DecodedGif d = scxtest::DecodeGif(file.Bytes());
    ASSERT_TRUE(d.Ok()) << d.Error;
    EXPECT_EQ(d.TrailingBytes, 0u);

    std::array<std::uint8_t, gif::PaletteBytes> palette{};
    Bytes pixels(std::size_t(c.W) * c.H);
    gif::BuildIndexedImage(view, palette, pixels, 1, 255);
    palette[0] = 0x3C;
    palette[1] = 0x5A;
    palette[2] = 0x78;

    EXPECT_EQ(d.Width, c.W);
    EXPECT_EQ(d.Height, c.H);
    EXPECT_EQ(d.Interlaced, c.Interlaced);
    EXPECT_EQ(d.Control.DisposalMode, DISPOSE_BACKGROUND);
    EXPECT_EQ(d.Control.DelayTime, 7);
    EXPECT_EQ(d.Control.TransparentColor, NO_TRANSPARENT_COLOR);
    EXPECT_EQ(d.Palette, palette);
    ASSERT_EQ(d.Pixels, pixels);
    EXPECT_EQ(std::count(pixels.begin(), pixels.end(), 0), 0);

    std::set<std::uint32_t> distinct(colours.begin(), colours.end());
    if (distinct.size() <= 255) {
        // Few enough colours to come back exactly.
        for (int y = 0; y < c.H; ++y) {
            for (int x = 0; x < c.W; ++x) {
                const std::uint8_t* src = picture.At(x, y);
                const std::uint8_t* out = &d.Palette[3 * d.Pixels[std::size_t(y) * c.W + x]];
                ASSERT_TRUE(out[0] == src[2] && out[1] == src[1] && out[2] == src[0])
                    << "pixel " << x << ", " << y;
            }
        }
    }
}

// Eleven rows reach all four interlace passes: 0 and 8, then 4, then 2, 6 and 10, then the odd
// rows. A single row leaves the later passes empty.
INSTANTIATE_TEST_SUITE_P(Pictures, GiflibRoundTrip,
                         testing::Values(RoundTripCase{"FewColours", 640, 480, 5, false},
                                         RoundTripCase{"FewColoursInterlaced", 640, 480, 5, true},
                                         RoundTripCase{"AllSlots", 509, 300, 255, false},
                                         RoundTripCase{"AllSlotsInterlaced", 509, 300, 255, true},
                                         RoundTripCase{"ManyColours", 600, 401, 5000, false},
                                         RoundTripCase{"ManyColoursInterlaced", 600, 401, 5000,
                                                       true},
                                         RoundTripCase{"OneColumn", 1, 997, 40, false},
                                         RoundTripCase{"OneColumnInterlaced", 1, 997, 40, true},
                                         RoundTripCase{"OneRow", 1999, 1, 300, false},
                                         RoundTripCase{"OneRowInterlaced", 1999, 1, 300, true},
                                         RoundTripCase{"OnePixel", 1, 1, 1, false},
                                         RoundTripCase{"SmallInterlaced", 3, 11, 3, true}),
                         [](const auto& Info) { return std::string(Info.param.Name); });

} // namespace
