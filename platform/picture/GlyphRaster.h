#pragma once
// Plain Latin text drawn straight into a 24-bit picture from glyph masks that Qt rasterises once
// for each glyph: every keystroke renders the whole text again, with the same few glyphs. Text
// that needs shaping is left to QPainter.

#include <QColor>
#include <QFont>
#include <QImage>
#include <QPoint>
#include <QRawFont>
#include <QRect>
#include <QString>
#include <array>
#include <cstdint>
#include <unordered_map>
#include <vector>

namespace platform {

// Font as a picture is drawn with it, whatever the screen: a picture is pixels, and the same text
// must give the same file at every scale factor and on every platform. Qt would hint glyphs
// only where the screen's pixel ratio is 1, and take grey or coloured smoothing from the screen.
[[nodiscard]] QFont PictureFont(const QFont& Font);
// The picture's font as its glyphs are drawn one at a time: without kerning, and without the
// underline and strike-out lines, which are drawn over the whole string.
[[nodiscard]] QFont GlyphFont(const QFont& Font);

// The glyph masks of one font at a time, rebuilt when the font changes. Every call but
// Prepare's is about the font of the last Prepare.
class GlyphRaster {
public:
    // Follows Font; false when Font has no glyphs to draw from, and nothing is drawn here.
    [[nodiscard]] bool Prepare(const QFont& Font);
    // True when each character of S maps to one glyph of the font, drawn at the pen position.
    [[nodiscard]] bool CanDraw(const QString& S);

    [[nodiscard]] int Ascent() const { return Ascent_; }
    [[nodiscard]] int CellHeight() const { return CellHeight_; } // ascent + descent
    [[nodiscard]] int Advance(char16_t C) { return CharMask(C).Advance; }

    struct Extent {
        int Width = 0;  // the advance of the string
        int Bottom = 0; // the row below its lowest ink, or the baseline when it has none below
        int Right = 0;  // the column after its rightmost ink, from the pen's start; 0 for none
        int Left = 0;   // its leftmost ink from the pen's start, when left of it
        int Top = 0;    // the row of its highest ink, or the baseline when it has none above
    };
    // S as Draw draws it with the baseline at Baseline.
    [[nodiscard]] Extent Measure(int Baseline, const QString& S);
    // Blends S in Color into Image (24 bits), the pen starting at (X, Baseline); clipped to
    // Clip and to the image.
    void Draw(QImage& Image, int X, int Baseline, const QString& S, QColor Color,
              const QRect& Clip);

private:
    struct GlyphMask {
        std::vector<std::uint8_t> Coverage; // Width x Height, trimmed to the inked pixels
        int Width = 0;
        int Height = 0;
        QPoint Offset; // of its top-left corner from the pen position on the baseline
        int Advance = 0;
        bool TooLarge = false; // no mask: the glyph is not drawn from one
    };

    const GlyphMask& Mask(quint32 Glyph);
    const GlyphMask& CharMask(char16_t C);

    // Characters below this one are looked up in the tables below.
    static constexpr char16_t PlainEnd = 0x250;

    QFont Font_;
    QRawFont Raw_;
    int Ascent_ = 0;
    int CellHeight_ = 0;
    std::array<std::uint8_t, PlainEnd> Supported_{}; // 0 not yet known, 1 yes, 2 no
    // Masks keep their addresses, so characters can point at them.
    std::unordered_map<quint32, GlyphMask> Masks_;
    std::array<const GlyphMask*, PlainEnd> ByChar_{};
};

} // namespace platform
