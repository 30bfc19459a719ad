#pragma once
// Colour values and fonts as the program holds them: a colour is 0x00BBGGRR, or a system colour
// (top bit set, index in the low byte); a font height is negative for a character height in
// pixels without internal leading and positive for a cell height.

#include <QColor>
#include <QFont>
#include <cstdint>

class QLabel;
class QPushButton;

namespace platform {

using TColor = std::uint32_t;

inline constexpr TColor clSystemColor = 0x80000000;
inline constexpr TColor clNone = 0x1FFFFFFF;
inline constexpr TColor clBlack = 0x000000;
inline constexpr TColor clWhite = 0xFFFFFF;

// The system colours, by their Windows indices.
inline constexpr TColor clScrollBar = clSystemColor | 0;
inline constexpr TColor clBackground = clSystemColor | 1;
inline constexpr TColor clActiveCaption = clSystemColor | 2;
inline constexpr TColor clInactiveCaption = clSystemColor | 3;
inline constexpr TColor clMenu = clSystemColor | 4;
inline constexpr TColor clWindow = clSystemColor | 5;
inline constexpr TColor clWindowFrame = clSystemColor | 6;
inline constexpr TColor clMenuText = clSystemColor | 7;
inline constexpr TColor clWindowText = clSystemColor | 8;
inline constexpr TColor clCaptionText = clSystemColor | 9;
inline constexpr TColor clActiveBorder = clSystemColor | 10;
inline constexpr TColor clInactiveBorder = clSystemColor | 11;
inline constexpr TColor clAppWorkSpace = clSystemColor | 12;
inline constexpr TColor clHighlight = clSystemColor | 13;
inline constexpr TColor clHighlightText = clSystemColor | 14;
inline constexpr TColor clBtnFace = clSystemColor | 15;
inline constexpr TColor clBtnShadow = clSystemColor | 16;
inline constexpr TColor clGrayText = clSystemColor | 17;
inline constexpr TColor clBtnText = clSystemColor | 18;
inline constexpr TColor clInactiveCaptionText = clSystemColor | 19;
inline constexpr TColor clBtnHighlight = clSystemColor | 20;
inline constexpr TColor cl3DDkShadow = clSystemColor | 21;
inline constexpr TColor cl3DLight = clSystemColor | 22;
inline constexpr TColor clInfoText = clSystemColor | 23;
inline constexpr TColor clInfoBk = clSystemColor | 24;

// The colour's 0x00BBGGRR value as the picture uses it. The picture is always white, so a system
// colour reads the standard light palette, not the desktop's theme: window text stays black.
[[nodiscard]] TColor ColorToRGB(TColor Color);
// The colour as a widget shows it: a system colour reads the desktop's palette as it is now.
[[nodiscard]] QColor ToDesktopQColor(TColor Color);

// The contrast ratio of two colours as readers perceive it, from 1 (the same lightness) to 21
// (black on white): (L1 + 0.05) / (L2 + 0.05) of their relative luminances, lighter first.
[[nodiscard]] double ContrastRatio(const QColor& A, const QColor& B);
// Ink as it is where it reaches Ratio against Background; else ink mixed with white (on a dark
// background) or black (on a light one), just as far as Ratio needs, keeping its hue.
[[nodiscard]] QColor ReadableOn(const QColor& Ink, const QColor& Background, double Ratio);

// Red in bits 16-23, green in 8-15, blue in 0-7, as the GIF writer takes it.
[[nodiscard]] std::uint32_t PackRGB(TColor Color);

[[nodiscard]] QColor ToQColor(TColor Color);
[[nodiscard]] TColor FromQColor(const QColor& Color);

// A font with its colour, as a drawing surface and the font dialog hold it.
struct TFont {
    QFont Font;
    TColor Color = clWindowText;
};

// Screen pixels per inch, the density that turns points into pixels.
[[nodiscard]] int ScreenPixelsPerInch();

// The font's height h: -(pixel size) for a font sized in pixels, else its point size turned
// into pixels at the screen's density.
[[nodiscard]] int FontHeight(const QFont& Font);
// A negative h sizes the characters without internal leading; a positive h is the cell height.
void SetFontHeight(QFont& Font, int Height);
// The point size: round(-h x 72 / pixels per inch).
[[nodiscard]] int FontSize(const QFont& Font);

// The Windows default font: "MS Sans Serif", 8 points at the screen's density.
// Installs the substitute face once, so the name stays while another face draws it.
[[nodiscard]] QFont DefaultFont();

// The forms were laid out for a narrower face than the one that stands in for it here: a label
// whose text would be cut off gets a narrower stretch of its font until the text fits, keeping
// its place, size and character height. The text is measured as the label draws it, with
// fractional advances and its own word wrapping. Below 60 % the letters run into each other.
void FitTextToWidth(QLabel* Label);
// The same for a button's caption beside its glyph, which translations make longer than the
// English the buttons were sized for.
void FitTextToWidth(QPushButton* Button);

} // namespace platform
