#include "GlyphRaster.h"

#include <QFontMetrics>
#include <QGlyphRun>
#include <QPainter>
#include <algorithm>
#include <cmath>
#include <cstring>
#include <utility>

namespace platform {

namespace {

// Characters that need no shaping: each maps to one glyph drawn at the pen position.
bool IsPlainCharacter(char16_t C) {
    return C == u'\t' || (C >= 0x20 && C < 0x7F) || (C >= 0xA0 && C <= 0x24F);
}

// Blends a coverage mask (Width x Height bytes) in Bgr into a 24-bit picture, clipped to Clip,
// which lies inside the picture.
void BlitCoverage(uchar* Bits, qsizetype Stride, const QRect& Clip, const std::uint8_t* Coverage,
                  int Width, int Height, int Left, int Top, const int (&Bgr)[3]) {
    const int x0 = std::max(Clip.left(), Left), y0 = std::max(Clip.top(), Top);
    const int x1 = std::min(Clip.right() + 1, Left + Width);
    const int y1 = std::min(Clip.bottom() + 1, Top + Height);
    for (int y = y0; y < y1; ++y) {
        const std::uint8_t* cov = Coverage + (y - Top) * Width + (x0 - Left);
        uchar* px = Bits + y * Stride + 3 * x0;
        for (int x = x0; x < x1; ++x, ++cov, px += 3) {
            const int a = *cov;
            if (a == 0) {
                continue;
            }
            if (a == 255) {
                px[0] = static_cast<uchar>(Bgr[0]);
                px[1] = static_cast<uchar>(Bgr[1]);
                px[2] = static_cast<uchar>(Bgr[2]);
                continue;
            }
            // (p x (255 - a) + f x a) / 255, rounded, without a division.
            for (int c = 0; c < 3; ++c) {
                const int t = px[c] * (255 - a) + Bgr[c] * a + 128;
                px[c] = static_cast<uchar>((t + (t >> 8)) >> 8);
            }
        }
    }
}

} // namespace

QFont PictureFont(const QFont& Font) {
    QFont f = Font;
    // Vertical hinting is what the desktop's default font settings give on a screen of ratio 1.
    f.setHintingPreference(QFont::PreferVerticalHinting);
    f.setStyleStrategy(QFont::StyleStrategy(f.styleStrategy() | QFont::NoSubpixelAntialias));
    return f;
}

QFont GlyphFont(const QFont& Font) {
    QFont f = PictureFont(Font);
    f.setUnderline(false);
    f.setStrikeOut(false);
    f.setKerning(false);
    return f;
}

bool GlyphRaster::Prepare(const QFont& Font) {
    if (Font_ != Font || Font_.styleStrategy() != Font.styleStrategy()) {
        Font_ = Font;
        Raw_ = QRawFont::fromFont(GlyphFont(Font));
        const QFontMetrics fm(PictureFont(Font));
        Ascent_ = fm.ascent();
        CellHeight_ = fm.ascent() + fm.descent();
        Supported_.fill(0);
        Masks_.clear();
        ByChar_.fill(nullptr);
    }
    return Raw_.isValid();
}

bool GlyphRaster::CanDraw(const QString& S) {
    if (Font_.letterSpacing() != 0 || Font_.wordSpacing() != 0 ||
        Font_.capitalization() != QFont::MixedCase) {
        return false;
    }
    return std::all_of(S.begin(), S.end(), [&](QChar C) {
        const char16_t u = C.unicode();
        if (!IsPlainCharacter(u)) {
            return false;
        }
        std::uint8_t& known = Supported_[u];
        if (known == 0) {
            // A glyph too large for a mask is left to QPainter, which draws its outline.
            known = (u == u'\t' || Raw_.supportsCharacter(C)) && !CharMask(u).TooLarge ? 1 : 2;
        }
        return known == 1;
    });
}

const GlyphRaster::GlyphMask& GlyphRaster::Mask(quint32 Glyph) {
    const auto found = Masks_.find(Glyph);
    if (found != Masks_.end()) {
        return found->second;
    }

    GlyphMask mask;
    const QList<quint32> glyphs{Glyph};
    const QList<QPointF> advances = Raw_.advancesForGlyphIndexes(glyphs);
    mask.Advance = advances.isEmpty() ? 0 : qRound(advances.front().x());

    // Let Qt rasterise the glyph once, with room around it, and keep its inked pixels.
    const QRectF box = Raw_.boundingRect(Glyph);
    const int left = static_cast<int>(std::floor(box.left())) - 2;
    const int top = static_cast<int>(std::floor(box.top())) - 2;
    const int width = static_cast<int>(std::ceil(box.right())) + 2 - left;
    const int height = static_cast<int>(std::ceil(box.bottom())) + 2 - top;
    mask.TooLarge = width >= 4096 || height >= 4096;
    if (width > 0 && height > 0 && !mask.TooLarge) {
        QImage ink(width, height, QImage::Format_Alpha8);
        ink.fill(0);
        {
            QPainter p(&ink);
            p.setPen(Qt::black);
            QGlyphRun run;
            run.setRawFont(Raw_);
            run.setGlyphIndexes(glyphs);
            run.setPositions({QPointF(0, 0)});
            p.drawGlyphRun(QPointF(-left, -top), run);
        }
        int minX = width, minY = height, maxX = -1, maxY = -1;
        for (int y = 0; y < height; ++y) {
            const uchar* row = ink.constScanLine(y);
            for (int x = 0; x < width; ++x) {
                if (row[x] == 0) {
                    continue;
                }
                minX = std::min(minX, x);
                maxX = std::max(maxX, x);
                minY = std::min(minY, y);
                maxY = std::max(maxY, y);
            }
        }
        if (maxX >= 0) {
            mask.Width = maxX - minX + 1;
            mask.Height = maxY - minY + 1;
            mask.Coverage.resize(static_cast<std::size_t>(mask.Width * mask.Height));
            for (int y = 0; y < mask.Height; ++y) {
                std::memcpy(mask.Coverage.data() + y * mask.Width,
                            ink.constScanLine(minY + y) + minX,
                            static_cast<std::size_t>(mask.Width));
            }
            mask.Offset = QPoint(left + minX, top + minY);
        }
    }
    return Masks_.emplace(Glyph, std::move(mask)).first->second;
}

const GlyphRaster::GlyphMask& GlyphRaster::CharMask(char16_t C) {
    const GlyphMask*& slot = ByChar_[C];
    if (!slot) {
        const QChar c(C);
        slot = &Mask(Raw_.glyphIndexesForString(QString(c)).value(0));
    }
    return *slot;
}

GlyphRaster::Extent GlyphRaster::Measure(int Baseline, const QString& S) {
    Extent extent{0, Baseline, 0, 0, Baseline};
    for (const QChar c : S) {
        const GlyphMask& m = CharMask(c.unicode());
        if (!m.Coverage.empty()) {
            extent.Right = std::max(extent.Right, extent.Width + m.Offset.x() + m.Width);
            extent.Left = std::min(extent.Left, extent.Width + m.Offset.x());
            extent.Top = std::min(extent.Top, Baseline + m.Offset.y());
        }
        extent.Width += m.Advance;
        extent.Bottom = std::max(extent.Bottom, Baseline + m.Offset.y() + m.Height);
    }
    return extent;
}

void GlyphRaster::Draw(QImage& Image, int X, int Baseline, const QString& S, QColor Color,
                       const QRect& Clip) {
    const QRect clip = Clip & Image.rect();
    if (clip.isEmpty()) {
        return;
    }
    uchar* bits = Image.bits(); // one detach check for the whole string
    const qsizetype stride = Image.bytesPerLine();
    const int bgr[3] = {Color.blue(), Color.green(), Color.red()};
    int pen = X;
    for (const QChar c : S) {
        const GlyphMask& m = CharMask(c.unicode());
        if (!m.Coverage.empty()) {
            BlitCoverage(bits, stride, clip, m.Coverage.data(), m.Width, m.Height,
                         pen + m.Offset.x(), Baseline + m.Offset.y(), bgr);
        }
        pen += m.Advance;
    }
}

} // namespace platform
