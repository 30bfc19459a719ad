// Rendering of the text box into the preview's bitmap, checked on the bitmap's pixels.

#include "Graphics.h"
#include "ImageView.h"
#include "MainForm.h"

#include <GIFFilter.h>
#include <QImage>
#include <QTemporaryDir>
#include <QTextBlock>
#include <QTextLayout>
#include <filesystem>
#include <gtest/gtest.h>
#include <vector>

namespace {

class RenderTest : public ::testing::Test {
protected:
    TMainForm Form{QStringList{}};

    const platform::TBitmap& Render(const QString& Text) {
        Form.Memo1()->setPlainText(Text); // Memo1Change renders
        return Form.GifImage()->Bitmap();
    }
    [[nodiscard]] const QImage& Image() const { return Form.GifImage()->Bitmap().Image(); }

    static bool IsDark(QRgb c) { return qGray(c) < 128; }
    static bool IsWhite(QRgb c) { return (c & 0xFFFFFF) == 0xFFFFFF; }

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
        Form.Memo1()->setFont(font);
        Form.GifImage()->Bitmap().Canvas().Font = {font, Color};
        Form.ConvAllText();
    }
};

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
        Form.hide();
        const int hiddenHeight = Render(text).Height();
        Form.show();
        const platform::TBitmap& bitmap = Render(text);
        const int lines = Form.Memo1()->document()->firstBlock().layout()->lineCount();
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
    platform::TBitmap& bitmap = Form.GifImage()->Bitmap();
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
    Form.DirEdit()->setText(dir.path() + "/");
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
            Form.SaveGif();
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
    Form.SaveGif();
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
        {QString(QChar(0xD800)) + "a", 2},        // a lone surrogate is written as '?'
        {"a" + QString(QChar(0xDC00)), 2},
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
        Form.hide();
        const QImage hidden = Render(text).Image().copy();
        const int hiddenHeight = Form.GifImage()->Bitmap().Height();
        Form.show();
        Render(text);
        ASSERT_GT(Form.Memo1()->document()->firstBlock().layout()->lineCount(), 10);
        EXPECT_EQ(Form.GifImage()->Bitmap().Height(), hiddenHeight);
        EXPECT_TRUE(Image() == hidden);
    }
}

} // namespace
