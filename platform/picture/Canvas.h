#pragma once
// The drawing surface of a bitmap and the drawings it records.

#include "Brush.h"
#include "GlyphRaster.h"
#include "Graphics.h"

#include <QFont>
#include <QHash>
#include <QImage>
#include <QRect>
#include <QString>

class QPainter;

namespace platform {

class TBitmap;

// One drawing on a picture, kept so that the picture can be drawn again where it changes.
struct TDrawing {
    QString Text; // drawn with Font at (X, Y); empty for a fill of Area
    int X = 0, Y = 0;
    TFont Font;
    TBrush Brush;
    QRect Area; // the fill, or every pixel that the text's drawing can touch
    bool operator==(const TDrawing& Other) const {
        return X == Other.X && Y == Other.Y && Area == Other.Area && Brush == Other.Brush &&
               Text == Other.Text && Font.Color == Other.Font.Color && Font.Font == Other.Font.Font;
    }
};

// The drawing surface of a bitmap. Its font and brush belong to the surface, not to the
// picture, so they stay when the bitmap takes over another picture.
class TCanvas {
public:
    TFont Font;
    TBrush Brush;

    // Draws S with the font and its colour, the text cell's top-left corner at (X, Y); tabs
    // are drawn as the font's glyph for code 9, in place. With a solid brush the cell (the
    // string's advance by the font's ascent + descent) is filled first. Clipped to the picture.
    void TextOut(int X, int Y, const QString& S);
    // The advance of S as TextOut draws it.
    [[nodiscard]] int TextWidth(const QString& S);
    // The height of TextOut's cell: the font's ascent + descent.
    [[nodiscard]] int CellHeight();
    // Where TextOut puts ink for S drawn at (0, 0): columns from Left to before Right and rows
    // from Top to before Bottom hold its glyphs, italic overhang included, and its underline or
    // strike-out; the pen's start on the baseline lies inside. The brush's fill does not count.
    struct Ink {
        int Left = 0;
        int Top = 0;
        int Right = 0;
        int Bottom = 0;
    };
    [[nodiscard]] Ink InkOf(const QString& S);
    void FillRect(const QRect& R);

private:
    friend class TBitmap;
    explicit TCanvas(TBitmap& Owner) : Owner_(Owner) {}

    // Draws D into Image, only inside Clip. Text that Glyphs_ can draw is drawn through it,
    // other text through QPainter.
    void Draw(const TDrawing& D, QImage& Image, const QRect& Clip);
    void DrawDirectly(const TDrawing& D, QImage& Image, const QRect& Clip);
    void DrawShaped(const TDrawing& D, QImage& Image, const QRect& Clip);
    // The pixels that drawing S at (X, Y) can touch.
    [[nodiscard]] QRect TextArea(int X, int Y, const QString& S);
    // Text that needs shaping, drawn from (0, 0): its ink and its advance.
    struct ShapedExtent {
        QRect Ink;
        int Advance = 0;
    };
    [[nodiscard]] const ShapedExtent& Shaped(const QFont& F, const QString& S);
    // S drawn through P, the pen starting at (X, Baseline), each tab in place.
    void DrawPieces(QPainter& P, const QFont& F, const QString& S, int X, int Baseline);
    [[nodiscard]] int TabAdvance(const QFont& F);
    // PictureFont(F), kept: a fresh font would look its glyphs up again at every measure.
    [[nodiscard]] const QFont& Picture(const QFont& F);

    // Fills Rect of a 24-bit image, clipped to it.
    static void FillRect24(QImage& Dest, const QRect& Rect, QColor Color);

    TBitmap& Owner_;
    GlyphRaster Glyphs_;
    // For ShapedFont_: every rendering asks for every line's area, and shaping is slow.
    QHash<QString, ShapedExtent> Shaped_;
    QFont ShapedFont_;
    QFont PictureOf_, Picture_;
};

} // namespace platform
