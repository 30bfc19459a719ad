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

// Shaped text is drawn once more to find its ink exactly, up to this many pixels; the font's
// measures, which cover the ink but may exceed it, stand in beyond.
constexpr qint64 MostMeasuredPixels = qint64{4} << 20;

} // namespace

int TCanvas::TabAdvance(const QFont& F) {
    if (Glyphs_.Prepare(F)) {
        return Glyphs_.Advance(u'\t');
    }
    return QFontMetrics(Picture(F)).horizontalAdvance(u' ');
}

const QFont& TCanvas::Picture(const QFont& F) {
    if (PictureOf_ != F || PictureOf_.styleStrategy() != F.styleStrategy()) {
        PictureOf_ = F;
        Picture_ = PictureFont(F);
    }
    return Picture_;
}

int TCanvas::TextWidth(const QString& S) {
    if (Glyphs_.Prepare(Font.Font) && Glyphs_.CanDraw(S)) {
        return Glyphs_.Measure(0, S).Width;
    }
    return Shaped(Font.Font, S).Advance;
}

int TCanvas::CellHeight() {
    const QFontMetrics fm(Picture(Font.Font));
    return fm.ascent() + fm.descent();
}

const TCanvas::ShapedExtent& TCanvas::Shaped(const QFont& F, const QString& S) {
    if (ShapedFont_ != F || Shaped_.size() > 200000) {
        Shaped_.clear();
        ShapedFont_ = F;
    }
    const auto found = Shaped_.constFind(S);
    if (found != Shaped_.cend()) {
        return *found;
    }
    const QFontMetrics fm(Picture(F));
    const QFontMetrics glyphs(GlyphFont(F));
    const int baseline = fm.ascent();
    const int tab = TabAdvance(F);
    ShapedExtent extent;
    QRect& ink = extent.Ink;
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
    if (F.underline() || F.strikeOut()) {
        ink |= QRect(0, 0, std::max(1, pen), fm.ascent() + fm.descent() + 2);
    }

    // The measures cover the ink; drawing it tells where it is. Whether a picture grows
    // depends on it to the pixel.
    const QRect room = ink.adjusted(-AreaMargin, -AreaMargin, AreaMargin, AreaMargin);
    if (!ink.isEmpty() && qint64{room.width()} * room.height() <= MostMeasuredPixels) {
        QImage drawn(room.size(), QImage::Format_RGB32);
        drawn.fill(Qt::white);
        {
            QPainter p(&drawn);
            DrawPieces(p, F, S, -room.left(), baseline - room.top());
        }
        int minX = room.width(), minY = room.height(), maxX = -1, maxY = -1;
        for (int y = 0; y < drawn.height(); ++y) {
            const auto* row = reinterpret_cast<const QRgb*>(drawn.constScanLine(y));
            for (int x = 0; x < drawn.width(); ++x) {
                if ((row[x] & 0xFFFFFF) != 0xFFFFFF) {
                    minX = std::min(minX, x);
                    maxX = std::max(maxX, x);
                    minY = std::min(minY, y);
                    maxY = std::max(maxY, y);
                }
            }
        }
        ink = maxX < 0 ? QRect()
                       : QRect(QPoint(minX, minY), QPoint(maxX, maxY)).translated(room.topLeft());
    }
    return *Shaped_.insert(S, extent);
}

TCanvas::Ink TCanvas::InkOf(const QString& S) {
    const QFont& font = Font.Font;
    if (Glyphs_.Prepare(font) && Glyphs_.CanDraw(S)) {
        const int baseline = Glyphs_.Ascent();
        const GlyphRaster::Extent extent = Glyphs_.Measure(baseline, S);
        Ink ink{extent.Left, extent.Top, extent.Right, extent.Bottom};
        if (font.underline() || font.strikeOut()) {
            const QFontMetrics fm(Picture(font));
            const int line = std::max(1, fm.lineWidth());
            ink.Right = std::max(ink.Right, extent.Width);
            if (font.underline()) {
                ink.Bottom = std::max(ink.Bottom, baseline + fm.underlinePos() + line);
            }
            if (font.strikeOut()) {
                ink.Top = std::min(ink.Top, baseline - fm.strikeOutPos());
            }
        }
        return ink;
    }
    const int baseline = QFontMetrics(Picture(font)).ascent();
    const QRect& ink = Shaped(font, S).Ink;
    if (ink.isEmpty()) {
        return {0, baseline, 0, baseline};
    }
    return {std::min(0, ink.left()), std::min(baseline, ink.top()), std::max(0, ink.right() + 1),
            std::max(baseline, ink.bottom() + 1)};
}

QRect TCanvas::TextArea(int X, int Y, const QString& S) {
    const QFontMetrics fm(Picture(Font.Font));
    const int cell = fm.ascent() + fm.descent();
    const int baseline = Y + fm.ascent();
    int left = X, right = X, top = Y, bottom = Y + cell + 2; // lines may lie just below the cell
    if (Glyphs_.Prepare(Font.Font) && Glyphs_.CanDraw(S)) {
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
    return QRect(QPoint(left - AreaMargin, top - AreaMargin),
                 QPoint(right + AreaMargin, bottom + AreaMargin));
}

void TCanvas::FillRect(const QRect& R) {
    Owner_.Add({QString(), 0, 0, Font, Brush, R});
}

void TCanvas::TextOut(int X, int Y, const QString& S) {
    if (Owner_.HeldSize().isEmpty() || S.isEmpty()) {
        return;
    }
    Owner_.Add({S, X, Y, Font, Brush, TextArea(X, Y, S)});
}

void TCanvas::Draw(const TDrawing& D, QImage& Image, const QRect& Clip) {
    if (D.Text.isEmpty()) {
        FillRect24(Image, D.Area & Clip, ToQColor(D.Brush.Color));
    } else if (Glyphs_.Prepare(D.Font.Font) && Glyphs_.CanDraw(D.Text)) {
        DrawDirectly(D, Image, Clip);
    } else {
        DrawShaped(D, Image, Clip);
    }
}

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
        const QFontMetrics fm(Picture(font));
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
    const QFontMetrics fm(Picture(D.Font.Font));
    if (D.Brush.Solid) {
        FillRect24(
            Image,
            QRect(D.X, D.Y, Shaped(D.Font.Font, D.Text).Advance, fm.ascent() + fm.descent()) & Clip,
            ToQColor(D.Brush.Color));
    }
    QPainter p(&Image);
    p.setClipRect(Clip);
    p.setPen(ToQColor(D.Font.Color));
    DrawPieces(p, D.Font.Font, D.Text, D.X, D.Y + fm.ascent());
}

void TCanvas::DrawPieces(QPainter& P, const QFont& F, const QString& S, int X, int Baseline) {
    QFont font = Picture(F);
    font.setKerning(false);
    P.setFont(font);
    // Qt would move a tab to the next tab stop; here it keeps its place like any glyph.
    const QStringList pieces = S.split(u'\t');
    const QFontMetrics glyphs(GlyphFont(F));
    int pen = X;
    for (qsizetype i = 0; i < pieces.size(); ++i) {
        if (i > 0) {
            pen += TabAdvance(F) + glyphs.horizontalAdvance(pieces[i - 1]);
        }
        P.drawText(QPointF(pen, Baseline), pieces[i]);
    }
}

void TCanvas::FillRect24(QImage& Dest, const QRect& Rect, QColor Color) {
    const QRect r = Rect & Dest.rect();
    if (r.isEmpty()) {
        return;
    }
    const uchar bgr[3] = {static_cast<uchar>(Color.blue()), static_cast<uchar>(Color.green()),
                          static_cast<uchar>(Color.red())};
    const bool uniform = bgr[0] == bgr[1] && bgr[1] == bgr[2];
    uchar* bits = Dest.bits();
    const qsizetype stride = Dest.bytesPerLine();
    for (int y = r.top(); y <= r.bottom(); ++y) {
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
