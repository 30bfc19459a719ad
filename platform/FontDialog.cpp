#include "FontDialog.h"

#include <QComboBox>
#include <QDialog>
#include <QDialogButtonBox>
#include <QFontDialog>
#include <QFontInfo>
#include <QFormLayout>
#include <QLabel>
#include <QPixmap>
#include <QVBoxLayout>
#include <cmath>

namespace platform {

namespace {

struct TNamedColor {
    const char* Name;
    TColor Color;
};

// The sixteen colours of the classic Windows font dialog.
constexpr TNamedColor kColors[] = {
    {"Black", 0x000000},  {"Maroon", 0x000080},  {"Green", 0x008000}, {"Olive", 0x008080},
    {"Navy", 0x800000},   {"Purple", 0x800080},  {"Teal", 0x808000},  {"Gray", 0x808080},
    {"Silver", 0xC0C0C0}, {"Red", 0x0000FF},     {"Lime", 0x00FF00},  {"Yellow", 0x00FFFF},
    {"Blue", 0xFF0000},   {"Fuchsia", 0xFF00FF}, {"Aqua", 0xFFFF00},  {"White", 0xFFFFFF},
};

QIcon Swatch(TColor Color) {
    QPixmap pixmap(16, 12);
    pixmap.fill(ToQColor(Color));
    return QIcon(pixmap);
}

} // namespace

bool TFontDialog::Execute(QWidget* Parent) {
    QDialog dialog(Parent);
    dialog.setObjectName(QStringLiteral("FontDialog"));
    dialog.setWindowTitle(QStringLiteral("Font"));

    // Qt's chooser works in points; it gets the size the font has at this screen's density.
    const int height = FontHeight(Font.Font);
    const int points = FontSize(Font.Font);
    QFont shown = Font.Font;
    shown.setPointSize(std::max(1, points));
    // The chooser lists installed faces only; a substituted name is shown as the face that
    // draws it, and kept when the user leaves the face alone.
    const QString face = QFontInfo(Font.Font).family();
    shown.setFamily(face);

    auto* chooser = new QFontDialog(&dialog);
    chooser->setWindowFlags(Qt::Widget);
    chooser->setOptions(QFontDialog::NoButtons | QFontDialog::DontUseNativeDialog);
    chooser->setCurrentFont(shown);

    auto* colors = new QComboBox(&dialog);
    colors->setObjectName(QStringLiteral("ColorBox"));
    for (const TNamedColor& c : kColors)
        colors->addItem(Swatch(c.Color), QString::fromLatin1(c.Name), QVariant::fromValue(c.Color));
    int current = colors->findData(QVariant::fromValue(Font.Color));
    if (current < 0) {
        // A system colour or a colour of the user's own stays as it is unless another is chosen.
        const TColor rgb = ColorToRGB(Font.Color);
        colors->insertItem(0, Swatch(Font.Color), ToQColor(rgb).name(QColor::HexRgb).toUpper(),
                           QVariant::fromValue(Font.Color));
        current = 0;
    }
    colors->setCurrentIndex(current);

    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, &dialog);
    QObject::connect(buttons, &QDialogButtonBox::accepted, &dialog, &QDialog::accept);
    QObject::connect(buttons, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);

    auto* colorRow = new QFormLayout;
    colorRow->addRow(QStringLiteral("&Color:"), colors);
    auto* layout = new QVBoxLayout(&dialog);
    layout->addWidget(chooser);
    layout->addLayout(colorRow);
    layout->addWidget(buttons);

    if (dialog.exec() != QDialog::Accepted)
        return false;

    QFont chosen = chooser->currentFont();
    if (chosen.family() == face)
        chosen.setFamily(Font.Font.family());
    const qreal chosenPoints = chosen.pointSizeF();
    int newHeight = height;
    if (std::lround(chosenPoints) != points || chosenPoints != std::round(chosenPoints))
        newHeight = -static_cast<int>(std::lround(chosenPoints * ScreenPixelsPerInch() / 72.0));
    if (MinFontSize > 0 && -newHeight * 72 < MinFontSize * ScreenPixelsPerInch())
        newHeight = -static_cast<int>(std::lround(MinFontSize * ScreenPixelsPerInch() / 72.0));
    if (MaxFontSize > 0 && -newHeight * 72 > MaxFontSize * ScreenPixelsPerInch())
        newHeight = -static_cast<int>(std::lround(MaxFontSize * ScreenPixelsPerInch() / 72.0));
    SetFontHeight(chosen, newHeight);
    Font.Font = chosen;
    Font.Color = colors->currentData().value<TColor>();
    return true;
}

} // namespace platform
