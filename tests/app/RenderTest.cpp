// Rendering of the text box into the preview's bitmap, checked on the bitmap's pixels.

#include "Graphics.h"
#include "ImageView.h"
#include "main.h"

#include <QImage>
#include <QTextBlock>
#include <QTextLayout>
#include <gtest/gtest.h>
#include <vector>

namespace {

class RenderTest : public ::testing::Test {
protected:
    TMainForm Form{QStringList{}};

    const platform::TBitmap& Render(const QString& Text) {
        Form.ui.Memo1->setPlainText(Text); // Memo1Change renders
        return Form.ui.GifImage->Bitmap();
    }
    [[nodiscard]] const QImage& Image() const { return Form.ui.GifImage->Bitmap().Image(); }

    static bool IsDark(QRgb c) { return qGray(c) < 128; }
    static bool IsWhite(QRgb c) { return (c & 0xFFFFFF) == 0xFFFFFF; }

    // Dark pixels in the rectangle.
    [[nodiscard]] int DarkIn(const QRect& R) const {
        int n = 0;
        const QRect r = R & Image().rect();
        for (int y = r.top(); y <= r.bottom(); ++y)
            for (int x = r.left(); x <= r.right(); ++x)
                n += IsDark(Image().pixel(x, y));
        return n;
    }
    [[nodiscard]] bool AllWhite(const QRect& R) const {
        const QRect r = R & Image().rect();
        for (int y = r.top(); y <= r.bottom(); ++y)
            for (int x = r.left(); x <= r.right(); ++x)
                if (!IsWhite(Image().pixel(x, y)))
                    return false;
        return true;
    }
    void UseFont(int Height, platform::TColor Color) {
        QFont font = platform::DefaultFont();
        platform::SetFontHeight(font, Height);
        Form.ui.Memo1->setFont(font);
        Form.ui.GifImage->Bitmap().Canvas().Font = {font, Color};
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
        const int lines = Form.ui.Memo1->document()->firstBlock().layout()->lineCount();
        ASSERT_GE(lines, 2);
        EXPECT_EQ(bitmap.Height(), lines * 18);
        EXPECT_EQ(hiddenHeight, bitmap.Height());
        for (int i = 0; i < lines; ++i)
            EXPECT_GT(DarkIn(QRect(0, i * 18, 40, 18)), 5) << "band " << i;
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
    for (int y = 0; y < Image().height(); ++y)
        for (int x = 0; x < Image().width(); ++x) {
            const QColor c = Image().pixelColor(x, y);
            EXPECT_TRUE(c.red() >= c.green() && c.green() == c.blue()) << x << "," << y;
            red += c.red() > 200 && c.green() < 60;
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
    platform::TBitmap& bitmap = Form.ui.GifImage->Bitmap();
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

} // namespace
