/*
 * Records fills and text as entries on the owning bitmap, and paints such entries into an image
 * within a clip rectangle. Measuring and painting pick the same route, Glyphs_ where it can handle
 * the font and string and Qt's font metrics and painter otherwise, so that widths, recorded areas
 * and painted pixels agree. Glyphs_ is shared by all of them, so it is prepared for the font in
 * question before it measures or draws.
 */
#include "Canvas.h"

#include "ImageBitmap.h"

#include <QFontMetrics>
#include <QPainter>
#include <QStringList>
#include <algorithm>
#include <cstring>

namespace platform {

namespace {

// Room around what a measure says a string inks, for the rounding of glyph positions.
constexpr int AreaMargin = 3;

} // namespace

int TCanvas::TabAdvance(const QFont& F) {
    if (Glyphs_.Prepare(F)) {
        return Glyphs_.Advance(u'\t');
    }
    return QFontMetrics(F).horizontalAdvance(u' ');
}

// Sums the advances of the pieces between tabs, with one TabAdvance() per tab, since a tab here
// has a fixed width and no tab stops.
int TCanvas::ShapedWidth(const QFont& F, const QString& S) {
    const QFontMetrics fm(GlyphFont(F));
    int width = 0;
    const QStringList pieces = S.split(u'\t');
    for (qsizetype i = 0; i < pieces.size(); ++i) {
        if (i > 0) {
            width += TabAdvance(F);
        }
        width += fm.horizontalAdvance(pieces[i]);
    }
    return width;
}

int TCanvas::TextWidth(const QString& S) {
    if (Glyphs_.Prepare(Font.Font) && Glyphs_.CanDraw(S)) {
        return Glyphs_.Measure(0, S).Width;
    }
    return ShapedWidth(Font.Font, S);
}

const TCanvas::ShapedExtent& TCanvas::Shaped(const QFont& F, const QString& S) {
    // The cache is keyed by text alone, so it holds extents for one font and is emptied when the
    // font changes; the size limit keeps it from growing without end.
    if (ShapedFont_ != F || Shaped_.size() > 200000) {
        Shaped_.clear();
        ShapedFont_ = F;
    }
    const auto found = Shaped_.constFind(S);
    if (found != Shaped_.cend()) {
        return *found;
    }
    const QFontMetrics fm(F);
    const QFontMetrics glyphs(GlyphFont(F));
    const int baseline = fm.ascent();
    const int tab = TabAdvance(F);
    ShapedExtent extent;
    QRect& ink = extent.Ink;
    // The pen moves as it does in DrawShaped(): for "a", tab, "b" with advances of 7 for "a" and 4
    // for the tab, the ink of "b" is placed from 11.
    int pen = 0;
    const QStringList pieces = S.split(u'\t');
    for (qsizetype i = 0; i < pieces.size(); ++i) {
        if (i > 0) {
            pen += tab;
        }
        if (!pieces[i].isEmpty()) {
            // Covers at least every pixel the piece inks, fallback faces included.
            const QRect piece = glyphs.boundingRect(pieces[i]).translated(pen, baseline);
            if (!piece.isEmpty()) {
                ink |= piece;
            }
        }
        pen += glyphs.horizontalAdvance(pieces[i]);
    }
    extent.Advance = pen;
    // The reference points into the hash, so callers must finish with it before the next call,
    // which may insert or clear.
    return *Shaped_.insert(S, extent);
}

int TCanvas::DrawnWidth(const QString& S) {
    const bool lines = Font.Font.underline() || Font.Font.strikeOut();
    if (Glyphs_.Prepare(Font.Font) && Glyphs_.CanDraw(S)) {
        const GlyphRaster::Extent extent = Glyphs_.Measure(0, S);
        // Lines run along the whole advance, so trailing spaces count once the text is underlined
        // or struck out.
        return lines ? std::max(extent.Right, extent.Width) : extent.Right;
    }
    const ShapedExtent& extent = Shaped(Font.Font, S);
    // QRect::right() is the last column inside, hence the + 1: ink from column 2, 10 wide, has
    // right() 11 and gives 12.
    const int right = extent.Ink.isEmpty() ? 0 : extent.Ink.right() + 1;
    return lines ? std::max(right, extent.Advance) : right;
}

QRect TCanvas::TextArea(int X, int Y, const QString& S) {
    const QFontMetrics fm(Font.Font);
    const int cell = fm.ascent() + fm.descent();
    const int baseline = Y + fm.ascent();
    int left = X, right = X, top = Y, bottom = Y + cell + 2; // lines may lie just below the cell
    if (Glyphs_.Prepare(Font.Font) && Glyphs_.CanDraw(S)) {
        // Measured at the real baseline, so Top and Bottom are already picture rows, while Left,
        // Right and Width still need X added.
        const GlyphRaster::Extent extent = Glyphs_.Measure(Glyphs_.Ascent() + Y, S);
        left = std::min(left, X + extent.Left);
        right = std::max({right, X + extent.Width, X + extent.Right});
        top = std::min(top, extent.Top);
        bottom = std::max(bottom, extent.Bottom);
    } else {
        const ShapedExtent& extent = Shaped(Font.Font, S);
        right = std::max(right, X + extent.Advance);
        if (!extent.Ink.isEmpty()) {
            const QRect ink = extent.Ink.translated(X, Y);
            left = std::min(left, ink.left());
            right = std::max(right, ink.right() + 1);
            top = std::min(top, ink.top());
            bottom = std::max(bottom, ink.bottom() + 1);
        }
    }
    if (Font.Font.underline()) {
        bottom = std::max(bottom, baseline + fm.underlinePos() + std::max(1, fm.lineWidth()));
    }
    // Both corners are inside a QRect built from points: left 10 and right 50 cover columns 7 to
    // 53.
    return QRect(QPoint(left - AreaMargin, top - AreaMargin),
                 QPoint(right + AreaMargin, bottom + AreaMargin));
}

void TCanvas::FillRect(const QRect& R) {
    Owner_.Add({QString(), 0, 0, Font, Brush, R});
}

void TCanvas::TextOut(int X, int Y, const QString& S) {
    // An entry with empty text means a fill to Draw(), so an empty string must not be recorded.
    if (Owner_.HeldSize().isEmpty() || S.isEmpty()) {
        return;
    }
    Owner_.Add({S, X, Y, Font, Brush, TextArea(X, Y, S)});
}

// Works from the font and brush stored in D, not from the canvas's current ones, so an entry looks
// the same whenever it is repainted.
void TCanvas::Draw(const TDrawing& D, QImage& Image, const QRect& Clip) {
    if (D.Text.isEmpty()) {
        FillRect24(Image, D.Area & Clip, ToQColor(D.Brush.Color));
    } else if (Glyphs_.Prepare(D.Font.Font) && Glyphs_.CanDraw(D.Text)) {
        DrawDirectly(D, Image, Clip);
    } else {
        DrawShaped(D, Image, Clip);
    }
}

// Relies on Draw() having just prepared Glyphs_ for D's font. The cell is filled first, because a
// later fill would cover the glyphs.
void TCanvas::DrawDirectly(const TDrawing& D, QImage& Image, const QRect& Clip) {
    const int baseline = D.Y + Glyphs_.Ascent();
    const int width = Glyphs_.Measure(baseline, D.Text).Width;
    if (D.Brush.Solid) {
        FillRect24(Image, QRect(D.X, D.Y, width, Glyphs_.CellHeight()) & Clip,
                   ToQColor(D.Brush.Color));
    }
    const QColor color = ToQColor(D.Font.Color);
    Glyphs_.Draw(Image, D.X, baseline, D.Text, color, Clip);

    const QFont& font = D.Font.Font;
    if (font.underline() || font.strikeOut()) {
        const QFontMetrics fm(font);
        const int line = std::max(1, fm.lineWidth());
        if (font.underline()) {
            FillRect24(Image, QRect(D.X, baseline + fm.underlinePos(), width, line) & Clip, color);
        }
        if (font.strikeOut()) {
            FillRect24(Image, QRect(D.X, baseline - fm.strikeOutPos(), width, line) & Clip, color);
        }
    }
}

void TCanvas::DrawShaped(const TDrawing& D, QImage& Image, const QRect& Clip) {
    const QFontMetrics fm(D.Font.Font);
    if (D.Brush.Solid) {
        FillRect24(
            Image,
            QRect(D.X, D.Y, Shaped(D.Font.Font, D.Text).Advance, fm.ascent() + fm.descent()) & Clip,
            ToQColor(D.Brush.Color));
    }
    QPainter p(&Image);
    p.setClipRect(Clip);
    QFont font = D.Font.Font;
    font.setKerning(false);
    p.setFont(font);
    p.setPen(ToQColor(D.Font.Color));
    // Qt would move a tab to the next tab stop; here it keeps its place like any glyph.
    const QStringList pieces = D.Text.split(u'\t');
    int pen = D.X;
    for (qsizetype i = 0; i < pieces.size(); ++i) {
        if (i > 0) {
            // Adds the previous piece and its tab, the same sums as in Shaped(), so the ink lands
            // inside the area recorded for it.
            pen += TabAdvance(D.Font.Font) +
                   QFontMetrics(GlyphFont(D.Font.Font)).horizontalAdvance(pieces[i - 1]);
        }
        p.drawText(QPointF(pen, D.Y + fm.ascent()), pieces[i]);
    }
}

void TCanvas::FillRect24(QImage& Dest, const QRect& Rect, QColor Color) {
    // Clipping to the image keeps the raw writes below within its rows; a rectangle wholly outside
    // leaves nothing to do.
    const QRect r = Rect & Dest.rect();
    if (r.isEmpty()) {
        return;
    }
    const uchar bgr[3] = {static_cast<uchar>(Color.blue()), static_cast<uchar>(Color.green()),
                          static_cast<uchar>(Color.red())};
    // With three equal bytes, as in white or any grey, the order within a pixel does not matter
    // and a whole row can be set at once.
    const bool uniform = bgr[0] == bgr[1] && bgr[1] == bgr[2];
    uchar* bits = Dest.bits();
    const qsizetype stride = Dest.bytesPerLine();
    for (int y = r.top(); y <= r.bottom(); ++y) {
        // Rows may be padded, so they are stepped by stride: row 2, column 5 with a stride of 64
        // starts at byte 2 * 64 + 15 = 143.
        uchar* px = bits + y * stride + 3 * r.left();
        if (uniform) {
            std::memset(px, bgr[0], static_cast<std::size_t>(3 * r.width()));
            continue;
        }
        for (int x = 0; x < r.width(); ++x, px += 3) {
            std::memcpy(px, bgr, 3);
        }
    }
}

} // namespace platform
