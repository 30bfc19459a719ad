// Rendering of the text box into the preview's bitmap, checked on the bitmap's pixels.

#include "Graphics.h"
#include "ImageView.h"
#include "MainForm.h"

#include <GIFFilter.h>
#include <QImage>
#include <QTemporaryDir>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextLayout>
#include <Stream.h>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <gtest/gtest.h>
#include <random>
#include <vector>

namespace {

class RenderTest : public ::testing::Test {
protected:
    TMainForm Form_{QStringList{}};

    const platform::TBitmap& Render(const QString& Text) {
        Form_.Memo1()->setPlainText(Text); // Memo1Change renders
        return Form_.GifImage()->Bitmap();
    }
    [[nodiscard]] const QImage& Image() const { return Form_.GifImage()->Bitmap().Image(); }

    static bool IsDark(QRgb C) { return qGray(C) < 128; }
    static bool IsWhite(QRgb C) { return (C & 0xFFFFFF) == 0xFFFFFF; }

    // Dark pixels in the rectangle.
    [[nodiscard]] int DarkIn(const QRect& R) const {
        int n = 0;
        const QRect r = R & Image().rect();
        for (int y = r.top(); y <= r.bottom(); ++y) {
            for (int x = r.left(); x <= r.right(); ++x) {
                n += IsDark(Image().pixel(x, y));
            }
        }
        return n;
    }
    [[nodiscard]] bool AllWhite(const QRect& R) const {
        const QRect r = R & Image().rect();
        for (int y = r.top(); y <= r.bottom(); ++y) {
            for (int x = r.left(); x <= r.right(); ++x) {
                if (!IsWhite(Image().pixel(x, y))) {
                    return false;
                }
            }
        }
        return true;
    }
    void UseFont(int Height, platform::TColor Color) {
        QFont font = platform::DefaultFont();
        platform::SetFontHeight(font, Height);
        Form_.Memo1()->setFont(font);
        Form_.GifImage()->Bitmap().Canvas().Font = {font, Color};
        Form_.ConvAllText();
    }
};

// The first-run font with Change made to it, in the box and on the drawing surface.
void UseStyledFont(TMainForm& Form, const std::function<void(QFont&)>& Change) {
    QFont font = platform::DefaultFont();
    Change(font);
    Form.Memo1()->setFont(font);
    Form.GifImage()->Bitmap().Canvas().Font = {font, platform::clWindowText};
}

// FNV-1a of the file that Save writes.
std::uint64_t SavedGifHash(TMainForm& Form) {
    gif::MemoryStream gif;
    Form.GifImage()->WriteGif(gif, false, 1, false, 0, 0);
    std::uint64_t hash = 14695981039346656037ULL;
    for (const std::uint8_t b : gif.Bytes()) {
        hash = (hash ^ b) * 1099511628211ULL;
    }
    return hash;
}

struct FontCase {
    const char* Name;
    std::function<void(QFont&)> Change;
};
const FontCase Regular{"regular", [](QFont&) {}};
const FontCase Bold{"bold", [](QFont& F) { F.setBold(true); }};
const FontCase Italic{"italic", [](QFont& F) { F.setItalic(true); }};
const FontCase Underlined{"underlined", [](QFont& F) { F.setUnderline(true); }};
const FontCase Large{"72 points", [](QFont& F) { platform::SetFontHeight(F, -96); }};

// Underline and strike-out draw their lines through the picture: rows dark along most of the
// text, which plain letters, with their gaps, have nowhere; the strike-out above the underline.
TEST_F(RenderTest, UnderlineAndStrikeOutDrawTheirLines) {
    // The rows whose longest dark run covers at least 80 % of the text's dark extent.
    const auto lineRows = [&] {
        const QImage& image = Image();
        int left = image.width(), right = -1;
        for (int y = 0; y < image.height(); ++y) {
            for (int x = 0; x < image.width(); ++x) {
                if (IsDark(image.pixel(x, y))) {
                    left = std::min(left, x);
                    right = std::max(right, x);
                }
            }
        }
        std::vector<int> rows;
        for (int y = 0; y < image.height(); ++y) {
            int run = 0, longest = 0;
            for (int x = 0; x < image.width(); ++x) {
                run = IsDark(image.pixel(x, y)) ? run + 1 : 0;
                longest = std::max(longest, run);
            }
            if (right >= left && longest * 5 >= (right - left + 1) * 4) {
                rows.push_back(y);
            }
        }
        return rows;
    };
    const auto drawn = [&](bool Underline, bool StrikeOut) {
        UseStyledFont(Form_, [&](QFont& F) {
            F.setUnderline(Underline);
            F.setStrikeOut(StrikeOut);
        });
        Render(QStringLiteral("Hello World"));
        return lineRows();
    };
    EXPECT_TRUE(drawn(false, false).empty());
    const std::vector<int> underline = drawn(true, false);
    const std::vector<int> strikeOut = drawn(false, true);
    ASSERT_FALSE(underline.empty());
    ASSERT_FALSE(strikeOut.empty());
    EXPECT_LT(strikeOut.back(), underline.front());
    EXPECT_LT(underline.back(), Image().height());
    std::vector<int> both = strikeOut;
    both.insert(both.end(), underline.begin(), underline.end());
    EXPECT_EQ(drawn(true, true), both);
}

// Lines drawn on a bitmap of their own, in order, line i's cell at At + (0, i x Pitch), each
// with the surface's opaque cell: the picture that the bands alone make, or one line with room.
QImage DrawnAlone(const platform::TFont& Font, const QStringList& Lines, QSize Size, QPoint At,
                  int Pitch) {
    platform::TBitmap bitmap;
    bitmap.SetSize(Size.width(), Size.height());
    bitmap.Canvas().Font = Font;
    bitmap.Canvas().Brush.Color = platform::clNone;
    for (qsizetype i = 0; i < Lines.size(); ++i) {
        bitmap.Canvas().TextOut(At.x(), At.y() + static_cast<int>(i) * Pitch, Lines[i]);
    }
    return bitmap.Image().copy();
}

int Pitch(const QFont& Font) {
    return std::abs(platform::FontHeight(Font)) + 7;
}

// A picture whose ink lies inside its bands is the bands' picture: W = s x L, cells at
// y = n x P, each cell opaque and covering the line above. The reference is drawn by the same
// rasteriser, so the check holds whatever FreeType makes of the glyphs. DejaVu, and WenQuanYi
// Micro Hei for the ideographs, are the fonts that tools/deps.sh test installs.
TEST_F(RenderTest, PicturesWhoseTextFitsKeepTheirBytes) {
    const struct {
        const FontCase& Font;
        const char* Text;
        int Width, Height;
    } cases[] = {
        {Regular, "abc", 24, 18},
        {Regular, "Hello World ", 96, 18},
        {Regular, "quick brown fox\nleaps over\tthe lazy dog", 184, 36},
        // Shaped text; on a second line, since ideographs and marks fill the ascent.
        {Regular, "abc\n\xE6\xBC\xA2\xE5\xAD\x97 \xD7\xA9\xD7\x9C\xD7\x95\xD7\x9D", 120, 36},
        {Regular, "Hanoi\nVi\xE1\xBB\x87t Nam", 80, 36},
        {Bold, "Bold text, iiii", 120, 18},
        {Italic, "italic fit", 80, 18},
        {Underlined, "under lined", 88, 18},
        // Cells taller than the pitch, which overlap, but cover no ink.
        {Large, "fit\nill", 216, 206},
        {Large, "ab\ncd", 144, 206},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Font.Name);
        SCOPED_TRACE(c.Text);
        UseStyledFont(Form_, c.Font.Change);
        const QString text = QString::fromUtf8(c.Text);
        const platform::TBitmap& bitmap = Render(text);
        ASSERT_EQ(QSize(bitmap.Width(), bitmap.Height()), QSize(c.Width, c.Height));
        EXPECT_TRUE(Image() == DrawnAlone(Form_.GifImage()->Bitmap().Canvas().Font,
                                          text.split(u'\n'), QSize(c.Width, c.Height), QPoint(),
                                          Pitch(Form_.Memo1()->font())));
    }
}

// Ink left of the pen, above the first line, below the last and under the next line's cell:
// each line drawn alone with room around it has every ink pixel in the picture, as dark at
// least (other lines' ink may lie over it). The picture grows by just that ink.
TEST_F(RenderTest, PicturesHoldAllTheirInkOnEverySide) {
    enum Side { Left = 1, Top = 2, Bottom = 4 };
    const auto face = [](const char* Family, int Height, bool Italic) {
        return [=](QFont& F) {
            F.setFamily(QString::fromLatin1(Family));
            platform::SetFontHeight(F, Height);
            F.setItalic(Italic);
        };
    };
    const struct {
        std::function<void(QFont&)> Font;
        const char* Text;
        int Grows; // sides the ink overhangs by several pixels, on any rasteriser
    } cases[] = {
        {face("DejaVu Serif", -27, true), "jump", Left},
        {face("DejaVu Serif", -96, false), "jump", Left | Bottom},
        {face("DejaVu Serif", -27, true), "\xC6\x92x\nJoy", Left},     // ƒ
        {face("DejaVu Sans", -96, true), "fjord\nJoy", Left | Bottom}, // f, j, J; y last
        // Marks above the ascent: Ẫ Ằ Ễ Ỗ (shaped), and Ǻ drawn from one glyph beside Ấ.
        {face("DejaVu Sans", -64, false),
         "\xE1\xBA\xAA\xE1\xBA\xB0\xE1\xBB\x84\xE1\xBB\x96\n\xE1\xBA\xAA\xE1\xBB\x96", Top},
        {face("DejaVu Sans", -64, false), "\xC7\xBA\xE1\xBA\xA4", Top},
        // Descenders under the next line's cell, and below the last line.
        {face("DejaVu Sans", -96, false), "gjpqy\ngjpqy\nx", 0},
        {face("DejaVu Sans", -96, false), "gpqy\ngpqy", Bottom},
        {face("DejaVu Sans", -96, false), "Typography\ny", Bottom},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Text);
        UseStyledFont(Form_, c.Font);
        const QString text = QString::fromUtf8(c.Text);
        const QStringList lines = text.split(u'\n');
        const QFont& font = Form_.Memo1()->font();
        const platform::TFont& drawing = Form_.GifImage()->Bitmap().Canvas().Font;
        const int pitch = Pitch(font);
        int longest = 0;
        for (const QString& line : lines) {
            longest = std::max(longest, static_cast<int>(line.toUtf8().size()));
        }
        const int bands = platform::FontSize(font) * longest;

        // Each line alone, its pen at (Room, Room): where its ink lies from its cell's corner.
        constexpr int Room = 300;
        std::vector<QImage> alone;
        int left = 0, top = 0, right = bands, bottom = pitch * static_cast<int>(lines.size());
        for (qsizetype i = 0; i < lines.size(); ++i) {
            const QImage image = DrawnAlone(drawing, {lines[i]}, QSize(bands + 2 * Room, 3 * Room),
                                            QPoint(Room, Room), pitch);
            const int y0 = static_cast<int>(i) * pitch - Room;
            for (int y = 0; y < image.height(); ++y) {
                for (int x = 0; x < image.width(); ++x) {
                    if (!IsWhite(image.pixel(x, y))) {
                        left = std::min(left, x - Room);
                        right = std::max(right, x - Room + 1);
                        top = std::min(top, y0 + y);
                        bottom = std::max(bottom, y0 + y + 1);
                    }
                }
            }
            alone.push_back(image);
        }
        const platform::TBitmap& bitmap = Render(text);
        ASSERT_EQ(QSize(bitmap.Width(), bitmap.Height()), QSize(right - left, bottom - top));
        EXPECT_TRUE(left < 0 || (c.Grows & Left) == 0);
        EXPECT_TRUE(top < 0 || (c.Grows & Top) == 0);
        EXPECT_TRUE(bottom > pitch * lines.size() || (c.Grows & Bottom) == 0);

        int missing = 0;
        for (qsizetype i = 0; i < lines.size(); ++i) {
            const QPoint shift(-left - Room, -top + static_cast<int>(i) * pitch - Room);
            for (int y = 0; y < alone[i].height(); ++y) {
                for (int x = 0; x < alone[i].width(); ++x) {
                    const QRgb ink = alone[i].pixel(x, y);
                    if (IsWhite(ink)) {
                        continue;
                    }
                    const QRgb got = Image().pixel(QPoint(x, y) + shift);
                    missing += qRed(got) > qRed(ink) || qGreen(got) > qGreen(ink) ||
                               qBlue(got) > qBlue(ink);
                }
            }
        }
        EXPECT_EQ(missing, 0);
    }
}

TEST_F(RenderTest, PicturesThatCutTheirTextGrowToShowItWhole) {
    const struct {
        const FontCase& Font;
        const char* Text;
    } cases[] = {
        {Regular, "WWWWWWWWWW MMMMM mmmm "},
        {Regular, "i\nMMMMMMMM\nmm"},
        {Bold, "MWMWMW"},
        {Italic, "WWWWW"},
        {Underlined, "WWWW"},
        {Large, "W"},
        {Regular, "WWWWWWWWWW\xE2\x82\xAC"}, // shaped text
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Font.Name);
        SCOPED_TRACE(c.Text);
        UseStyledFont(Form_, c.Font.Change);
        const QString text = QString::fromUtf8(c.Text);
        const QStringList lines = text.split(u'\n');
        const QFont& font = Form_.Memo1()->font();
        const int pitch = std::abs(platform::FontHeight(font)) + 7;
        int longest = 0;
        for (const QString& line : lines) {
            longest = std::max(longest, static_cast<int>(line.toUtf8().size()));
        }
        const platform::TBitmap& bitmap = Render(text);
        const int width = bitmap.Width();
        ASSERT_EQ(bitmap.Height(), pitch * lines.size());
        EXPECT_GT(width, platform::FontSize(font) * longest);

        // The same lines drawn with room to spare: all their ink lies inside the picture,
        // and its last column is inked, so the picture is no wider than its text.
        platform::TBitmap roomy;
        roomy.SetSize(width + 200, bitmap.Height());
        roomy.Canvas().Font = Form_.GifImage()->Bitmap().Canvas().Font;
        roomy.Canvas().Brush.Color = platform::clNone;
        for (qsizetype i = 0; i < lines.size(); ++i) {
            roomy.Canvas().TextOut(0, static_cast<int>(i) * pitch, lines[i]);
        }
        const QImage& all = roomy.Image();
        QImage white(200, all.height(), QImage::Format_BGR888);
        white.fill(Qt::white);
        EXPECT_TRUE(all.copy(width, 0, 200, all.height()) == white);
        EXPECT_TRUE(all.copy(0, 0, width, all.height()) == Image());
        EXPECT_FALSE(AllWhite(QRect(width - 1, 0, 1, bitmap.Height())));
    }
}

struct SizeCase {
    const char* Text;
    int Width, Height;
};

TEST_F(RenderTest, ImageSizeFollowsLinesAndLongestLength) {
    const SizeCase cases[] = {
        {"", 0, 0},
        {"abc", 24, 18},
        {"abc\n", 24, 18},
        {"\n\n", 0, 36},
        {"a\n\nbcd", 24, 54},
        {"a\tb", 24, 18},
        {"\xC3\xA4", 16, 18}, // two bytes in UTF-8
        {"ab\ncdefg\nh", 40, 54},
    };
    for (const SizeCase& c : cases) {
        const platform::TBitmap& bitmap = Render(QString::fromUtf8(c.Text));
        EXPECT_EQ(bitmap.Width(), c.Width) << c.Text;
        EXPECT_EQ(bitmap.Height(), c.Height) << c.Text;
        const bool pixels = c.Width > 0 && c.Height > 0;
        EXPECT_EQ(!bitmap.Image().isNull(), pixels) << c.Text;
        if (pixels) {
            EXPECT_EQ(bitmap.Image().size(), QSize(c.Width, c.Height));
            EXPECT_EQ(bitmap.Image().format(), QImage::Format_BGR888);
        }
    }
}

TEST_F(RenderTest, TextIsDrawnFromTheTopLeftOfItsBand) {
    Render("abc");
    EXPECT_GT(DarkIn(QRect(0, 0, 8, 18)), 3);   // 'a' at the left edge
    EXPECT_GT(DarkIn(QRect(14, 0, 10, 18)), 3); // 'c' still inside the 24 pixels
    EXPECT_TRUE(AllWhite(QRect(0, 14, 24, 4))); // below the cell: nothing drawn
    EXPECT_TRUE(AllWhite(QRect(0, 0, 24, 1)));  // the cell's top row is above the glyphs
}

TEST_F(RenderTest, EmptyMiddleLineStaysWhite) {
    Render("abc\n\nabc");
    EXPECT_GT(DarkIn(QRect(0, 0, 24, 18)), 10);
    EXPECT_TRUE(AllWhite(QRect(0, 18, 24, 18)));
    EXPECT_GT(DarkIn(QRect(0, 36, 24, 18)), 10);
}

TEST_F(RenderTest, WrappedLinesGetTheirOwnBands) {
    for (const QString& text : {QString("word ").repeated(40), QString(200, u'm')}) {
        // Before the window first opens (command-line mode) and once it shows, alike.
        Form_.hide();
        const int hiddenHeight = Render(text).Height();
        Form_.show();
        const platform::TBitmap& bitmap = Render(text);
        const int lines = Form_.Memo1()->document()->firstBlock().layout()->lineCount();
        ASSERT_GE(lines, 2);
        EXPECT_EQ(bitmap.Height(), lines * 18);
        EXPECT_EQ(hiddenHeight, bitmap.Height());
        for (int i = 0; i < lines; ++i) {
            EXPECT_GT(DarkIn(QRect(0, i * 18, 40, 18)), 5) << "band " << i;
        }
        // No line is wider than the box, so the image is narrower than the whole text.
        EXPECT_LT(bitmap.Width(), 8 * static_cast<int>(text.size()));
    }
}

TEST_F(RenderTest, TwentyFourPointFontGivesPitch39And24PixelsACharacter) {
    UseFont(-32, platform::clWindowText);
    const platform::TBitmap& bitmap = Render("ab\ncd");
    EXPECT_EQ(bitmap.Width(), 48);
    EXPECT_EQ(bitmap.Height(), 78);
    EXPECT_GT(DarkIn(QRect(0, 39, 48, 39)), 20); // second line starts at 39
}

TEST_F(RenderTest, TabCountsOneAndKeepsItsPlace) {
    Render("a\tb");
    ASSERT_EQ(Image().width(), 24);
    // A tab stop would have moved 'b' far beyond the 24 pixels; it is drawn right after.
    EXPECT_GT(DarkIn(QRect(9, 0, 15, 18)), 5);
    const QImage withTab = Image().copy();
    Render("ab");
    EXPECT_NE(withTab, Image()); // the tab's glyph still takes its own place
}

TEST_F(RenderTest, ChosenColourIsTheTextColour) {
    UseFont(-11, 0x0000FF); // red
    Render("MMM");
    int red = 0;
    for (int y = 0; y < Image().height(); ++y) {
        for (int x = 0; x < Image().width(); ++x) {
            const QColor c = Image().pixelColor(x, y);
            EXPECT_TRUE(c.red() >= c.green() && c.green() == c.blue()) << x << "," << y;
            red += c.red() > 200 && c.green() < 60;
        }
    }
    EXPECT_GT(red, 10);
}

TEST_F(RenderTest, RepeatedRenderingsStartAfresh) {
    Render("MMMMMMMM\nMMMMMMMM");
    Render("i");
    EXPECT_EQ(Image().size(), QSize(8, 18));
    const QImage once = Image().copy();
    Render("i");
    EXPECT_EQ(once, Image());
}

TEST_F(RenderTest, OnlyTheTextCellIsFilledWithTheBrush) {
    platform::TBitmap& bitmap = Form_.GifImage()->Bitmap();
    Render("iii");
    // Fill with a visible brush and draw over a dark picture: the cell is the advance wide.
    bitmap.Canvas().Brush.Color = 0x00FF00;
    bitmap.Image().fill(Qt::black);
    bitmap.Canvas().TextOut(0, 0, "i");
    const int advance = bitmap.Canvas().TextWidth("i");
    EXPECT_EQ(Image().pixelColor(0, 0), QColor(0, 255, 0));
    EXPECT_EQ(Image().pixelColor(advance - 1, 0), QColor(0, 255, 0));
    EXPECT_EQ(Image().pixelColor(advance, 0), QColor(0, 0, 0));
    const QFontMetrics fm(bitmap.Canvas().Font.Font);
    EXPECT_EQ(Image().pixelColor(0, fm.ascent() + fm.descent()), QColor(0, 0, 0));
}

TEST_F(RenderTest, TextOutsideTheSimpleRangesIsDrawnToo) {
    // Needs shaping or a fallback face; drawn by Qt's text engine.
    Render(QString::fromUtf8("\xD7\xA9\xD7\x9C\xD7\x95\xD7\x9D \xE2\x82\xAC"));
    EXPECT_EQ(Image().height(), 18);
    EXPECT_GT(DarkIn(Image().rect()), 5);
}

TEST_F(RenderTest, PictureTooLargeForAGifHoldsOnlyItsTopLeftPart) {
    const QString zeroWidth(QChar(0x200B)); // three bytes, no width: one line of 4096 of them
    const struct {
        QString Text;
        int Width, Height;
    } cases[] = {
        {QString("ab\n").repeated(4000), 16, 4000 * 18},
        {zeroWidth.repeated(5000), 4096 * 3 * 8, 18},
        {QString("ab\n").repeated(120000) + zeroWidth.repeated(5000), 4096 * 3 * 8, 120001 * 18},
    };
    const QTemporaryDir dir;
    Form_.DirEdit()->setText(dir.path() + "/");
    const std::string file = dir.filePath("Scrivolux.gif").toStdString();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Height);
        const platform::TBitmap& bitmap = Render(c.Text);
        // The whole size is known, and only the part that the preview can show is made.
        EXPECT_EQ(bitmap.Width(), c.Width);
        EXPECT_EQ(bitmap.Height(), c.Height);
        EXPECT_EQ(bitmap.HeldSize(), QSize(std::min(c.Width, platform::TBitmap::HeldSide),
                                           std::min(c.Height, platform::TBitmap::HeldSide)));
        EXPECT_EQ(Image().size(), bitmap.HeldSize());
        if (c.Width == 16) {
            EXPECT_GT(DarkIn(QRect(0, 0, 16, 18)), 10);    // the first line
            EXPECT_GT(DarkIn(QRect(0, 2016, 16, 18)), 10); // the last one that is held
        }
        // Saving gives the size error with the whole size, before any file is made.
        try {
            Form_.SaveGif();
            ADD_FAILURE() << "saved";
        } catch (const gif::Error& e) {
            EXPECT_EQ(std::string(e.what()),
                      "Image too large for a GIF file (" + std::to_string(c.Width) + " x " +
                          std::to_string(c.Height) + " pixels; at most 65535 x 65535)");
        }
        EXPECT_FALSE(std::filesystem::exists(file));
    }
    // A text that fits again is drawn and saved whole.
    Render("abc");
    EXPECT_EQ(Image().size(), QSize(24, 18));
    Form_.SaveGif();
    EXPECT_TRUE(std::filesystem::exists(file));
}

TEST_F(RenderTest, LineLengthCountsCharactersAndKeepsSurrogatePairsWhole) {
    // Tag characters lie beyond U+FFFF (two UTF-16 units, four bytes) and have no width, so
    // the box does not wrap them and 4096 of them are read.
    const QString tag = QString::fromUcs4(U"\U000E0061");
    const struct {
        QString Text;
        int Bytes;
    } cases[] = {
        {tag.repeated(5000), 4096 * 4},
        {"a" + tag.repeated(5000), 1 + 4095 * 4}, // the limit falls inside a pair
        {tag.repeated(2000), 2000 * 4},           // 4000 units, below the limit either way
        // A lone surrogate is written as '?'; the spaces leave room for its drawn box.
        {QString(QChar(0xD800)) + "a   ", 5},
        {"a" + QString(QChar(0xDC00)) + "   ", 5},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(Render(c.Text).Width(), 8 * c.Bytes) << c.Text.size();
        EXPECT_EQ(Render(c.Text).Height(), 18) << c.Text.size();
    }
}

TEST_F(RenderTest, LongParagraphsWrapAsTheBoxWrapsThem) {
    // Laid out here before the window opens, by the box once it shows: the same picture.
    for (const QString& text : {QString(30000, u'x'), QString("ab ") + QString(20000, u'm'),
                                QString("word\t").repeated(5000)}) {
        Form_.hide();
        const QImage hidden = Render(text).Image().copy();
        const int hiddenHeight = Form_.GifImage()->Bitmap().Height();
        Form_.show();
        Render(text);
        ASSERT_GT(Form_.Memo1()->document()->firstBlock().layout()->lineCount(), 10);
        EXPECT_EQ(Form_.GifImage()->Bitmap().Height(), hiddenHeight);
        EXPECT_TRUE(Image() == hidden);
    }
}

} // namespace

namespace {

// The text box's font and the drawing surface's, as a font choice sets them.
void ChooseFont(TMainForm& Form, const QFont& Font) {
    Form.Memo1()->setFont(Font);
    Form.GifImage()->Bitmap().Canvas().Font = {Font, platform::clWindowText};
    Form.ConvAllText();
}

TEST(RenderAfterEdits, IsWhatACompleteRebuildGives) {
    // One window keeps what it drew and measured between renderings; the other is given the
    // whole text anew at every step and draws every picture from nothing.
    TMainForm kept{QStringList{}}, rebuilt{QStringList{}};
    for (TMainForm* form : {&kept, &rebuilt}) {
        form->show();
    }
    std::mt19937 random(19);
    const auto below = [&](int N) { return std::uniform_int_distribution<int>(0, N - 1)(random); };
    const QString pieces[] = {
        "a",
        "W",
        "word ",
        "Scrivolux ",
        "\t",
        "\n",
        "\n\n",
        "  ",
        "MMMMMMMM",
        "iiii",
        QString::fromUtf8("\xE6\xBC\xA2\xE5\xAD\x97"),
        QString::fromUtf8("\xD7\xA9\xD7\x9C"),
        QString::fromUtf8("\xC3\xA4\xC3\xB6"),
        QString(900, u'x'),
        QString("line\n").repeated(40),
        "jump ",                           // ink left of the pen, and below the line
        "gypsy",                           // ink under the next line's cell at 72 points
        QString::fromUtf8("\xE1\xBA\xAA"), // marks above the ascent
    };
    QFont bold = platform::DefaultFont();
    bold.setBold(true);
    bold.setUnderline(true);
    QFont large = platform::DefaultFont();
    platform::SetFontHeight(large, -96); // cells taller than the pitch: lines overlap
    QFont italic = platform::DefaultFont();
    italic.setItalic(true);
    platform::SetFontHeight(italic, -20);

    int width = 0, widened = 0;
    for (int step = 0; step < 240; ++step) {
        SCOPED_TRACE(step);
        const int kind = below(20);
        const int size = kept.Memo1()->document()->characterCount() - 1;
        const int at = below(size + 1);
        QTextCursor cursor(kept.Memo1()->document());
        cursor.setPosition(at);
        if (step == 60 || step == 120 || step == 180 || step == 230) {
            const QFont& font = step == 60    ? bold
                                : step == 120 ? large
                                : step == 180 ? italic
                                              : platform::DefaultFont();
            for (TMainForm* form : {&kept, &rebuilt}) {
                ChooseFont(*form, font);
            }
        } else if (kind == 0) {
            // The box resized: its lines wrap anew.
            for (TMainForm* form : {&kept, &rebuilt}) {
                form->Memo1()->resize(250 + 40 * (step % 12), form->Memo1()->height());
                form->ConvAllText();
            }
        } else if (kind < 6 && size > 0) {
            cursor.setPosition(std::min(size, at + 1 + at % 7), QTextCursor::KeepAnchor);
            cursor.removeSelectedText();
        } else if (kind < 10) {
            // Typed at the end of the longest line: the picture widens, a little at a time.
            QTextBlock longest = kept.Memo1()->document()->firstBlock();
            for (QTextBlock b = longest; b.isValid(); b = b.next()) {
                longest = b.length() > longest.length() ? b : longest;
            }
            cursor.setPosition(longest.position() + longest.length() - 1);
            cursor.insertText(kind < 8 ? "x" : "MMM");
        } else {
            cursor.insertText(pieces[(at + step) % std::size(pieces)]);
        }
        // The rebuilt window forgets its text, lines and pixels and draws the whole picture.
        rebuilt.Memo1()->setPlainText(kept.Memo1()->toPlainText());
        (void)rebuilt.GifImage()->Bitmap().Image();
        rebuilt.ConvAllText();
        const platform::TBitmap& a = kept.GifImage()->Bitmap();
        const platform::TBitmap& b = rebuilt.GifImage()->Bitmap();
        widened += a.Width() > width;
        width = a.Width();
        ASSERT_EQ(a.Width(), b.Width());
        ASSERT_EQ(a.Height(), b.Height());
        // The kept picture is looked at as the preview looks at it, some rows at a time, so
        // that most of its rows wait to be made while it changes; and now and then whole.
        if (step % 8 == 7) {
            ASSERT_TRUE(a.Image() == b.Image());
        } else {
            const QRect rows = QRect(0, below(std::max(1, a.Height())), a.Width(), 60) &
                               QRect(0, 0, a.Width(), a.Height());
            if (!rows.isEmpty()) {
                ASSERT_TRUE(a.ImageFor(rows).copy(rows) == b.Image().copy(rows));
            }
        }
    }
    EXPECT_GT(widened, 10);
    EXPECT_TRUE(kept.GifImage()->Bitmap().Image() == rebuilt.GifImage()->Bitmap().Image());
    EXPECT_GT(kept.GifImage()->Bitmap().Height(), 18);
    EXPECT_EQ(SavedGifHash(kept), SavedGifHash(rebuilt));
}

} // namespace
TEST(RenderAtHugeSizes, GlyphsTallerThanAMaskAreDrawnToo) {
    TMainForm form{QStringList{}};
    QFont font = platform::DefaultFont();
    platform::SetFontHeight(font, -5800); // an S more than 4096 pixels tall
    ChooseFont(form, font);
    form.Memo1()->setPlainText("S");
    const QImage& image = std::as_const(form.GifImage()->Bitmap()).Image();
    ASSERT_FALSE(image.isNull());
    int inkedRows = 0; // of every eighth row
    for (int y = 0; y < image.height(); y += 8) {
        const uchar* row = image.constScanLine(y);
        inkedRows += std::any_of(row, row + 3 * image.width(), [](uchar B) { return B < 128; });
    }
    EXPECT_GT(inkedRows, 300);
}
