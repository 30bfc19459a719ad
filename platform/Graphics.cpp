/*
 * Translates between TColor values and Qt colours, adjusts ink for contrast, converts font heights
 * and sizes, and condenses captions that are too wide. A TColor holds red in its lowest byte, then
 * green and blue, or has the clSystemColor flag and an index in the lowest byte. ColorToRGB
 * resolves such an index against a fixed palette, and ToDesktopQColor against the application's
 * current one. The font functions share ScreenPixelsPerInch, so heights and point sizes convert
 * back consistently. Both FitTextToWidth overloads estimate a stretch from the measured width and
 * step down from there.
 */
#include "Graphics.h"

#include <QApplication>
#include <QFontMetricsF>
#include <QLabel>
#include <QPalette>
#include <QPushButton>
#include <QScreen>
#include <QStyle>
#include <QStyleOptionButton>
#include <algorithm>
#include <cmath>
#include <utility>

namespace platform {

namespace {

// Qt's own light palette, fixed: the styles' standard palettes follow the desktop's theme.
const QPalette& StandardPalette() {
    // Built once, at the first call, and shared by later ones.
    static const QPalette palette = [] {
        QPalette p(QColor(0xEF, 0xEF, 0xEF), QColor(0xEF, 0xEF, 0xEF));
        const std::pair<QPalette::ColorRole, QRgb> roles[] = {
            {QPalette::WindowText, 0x000000},
            {QPalette::Text, 0x000000},
            {QPalette::ButtonText, 0x000000},
            {QPalette::Base, 0xFFFFFF},
            {QPalette::Light, 0xFFFFFF},
            {QPalette::Midlight, 0xCACACA},
            {QPalette::Mid, 0xB8B8B8},
            {QPalette::Dark, 0x9F9F9F},
            {QPalette::Shadow, 0x767676},
            {QPalette::Highlight, 0x308CC6},
            {QPalette::HighlightedText, 0xFFFFFF},
            {QPalette::ToolTipBase, 0xFFFFDC},
            {QPalette::ToolTipText, 0x000000},
        };
        for (const auto& [role, rgb] : roles) {
            p.setColor(role, QColor::fromRgb(rgb));
        }
        // Must follow the loop: setColor without a group sets the role for all groups and would
        // overwrite this disabled colour.
        p.setColor(QPalette::Disabled, QPalette::Text, QColor(0xBE, 0xBE, 0xBE));
        return p;
    }();
    return palette;
}

// Several indexes share a palette role, so different system colours can come out equal: 2 and 13
// both give the active highlight. An index without a case gives black.
QColor SystemColor(int Index, const QPalette& Palette) {
    switch (Index) {
    case 0:  // scroll bar
    case 15: // button face
    case 4:  // menu
    case 10: // active border
    case 11: // inactive border
        return Palette.color(QPalette::Active, QPalette::Button);
    case 1:  // desktop
    case 12: // application work space
        return Palette.color(QPalette::Active, QPalette::Dark);
    case 2:
        return Palette.color(QPalette::Active, QPalette::Highlight);
    case 3:
        return Palette.color(QPalette::Inactive, QPalette::Highlight);
    case 5:
        return Palette.color(QPalette::Active, QPalette::Base);
    case 6:
    case 21:
        return Palette.color(QPalette::Active, QPalette::Shadow);
    case 7:
        return Palette.color(QPalette::Active, QPalette::ButtonText);
    case 8:
        return Palette.color(QPalette::Active, QPalette::Text);
    case 9:
        return Palette.color(QPalette::Active, QPalette::HighlightedText);
    case 13:
        return Palette.color(QPalette::Active, QPalette::Highlight);
    case 14:
        return Palette.color(QPalette::Active, QPalette::HighlightedText);
    case 16:
        return Palette.color(QPalette::Active, QPalette::Mid);
    case 17:
        return Palette.color(QPalette::Disabled, QPalette::Text);
    case 18:
        return Palette.color(QPalette::Active, QPalette::ButtonText);
    case 19:
        return Palette.color(QPalette::Inactive, QPalette::HighlightedText);
    case 20:
        return Palette.color(QPalette::Active, QPalette::Light);
    case 22:
        return Palette.color(QPalette::Active, QPalette::Midlight);
    case 23:
        return Palette.color(QPalette::Active, QPalette::ToolTipText);
    case 24:
        return Palette.color(QPalette::Active, QPalette::ToolTipBase);
    default:
        return Qt::black;
    }
}

} // namespace

// A value without the flag is returned unchanged. A resolved one never carries the flag, as
// FromQColor fills only the low 24 bits, so resolving it twice does no harm.
TColor ColorToRGB(TColor Color) {
    if (Color & clSystemColor) {
        return FromQColor(SystemColor(static_cast<int>(Color & 0xFF), StandardPalette()));
    }
    return Color;
}

// Only flagged colours depend on the application's palette, so their result can differ from
// ToQColor's and change with the desktop's theme.
QColor ToDesktopQColor(TColor Color) {
    if (Color & clSystemColor) {
        return SystemColor(static_cast<int>(Color & 0xFF), QApplication::palette());
    }
    return ToQColor(Color);
}

namespace {

// Undoes the sRGB transfer curve for each channel, then weights the channels by their share in
// perceived brightness. Black gives 0 and white 1.
double RelativeLuminance(const QColor& Color) {
    const QColor c = Color.toRgb();
    const auto linear = [](double Channel) {
        return Channel <= 0.04045 ? Channel / 12.92 : std::pow((Channel + 0.055) / 1.055, 2.4);
    };
    return 0.2126 * linear(c.redF()) + 0.7152 * linear(c.greenF()) + 0.0722 * linear(c.blueF());
}

} // namespace

// The WCAG contrast ratio, the same in either order of the arguments: 1 for equal colours, and (1
// + 0.05) / (0 + 0.05) = 21 for black and white.
double ContrastRatio(const QColor& A, const QColor& B) {
    const double a = RelativeLuminance(A), b = RelativeLuminance(B);
    return (std::max(a, b) + 0.05) / (std::min(a, b) + 0.05);
}

// Shifts Ink towards white or black in steps of 1/255 until the contrast reaches Ratio. Ink that
// already has it keeps its colour; a Ratio out of reach ends in pure white or black.
QColor ReadableOn(const QColor& Ink, const QColor& Background, double Ratio) {
    const QColor ink = Ink.toRgb();
    // Near a luminance of 0.18 both ends contrast about equally: white gives 1.05 / 0.23 = 4.57
    // and black 0.23 / 0.05 = 4.6. So the chosen end always reaches a ratio of 4.5.
    const QColor toward =
        RelativeLuminance(Background) < 0.18 ? QColor(Qt::white) : QColor(Qt::black);
    QColor mixed = ink;
    for (int step = 0; step <= 255 && ContrastRatio(mixed, Background) < Ratio; ++step) {
        // Each step mixes from the original ink, not from the last mix, so rounding doesn't add
        // up. From 200 towards 0, step 51 gives 200 - 40 = 160.
        const auto mix = [&](int From, int To) { return From + (To - From) * step / 255; };
        mixed = QColor(mix(ink.red(), toward.red()), mix(ink.green(), toward.green()),
                       mix(ink.blue(), toward.blue()));
    }
    return mixed;
}

// Red ends up in the highest of the three bytes, the reverse of a TColor: 0x0000FF becomes
// 0xFF0000.
std::uint32_t PackRGB(TColor Color) {
    const TColor rgb = ColorToRGB(Color);
    const std::uint32_t r = rgb & 0xFF, g = (rgb >> 8) & 0xFF, b = (rgb >> 16) & 0xFF;
    return r * 65536 + g * 256 + b;
}

// System colours come from the fixed palette here, and bits above the three colour bytes are
// ignored.
QColor ToQColor(TColor Color) {
    const TColor rgb = ColorToRGB(Color);
    return QColor(static_cast<int>(rgb & 0xFF), static_cast<int>((rgb >> 8) & 0xFF),
                  static_cast<int>((rgb >> 16) & 0xFF));
}

// Alpha is dropped. The highlight 0x308CC6 in Qt's order becomes 0xC68C30.
TColor FromQColor(const QColor& Color) {
    const QColor c = Color.toRgb();
    return static_cast<TColor>(c.red()) | static_cast<TColor>(c.green()) << 8 |
           static_cast<TColor>(c.blue()) << 16;
}

// Without a screen, 96 keeps the conversions below working.
int ScreenPixelsPerInch() {
    const QScreen* screen = QGuiApplication::primaryScreen();
    return screen ? static_cast<int>(std::lround(screen->logicalDotsPerInchY())) : 96;
}

// Qt reports a pixel size of -1 for a font set in points, which is then converted: 8 points at 96
// pixels per inch are 10.67 pixels, so the height is -11.
int FontHeight(const QFont& Font) {
    if (Font.pixelSize() > 0) {
        return -Font.pixelSize();
    }
    return -static_cast<int>(std::lround(Font.pointSizeF() * ScreenPixelsPerInch() / 72.0));
}

// The sign is lost, so FontHeight later reports a negative height. A height of 0 becomes 1 pixel,
// because Qt refuses a pixel size of 0 or less.
void SetFontHeight(QFont& Font, int Height) {
    // Qt's pixel size is the em height, which is what a negative height names; a cell height
    // is close enough to it for the few fonts that come with a positive one.
    Font.setPixelSize(std::max(1, std::abs(Height)));
}

// Rounding absorbs the whole-pixel height: -11 at 96 pixels per inch is 8.25 points and gives back
// 8.
int FontSize(const QFont& Font) {
    return static_cast<int>(
        std::lround(-FontHeight(Font) * 72.0 / static_cast<double>(ScreenPixelsPerInch())));
}

QFont DefaultFont() {
    // The static makes this run once, and a substitution that is already registered is left in
    // place.
    static const bool substituted = [] {
        if (QFont::substitutes(QStringLiteral("MS Sans Serif")).isEmpty()) {
            QFont::insertSubstitution(QStringLiteral("MS Sans Serif"),
                                      QStringLiteral("DejaVu Sans"));
        }
        return true;
    }();
    (void)substituted;
    QFont font(QStringLiteral("MS Sans Serif"));
    SetFontHeight(font, -static_cast<int>(std::lround(8.0 * ScreenPixelsPerInch() / 72.0)));
    font.setBold(false);
    font.setItalic(false);
    return font;
}

namespace {

// In percent of the normal width. Text still too wide at this stretch is set at it all the same.
constexpr int MinStretch = 60;

} // namespace

// Works from the label's current contents width, so the label must have its final size first. Text
// that fits leaves the font untouched.
void FitTextToWidth(QLabel* Label) {
    const QString text = Label->text();
    const qreal available = Label->contentsRect().width();
    const int flags = static_cast<int>(Label->alignment());
    // Laid out as the label will draw it: fractional advances, and with word wrap on, a text
    // that fits takes no more lines than it holds, so no word moves to a line out of sight.
    const auto fits = [&](const QFont& Font) {
        const QFontMetricsF metrics(Font);
        // The huge rectangle never forces a wrap, so this is the size with only the text's own
        // line breaks.
        const QRectF unwrapped = metrics.boundingRect(QRectF(0, 0, 1e6, 1e6), flags, text);
        if (unwrapped.width() > available) {
            return false;
        }
        if (!Label->wordWrap()) {
            return true;
        }
        const QRectF wrapped =
            metrics.boundingRect(QRectF(0, 0, available, 1e6), flags | Qt::TextWordWrap, text);
        return wrapped.height() <= unwrapped.height();
    };
    QFont font = Label->font();
    if (fits(font)) {
        return;
    }
    const qreal needed =
        QFontMetricsF(font).boundingRect(QRectF(0, 0, 1e6, 1e6), flags, text).width();
    // Widths don't scale exactly with the stretch, so the proportional estimate is only a start:
    // 90 available of 120 needed begins at 75 and goes down until the text fits.
    for (int stretch = std::max(MinStretch, static_cast<int>(100 * available / needed));
         stretch >= MinStretch; --stretch) {
        font.setStretch(stretch);
        if (fits(font)) {
            break;
        }
    }
    Label->setFont(font);
}

void FitTextToWidth(QPushButton* Button) {
    QStyleOptionButton option;
    // Fills in only the general widget state; the caption and icon must be copied by hand for the
    // style to see them.
    option.initFrom(Button);
    option.text = Button->text();
    option.icon = Button->icon();
    option.iconSize = Button->iconSize();
    // The style sets glyph and caption side by side, 4 pixels apart, in the frame's contents.
    const int glyph = Button->icon().isNull() ? 0 : Button->iconSize().width() + 4;
    const int available =
        Button->style()->subElementRect(QStyle::SE_PushButtonContents, &option, Button).width() -
        glyph;
    const auto width = [&](const QFont& Font) {
        // With the mnemonic flag, the ampersand that marks a shortcut letter takes no width:
        // "&Open" measures as "Open".
        return QFontMetrics(Font).boundingRect(QRect(), Qt::TextShowMnemonic, option.text).width();
    };
    QFont font = Button->font();
    const int needed = width(font);
    // The test for 0 also protects the division below.
    if (needed <= available || needed == 0) {
        return;
    }
    // When the icon leaves no room, available can be negative; the maximum then starts the search
    // at MinStretch.
    for (int stretch = std::max(MinStretch, 100 * available / needed); stretch >= MinStretch;
         --stretch) {
        font.setStretch(stretch);
        if (width(font) <= available) {
            break;
        }
    }
    Button->setFont(font);
}

} // namespace platform
