// The image component: its cursor, the preview of the picture and the bitmap behind it.

#include "ImageView.h"

#include "CrossHairCursor.h"

#include <QBitmap>
#include <QColor>
#include <QImage>
#include <gtest/gtest.h>
#include <utility>

namespace {

TEST(ImageView, CrossHairCursor) {
    const QCursor cursor = platform::CrossHairCursor();
    EXPECT_EQ(cursor.hotSpot(), QPoint(16, 15));
    const QImage bits = cursor.bitmap().toImage();
    const QImage mask = cursor.mask().toImage();
    ASSERT_EQ(bits.size(), QSize(32, 32));
    const auto ink = [&](int X, int Y) {
        return qGray(bits.pixel(X, Y)) < 128 && qGray(mask.pixel(X, Y)) < 128;
    };
    for (int i = 0; i < 32; ++i) {
        EXPECT_TRUE(ink(16, i)) << i; // through the whole height
        EXPECT_TRUE(ink(i, 15)) << i; // and the whole width
    }
    EXPECT_TRUE(ink(13, 12) && ink(19, 18)); // the square's corners around the hot spot
    EXPECT_FALSE(ink(5, 5));
}

TEST(ImageView, PreviewShowsThePictureAndBackgroundAround) {
    platform::TImageView view;
    view.resize(40, 30);
    view.Bitmap().SetSize(10, 10);
    view.Bitmap().Image().fill(Qt::black);
    view.SetBackground(0x00FF00);
    const QImage shown = view.grab().toImage();
    EXPECT_EQ(shown.pixelColor(0, 0), QColor(0, 0, 0));
    EXPECT_EQ(shown.pixelColor(9, 9), QColor(0, 0, 0));
    EXPECT_EQ(shown.pixelColor(10, 0), QColor(0, 255, 0));
    EXPECT_EQ(shown.pixelColor(39, 29), QColor(0, 255, 0));
}

// Each picture pixel covers a square of whole device pixels, as many as the screen's ratio
// holds: no blur and no pixels of two sizes at 1.5, the picture's own size doubled at 2.
TEST(ImageView, PreviewIsCrispAtEveryScreenRatio) {
    platform::TImageView view;
    view.resize(40, 30);
    view.Bitmap().SetSize(10, 8);
    QImage& picture = view.Bitmap().Image();
    for (int y = 0; y < 8; ++y) {
        for (int x = 0; x < 10; ++x) {
            picture.setPixelColor(x, y, QColor(25 * x, 30 * y, (x + y) % 2 * 255));
        }
    }
    const QColor background(0, 255, 0);
    view.SetBackground(0x00FF00);
    for (const auto& [ratio, whole] :
         {std::pair{1.0, 1}, {1.25, 1}, {1.5, 1}, {2.0, 2}, {3.0, 3}}) {
        SCOPED_TRACE(ratio);
        QImage shown(QSize(40, 30) * ratio, QImage::Format_RGB32);
        shown.setDevicePixelRatio(ratio);
        shown.fill(Qt::red);
        view.render(&shown);
        int wrong = 0;
        for (int y = 0; y < shown.height(); ++y) {
            for (int x = 0; x < shown.width(); ++x) {
                const QPoint at(x / whole, y / whole);
                const QColor expected =
                    picture.rect().contains(at) ? picture.pixelColor(at) : background;
                wrong += shown.pixelColor(x, y) != expected;
            }
        }
        EXPECT_EQ(wrong, 0);
    }
}

TEST(ImageView, BitmapSizesAndAssign) {
    platform::TBitmap a, b;
    a.SetHeight(36);
    EXPECT_EQ(a.Width(), 0);
    EXPECT_EQ(a.Height(), 36);
    EXPECT_TRUE(a.Image().isNull());
    a.Canvas().Font.Color = 0x0000FF;
    a.Canvas().Brush.Color = 0x00FF00;
    b.SetSize(3, 2);
    EXPECT_EQ(b.Image().pixel(2, 1), qRgb(255, 255, 255));
    a.Assign(b);
    EXPECT_EQ(a.Width(), 3);
    EXPECT_EQ(a.Height(), 2);
    EXPECT_EQ(a.Canvas().Font.Color, 0x0000FFu); // the surface stays
    EXPECT_EQ(a.Canvas().Brush.Color, 0x00FF00u);
    const gif::BitmapView view = a.View();
    EXPECT_EQ(view.Bits, a.Image().constBits()); // the writer reads the pixels in place
    EXPECT_EQ(view.Stride, a.Image().bytesPerLine());
}

} // namespace
