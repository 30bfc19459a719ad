// The GIF writer byte for byte, and what it leaves on disk when something goes wrong.

#include "ColorQuant.h"
#include "GIFFilter.h"
#include "Oracles.h"
#include "Picture.h"
#include "TestSupport.h"

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdint>
#include <exception>
#include <filesystem>
#include <fstream>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <ostream>
#include <random>
#include <set>
#include <string>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <system_error>
#include <unistd.h>
#include <vector>

namespace {

// The innermost of the exceptions nested in E, or E itself.
const std::exception& Innermost(const std::exception& E) {
    try {
        std::rethrow_if_nested(E);
    } catch (const std::exception& inner) {
        return Innermost(inner);
    }
    return E;
}

namespace fs = std::filesystem;
using Bytes = std::vector<std::uint8_t>;

using scxtest::Picture;

// Checks the GIF writer against hand-written bytes, against a slower indexing that walks the
// colour tree once per pixel, and against the file system. Small helpers turn a picture and a set
// of arguments into GIF bytes in memory or a file on disk, and the memory result serves as the
// expected content for the disk tests. The byte tests share one fixed layout: 13 bytes of header,
// 768 of palette, 18 of control extension and image descriptor, then compressed data from offset
// 799 and one closing byte. The disk tests each work in a fresh folder and list it afterwards, so
// a leftover temporary file shows up as an extra name.
struct Args {
    bool Interlaced = false;
    std::uint16_t Delay = 1;
    bool Transparent = false;
    std::uint32_t Background = 0xFFFFFF;
    std::int32_t Left = 0;
    std::int32_t Top = 0;
};

Bytes Gif(const Picture& P, const Args& A = {}) {
    gif::MemoryStream s;
    gif::WriteGif(s, P.View(), A.Interlaced, A.Delay, A.Transparent, A.Background, A.Left, A.Top);
    return s.Bytes();
}

void WriteFile(const Picture& P, const fs::path& Path, const Args& A = {}) {
    gif::WriteGifFile(Path.string(), P.View(), A.Interlaced, A.Delay, A.Transparent, A.Background,
                      A.Left, A.Top);
}

// A range that runs past the end is reported as a failure but does not stop the test, so the end
// is clamped to keep the copy inside B. From itself must not exceed the size.
Bytes Slice(const Bytes& B, std::size_t From, std::size_t Count) {
    EXPECT_LE(From + Count, B.size());
    return Bytes(B.begin() + From, B.begin() + std::min(B.size(), From + Count));
}

// The stream is a temporary, so it is flushed and closed before the function returns and the data
// can be read back at once.
void WriteAll(const fs::path& Path, const Bytes& Data) {
    std::ofstream(Path, std::ios::binary)
        .write(reinterpret_cast<const char*>(Data.data()), std::streamsize(Data.size()));
}

std::set<std::string> Listing(const fs::path& Dir) {
    std::set<std::string> names;
    for (const auto& e : fs::directory_iterator(Dir)) {
        names.insert(e.path().filename().string());
    }
    return names;
}

// The ascending order the quantizer numbers distinct colours in: R7 G7 B7 R6 ... B0.
std::uint32_t Interleaved(std::uint32_t RGB) {
    // Each round appends one bit of red, green and blue, from the top bit down, giving a 24-bit
    // key. For example 0x00FFFF becomes 0x6DB6DB and sorts before 0x800000, whose key is 0x800000,
    // because the top red bit outweighs all green and blue bits.
    std::uint32_t code = 0;
    for (int bit = 7; bit >= 0; --bit) {
        code = code << 3 | (RGB >> (16 + bit) & 1) << 2 | (RGB >> (8 + bit) & 1) << 1 |
               (RGB >> bit & 1);
    }
    return code;
}

// ---------------------------------------------------------------------------------------------
// Byte-exact files

// Everything up to the image data for a picture without pixels: only slot 0 is set.
Bytes EmptyHead(int W, int H) {
    // Sizes are stored low byte first, so 300 becomes 2C 01.
    Bytes b = {'G',
               'I',
               'F',
               '8',
               '9',
               'a',
               std::uint8_t(W),
               std::uint8_t(W >> 8),
               std::uint8_t(H),
               std::uint8_t(H >> 8),
               0xF7,
               0x00,
               0x00};
    // Fixed colour of slot 0: callers must pass 0x123456 as the background for the bytes to match.
    const Bytes slot0 = {0x12, 0x34, 0x56};
    b.insert(b.end(), slot0.begin(), slot0.end());
    // Pads the palette with black up to offset 781, where the control extension starts.
    b.resize(13 + 768, 0);
    const Bytes rest = {0x21,
                        0xF9,
                        0x04,
                        0x08,
                        0x01,
                        0x00,
                        0x00,
                        0x00,
                        0x2C,
                        0x00,
                        0x00,
                        0x00,
                        0x00,
                        std::uint8_t(W),
                        std::uint8_t(W >> 8),
                        std::uint8_t(H),
                        std::uint8_t(H >> 8),
                        0x00};
    b.insert(b.end(), rest.begin(), rest.end());
    return b;
}

class EmptyPicture : public testing::TestWithParam<std::pair<int, int>> {};

TEST_P(EmptyPicture, Is806Bytes) {
    const auto [w, h] = GetParam();
    Bytes expected = EmptyHead(w, h);
    // Code size 8, one block of three bytes, the block terminator and the trailer. Read from the
    // lowest bit in 9-bit codes, 00 03 02 gives 256 (clear) and 257 (end), with no pixel between.
    // With the 799 bytes of the head this makes 806.
    const Bytes tail = {0x08, 0x03, 0x00, 0x03, 0x02, 0x00, 0x3B};
    expected.insert(expected.end(), tail.begin(), tail.end());
    ASSERT_EQ(expected.size(), 806u);
    Args a;
    a.Background = 0x123456;
    EXPECT_EQ(Gif(Picture(w, h), a), expected);
}

// A zero in either dimension or in both must still give a complete file.
INSTANTIATE_TEST_SUITE_P(Sizes, EmptyPicture,
                         testing::Values(std::pair(0, 0), std::pair(0, 300), std::pair(300, 0)),
                         [](const auto& Info) {
                             // Test names may hold only letters, digits and underscores, so the
                             // pair is spelled out in words.
                             return "Width" + std::to_string(Info.param.first) + "Height" +
                                    std::to_string(Info.param.second);
                         });

TEST(GifWriter, OnePixel) {
    Picture p(1, 1);
    p.Set(0, 0, 0x0A141E);
    Args a;
    a.Background = 0x123456;
    Bytes expected = EmptyHead(1, 1);
    expected[16] = 0x0A; // slot 1: the pixel's colour
    expected[17] = 0x14;
    expected[18] = 0x1E;
    // The data block now holds three 9-bit codes: 256 (clear), 1 (the pixel's slot) and 257 (end).
    // These 27 bits need four bytes, one more than for the empty picture.
    const Bytes tail = {0x08, 0x04, 0x00, 0x03, 0x04, 0x04, 0x00, 0x3B};
    expected.insert(expected.end(), tail.begin(), tail.end());
    EXPECT_EQ(Gif(p, a), expected);
}

struct HeadCase {
    const char* Name;
    Args A;
    Bytes Extension;  // offsets 781..788
    Bytes Descriptor; // offsets 789..798
};

void PrintTo(const HeadCase& C, std::ostream* Out) {
    *Out << C.Name;
}

class ControlAndDescriptor : public testing::TestWithParam<HeadCase> {};

// The picture is 300 x 2 in each case, so only the arguments can change the extension and the
// descriptor. Offset 799 holds the code size that opens the compressed data.
TEST_P(ControlAndDescriptor, CarryTheArguments) {
    const auto& c = GetParam();
    Picture p(300, 2);
    p.Fill(0x808080);
    const Bytes file = Gif(p, c.A);
    EXPECT_EQ(Slice(file, 6, 7), (Bytes{0x2C, 0x01, 0x02, 0x00, 0xF7, 0x00, 0x00}))
        << "the logical screen is the picture, wherever the image sits";
    EXPECT_EQ(Slice(file, 781, 8), c.Extension);
    EXPECT_EQ(Slice(file, 789, 10), c.Descriptor);
    EXPECT_EQ(file[799], 8);
    EXPECT_EQ(file.back(), 0x3B);
}

// The second case shows how wide values are cut to 16 bits: left 0x10005 is stored as 05 00 and
// top -1 as FF FF. The delay 0x1234 appears low byte first, transparency turns 08 into 09, and
// interlacing sets 40 in the descriptor's last byte.
INSTANTIATE_TEST_SUITE_P(
    Cases, ControlAndDescriptor,
    testing::Values(HeadCase{"MainWindow",
                             {},
                             {0x21, 0xF9, 0x04, 0x08, 0x01, 0x00, 0x00, 0x00},
                             {0x2C, 0x00, 0x00, 0x00, 0x00, 0x2C, 0x01, 0x02, 0x00, 0x00}},
                    HeadCase{"TransparentInterlacedPlaced",
                             {true, 0x1234, true, 0, 0x10005, -1},
                             {0x21, 0xF9, 0x04, 0x09, 0x34, 0x12, 0x00, 0x00},
                             {0x2C, 0x05, 0x00, 0xFF, 0xFF, 0x2C, 0x01, 0x02, 0x00, 0x40}}),
    [](const auto& Info) { return std::string(Info.param.Name); });

TEST(GifWriter, BackgroundColouredPictureStillUsesSlotOne) {
    Picture p(7, 5, 2);
    p.Fill(0xFFFFFF);
    const Bytes file = Gif(p); // background white, as the main window's clNone reads
    EXPECT_EQ(Slice(file, 13, 6), (Bytes{0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}));
    EXPECT_EQ(Slice(file, 19, 762), Bytes(762, 0));

    std::array<std::uint8_t, gif::PaletteBytes> palette{};
    Bytes pixels(7 * 5, 0);
    gif::BuildIndexedImage(p.View(), palette, pixels, 1, 255);
    EXPECT_EQ(pixels, Bytes(7 * 5, 1));
    gif::MemoryStream lzw;
    gif::LzwCompress(lzw, 5, 7, false, pixels.data(), 8);
    EXPECT_EQ(Slice(file, 799, lzw.Bytes().size()), lzw.Bytes());
}

// k distinct colours fill slots 1..k in the quantizer's order; the rest stay black.
class FewColours : public testing::TestWithParam<int> {};

TEST_P(FewColours, FillSlotsInOrder) {
    const int k = GetParam();
    std::mt19937 rng(k);
    std::set<std::uint32_t> distinct;
    while (int(distinct.size()) < k) {
        distinct.insert(rng() & 0xFFFFFF);
    }
    std::vector<std::uint32_t> colours(distinct.begin(), distinct.end());
    Picture p(40, 31, 1);
    std::vector<std::uint32_t> source;
    for (int y = 0; y < p.Height; ++y) {
        for (int x = 0; x < p.Width; ++x) {
            // Each colour at least once, then at random, in runs now and then.
            const int i = y * p.Width + x;
            const std::uint32_t c = i < k            ? colours[i]
                                    : rng() % 3 == 0 ? source.back()
                                                     : colours[rng() % k];
            p.Set(x, y, c);
            source.push_back(c);
        }
    }
    std::vector<std::uint32_t> ordered = colours;
    std::sort(ordered.begin(), ordered.end(),
              [](auto A, auto B) { return Interleaved(A) < Interleaved(B); });

    const Bytes file = Gif(p);
    Bytes slots(765, 0);
    for (int j = 0; j < k; ++j) {
        slots[3 * j] = ordered[j] >> 16 & 0xFF;
        slots[3 * j + 1] = ordered[j] >> 8 & 0xFF;
        slots[3 * j + 2] = ordered[j] & 0xFF;
    }
    EXPECT_EQ(Slice(file, 16, 765), slots);

    std::array<std::uint8_t, gif::PaletteBytes> palette{};
    Bytes pixels(source.size(), 0);
    gif::BuildIndexedImage(p.View(), palette, pixels, 1, 255);
    for (std::size_t i = 0; i < source.size(); ++i) {
        const auto slot = std::find(ordered.begin(), ordered.end(), source[i]) - ordered.begin();
        ASSERT_EQ(pixels[i], slot + 1) << "pixel " << i;
    }
}

INSTANTIATE_TEST_SUITE_P(Counts, FewColours, testing::Values(1, 2, 17, 255),
                         [](const auto& Info) { return "Colours" + std::to_string(Info.param); });

// ---------------------------------------------------------------------------------------------
// The fast indexing against one plain descent of the tree per pixel

struct Straight {
    std::array<std::uint8_t, gif::PaletteBytes> Palette{};
    Bytes Pixels;
};

// Builds the reference result. The tree must exist before the palette or an index is asked for,
// and it is deleted only after the last lookup. The quantizer numbers its colours from 0, so
// indices are raised by First and the palette is moved up to match.
Straight StraightIndexedImage(const gif::BitmapView& View, int First, int Last) {
    Straight s;
    gif::OctQuant q(View, Last - First + 1);
    EXPECT_TRUE(gif::OctQuantProbe::BuildTreeStraight(q));
    q.GetPalette(s.Palette);
    for (int y = 0; y < View.Height; ++y) {
        for (int x = 0; x < View.Width; ++x) {
            s.Pixels.push_back(std::uint8_t(q.PaletteIndex(View.Row(y) + 3 * x) + First));
        }
    }
    // Runs from the top down so that no entry is overwritten before it has moved. With 3..10,
    // entry 7 goes to slot 10 first and entry 0 to slot 3 last. Slots below First keep what they
    // held before the move, and the comparison with the fast version covers them too.
    for (int i = Last - First; i >= 0; --i) {
        std::copy_n(&s.Palette[3 * i], 3, &s.Palette[3 * (i + First)]);
    }
    q.DeleteTree();
    return s;
}

struct VariedCase {
    const char* Name;
    int W;
    int H;
    int Pad;
    // A plain function pointer, so the lambdas below cannot capture; random state comes in through
    // Rng.
    std::uint32_t (*Colour)(int X, int Y, std::mt19937& Rng);
};

void PrintTo(const VariedCase& C, std::ostream* Out) {
    *Out << C.Name;
}

class FastIndexing : public testing::TestWithParam<VariedCase> {};

TEST_P(FastIndexing, MatchesOneDescentPerPixel) {
    const auto& c = GetParam();
    Picture p(c.W, c.H, c.Pad);
    std::mt19937 rng(c.W * 31 + c.H);
    for (int y = 0; y < c.H; ++y) {
        for (int x = 0; x < c.W; ++x) {
            p.Set(x, y, c.Colour(x, y, rng));
        }
    }
    for (const auto& [first, last] : {std::pair(1, 255), std::pair(0, 255), std::pair(3, 10)}) {
        std::array<std::uint8_t, gif::PaletteBytes> palette{};
        Bytes pixels(std::size_t(c.W) * c.H, 0);
        gif::BuildIndexedImage(p.View(), palette, pixels, first, last);
        const Straight s = StraightIndexedImage(p.View(), first, last);
        EXPECT_EQ(palette, s.Palette) << first << ".." << last;
        EXPECT_EQ(pixels, s.Pixels) << first << ".." << last;
    }
    // The writer indexes rows as it compresses them, in either order, to the same bytes.
    const Straight s = StraightIndexedImage(p.View(), 1, 255);
    for (const bool interlaced : {false, true}) {
        gif::MemoryStream lzw;
        gif::LzwCompress(lzw, c.H, c.W, interlaced, s.Pixels.data(), 8);
        const Bytes file = Gif(p, {.Interlaced = interlaced});
        EXPECT_EQ(Slice(file, 16, 765), Bytes(s.Palette.begin() + 3, s.Palette.end()));
        EXPECT_EQ(Slice(file, 799, lzw.Bytes().size()), lzw.Bytes()) << "interlaced " << interlaced;
        EXPECT_EQ(file.size(), 799 + lzw.Bytes().size() + 1);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Pictures, FastIndexing,
    testing::Values(VariedCase{"Noise", 97, 61, 3,
                               [](int, int, std::mt19937& R) -> std::uint32_t {
                                   return R() & 0xFFFFFF;
                               }},
                    VariedCase{"Runs", 300, 40, 0,
                               [](int X, int Y, std::mt19937&) -> std::uint32_t {
                                   return (std::uint32_t(X / 13 + 7 * Y) * 2654435761u) >> 8;
                               }},
                    VariedCase{"TextLike", 211, 83, 1,
                               [](int X, int Y, std::mt19937& R) -> std::uint32_t {
                                   if ((X / 7 + Y / 11) % 3 != 0) {
                                       return 0xFFFFFF;
                                   }
                                   const std::uint32_t g = R() % 4 == 0 ? R() & 0xFF : 0;
                                   return g * 0x010101;
                               }},
                    VariedCase{"Gradient", 256, 64, 2,
                               [](int X, int Y, std::mt19937&) -> std::uint32_t {
                                   return std::uint32_t(X) << 16 | std::uint32_t(4 * Y) << 8 |
                                          std::uint32_t(255 - X);
                               }},
                    // One pixel in eight breaks the background, at a place that moves from row
                    // to row, and now and then in one byte only.
                    VariedCase{"BrokenEights", 203, 40, 1,
                               [](int X, int Y, std::mt19937& R) -> std::uint32_t {
                                   if ((X + Y) % 8 != 7 || Y % 5 == 0) {
                                       return 0xFFFFFF;
                                   }
                                   return R() % 2 ? 0xFFFEFF : R() & 0xFFFFFF;
                               }},
                    // Colours equal in the low 24 bits of a word but not in the 3 bytes of a pixel.
                    VariedCase{"Stripes", 50, 50, 0,
                               [](int X, int, std::mt19937&) -> std::uint32_t {
                                   return X % 2 ? 0x010000 : 0x000001;
                               }}),
    [](const auto& Info) { return std::string(Info.param.Name); });

// ---------------------------------------------------------------------------------------------
// Files on disk

class GifFile : public testing::Test {
protected:
    void SetUp() override {
        // The name of a parameterised test contains a slash, so this can be a nested path;
        // create_directories makes each level.
        Dir_ = scxtest::HomeDir() / testing::UnitTest::GetInstance()->current_test_info()->name();
        // Clears what an interrupted earlier run may have left.
        fs::remove_all(Dir_);
        fs::create_directories(Dir_);
    }
    void TearDown() override { fs::remove_all(Dir_); }

    static Picture Noise(int W, int H) {
        Picture p(W, H);
        // The seed is W + H, so equal sizes give equal pictures and a failure can be repeated.
        std::mt19937 rng(W + H);
        for (int y = 0; y < H; ++y) {
            for (int x = 0; x < W; ++x) {
                p.Set(x, y, rng() & 0xFFFFFF);
            }
        }
        return p;
    }

    fs::path Dir_;
};

TEST_F(GifFile, ReplacesAnOlderFileWhole) {
    const fs::path target = Dir_ / "Scrivolux.gif";
    WriteAll(target, Bytes(100000, 'x'));
    fs::permissions(target, fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
    const Picture p = Noise(33, 17);
    WriteFile(p, target);
    EXPECT_EQ(scxtest::ReadBytes<Bytes>(target), Gif(p));
    EXPECT_EQ(Listing(Dir_), std::set<std::string>{"Scrivolux.gif"});
    EXPECT_EQ(fs::status(target).permissions() & fs::perms::all,
              fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
}

TEST_F(GifFile, WritesThroughASymlink) {
    fs::create_directories(Dir_ / "real");
    WriteAll(Dir_ / "real" / "pic.gif", {1, 2, 3});
    fs::create_symlink(fs::path("real") / "pic.gif", Dir_ / "link.gif");
    const Picture p = Noise(5, 4);
    WriteFile(p, Dir_ / "link.gif");
    EXPECT_TRUE(fs::is_symlink(Dir_ / "link.gif"));
    EXPECT_EQ(scxtest::ReadBytes<Bytes>(Dir_ / "real" / "pic.gif"), Gif(p));
    EXPECT_EQ(Listing(Dir_ / "real"), std::set<std::string>{"pic.gif"});
}

TEST_F(GifFile, NewFileGetsTheUsualPermissions) {
    // The mask belongs to the whole process, so it is fixed for this write and put back
    // afterwards. With 022 a new file of mode 0666 ends up as 0644.
    const mode_t mask = ::umask(022);
    const fs::path target = Dir_ / "new.gif";
    WriteFile(Picture(2, 2), target);
    ::umask(mask);
    EXPECT_EQ(fs::status(target).permissions() & fs::perms::all,
              fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read |
                  fs::perms::others_read);
}

TEST_F(GifFile, MissingFolderCreatesNothing) {
    const std::string target = (Dir_ / "no such folder" / "Scrivolux.gif").string();
    try {
        WriteFile(Picture(4, 4), target);
        FAIL() << "no error";
    } catch (const gif::Error& e) {
        EXPECT_EQ(std::string(e.what()), "Cannot create file " + target);
        // Why, as the system said it, below the message.
        const auto* reason = dynamic_cast<const std::system_error*>(&Innermost(e));
        ASSERT_NE(reason, nullptr);
        EXPECT_EQ(reason->code().value(), ENOENT);
    }
    EXPECT_TRUE(Listing(Dir_).empty());
}

// A process that has no file descriptor left is told so, not only that the file could not be
// made.
TEST_F(GifFile, NoFileDescriptorLeftIsTheReason) {
#if defined(__SANITIZE_ADDRESS__)
    // The sanitizers probe memory through a pipe of their own: without a descriptor they take
    // sound objects for broken ones.
    GTEST_SKIP() << "the sanitizers need file descriptors of their own";
#endif
    const fs::path target = Dir_ / "Scrivolux.gif";
    const pid_t pid = ::fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        if (!scxtest::LeaveNoDescriptorFree()) {
            ::_exit(10);
        }
        int code = 11;
        try {
            WriteFile(Picture(4, 4), target);
        } catch (const gif::Error& e) {
            const auto* reason = dynamic_cast<const std::system_error*>(&Innermost(e));
            code = std::string(e.what()) != "Cannot create file " + target.string() ? 12
                   : !reason || reason->code().value() != EMFILE                    ? 14
                                                                                    : 0;
        } catch (...) {
            code = 13;
        }
        ::_exit(code);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(pid, &status, 0), pid);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0)
        << "10 setrlimit, 11 no error, 12 other message, 13 other, 14 no reason";
    EXPECT_TRUE(Listing(Dir_).empty());
}

struct TooLarge {
    int W;
    int H;
    const char* Message;
};

void PrintTo(const TooLarge& C, std::ostream* Out) {
    *Out << C.W << "x" << C.H;
}

class OversizedBitmap : public GifFile, public testing::WithParamInterface<TooLarge> {};

TEST_P(OversizedBitmap, IsRefusedBeforeAnyFileIsTouched) {
    const auto& c = GetParam();
    const fs::path target = Dir_ / "old.gif";
    WriteAll(target, {1, 2, 3});
    const gif::BitmapView view{c.W, c.H, nullptr, 0}; // never read: the check comes first
    EXPECT_THAT([&] { gif::WriteGifFile(target.string(), view, false, 1, false, 0xFFFFFF, 0, 0); },
                testing::ThrowsMessage<gif::Error>(testing::StrEq(c.Message)));
    EXPECT_THAT(
        [&] {
            gif::MemoryStream s;
            gif::WriteGif(s, view, false, 1, false, 0xFFFFFF, 0, 0);
        },
        testing::ThrowsMessage<gif::Error>(testing::StrEq(c.Message)));
    EXPECT_EQ(scxtest::ReadBytes<Bytes>(target), (Bytes{1, 2, 3}));
    EXPECT_EQ(Listing(Dir_), std::set<std::string>{"old.gif"});
}

// One past the limit in each dimension, then both at once with 7,000,000,000 pixels, a count that
// does not fit in 32 bits.
INSTANTIATE_TEST_SUITE_P(
    Sizes, OversizedBitmap,
    testing::Values(
        TooLarge{65536, 1,
                 "Image too large for a GIF file (65536 x 1 pixels; at most 65535 x 65535)"},
        TooLarge{1, 65536,
                 "Image too large for a GIF file (1 x 65536 pixels; at most 65535 x 65535)"},
        TooLarge{100000, 70000,
                 "Image too large for a GIF file (100000 x 70000 pixels; at most 65535 x 65535)"}),
    [](const auto& Info) {
        return std::to_string(Info.param.W) + "By" + std::to_string(Info.param.H);
    });

// A write that fails part way, made real by a file size limit in a child process: the error is
// "Stream write error", with the file and the system's reason nested below it, the older file
// survives untouched and no temporary file is left.
struct FailCase {
    const char* Name;
    int Side;        // of a noise picture
    long long Limit; // bytes the file may reach; below 0, that many short of the whole file
};

void PrintTo(const FailCase& C, std::ostream* Out) {
    *Out << C.Name;
}

class FailingWrite : public GifFile, public testing::WithParamInterface<FailCase> {};

TEST_P(FailingWrite, KeepsTheOlderFile) {
    const auto& c = GetParam();
    const fs::path target = Dir_ / "Scrivolux.gif";
    const Bytes old(5000, 'o');
    WriteAll(target, old);
    const Picture p = Noise(c.Side, c.Side);
    const auto size = static_cast<long long>(Gif(p).size());
    const auto bytes = static_cast<rlim_t>(c.Limit >= 0 ? c.Limit : size + c.Limit);
    ASSERT_LT(bytes, static_cast<rlim_t>(size));

    const pid_t pid = ::fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        std::signal(SIGXFSZ, SIG_IGN);
        const rlimit limit{bytes, bytes};
        if (::setrlimit(RLIMIT_FSIZE, &limit) != 0) {
            ::_exit(10);
        }
        int code = 11; // no error at all
        try {
            WriteFile(p, target);
        } catch (const gif::Error& e) {
            const auto* reason = dynamic_cast<const std::system_error*>(&Innermost(e));
            code = std::string(e.what()) != "Stream write error" ? 12
                   : !reason || reason->code().value() != EFBIG ||
                           !std::string(reason->what()).starts_with(target.string() + ": ")
                       ? 14
                       : 0;
        } catch (...) {
            code = 13;
        }
        ::_exit(code);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(pid, &status, 0), pid);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0)
        << "10 setrlimit, 11 no error, 12 other message, 13 other, 14 no reason";
    EXPECT_EQ(scxtest::ReadBytes<Bytes>(target), old);
    EXPECT_EQ(Listing(Dir_), std::set<std::string>{"Scrivolux.gif"});
}

// The limits fall in three stages of the file: 500 lies inside the 799-byte head, 20000 inside the
// compressed data, and -1 cuts off just the trailer.
INSTANTIATE_TEST_SUITE_P(Points, FailingWrite,
                         testing::Values(FailCase{"InTheHead", 40,
                                                  500}, // still buffered: the flush fails
                                         FailCase{"DuringTheData", 200, 20000}, // a write fails
                                         FailCase{"AtTheTrailer", 200, -1}),
                         [](const auto& Info) { return std::string(Info.param.Name); });

} // namespace
