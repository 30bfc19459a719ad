#include "FontDialog.h"

#include "ui_FontDialog.h"

#include <QCoreApplication>
#include <QDialog>
#include <QFontDatabase>
#include <QFontInfo>
#include <QFontMetrics>
#include <QMessageBox>
#include <QPixmap>
#include <QPushButton>
#include <QRawFont>
#include <QRegularExpression>
#include <algorithm>
#include <cmath>
#include <optional>
#include <tuple>
#include <utility>
#include <vector>

namespace platform {

namespace {

struct NamedColor {
    const char* Name;
    TColor Color;
};

// The dialog's texts share the form's context, so translators see them together.
constexpr const char* Context = "TFontDialogForm";

// The sixteen colours of the classic Windows font dialog.
constexpr NamedColor Colors[] = {
    {QT_TRANSLATE_NOOP("TFontDialogForm", "Black"), 0x000000},
    {QT_TRANSLATE_NOOP("TFontDialogForm", "Maroon"), 0x000080},
    {QT_TRANSLATE_NOOP("TFontDialogForm", "Green"), 0x008000},
    {QT_TRANSLATE_NOOP("TFontDialogForm", "Olive"), 0x008080},
    {QT_TRANSLATE_NOOP("TFontDialogForm", "Navy"), 0x800000},
    {QT_TRANSLATE_NOOP("TFontDialogForm", "Purple"), 0x800080},
    {QT_TRANSLATE_NOOP("TFontDialogForm", "Teal"), 0x808000},
    {QT_TRANSLATE_NOOP("TFontDialogForm", "Gray"), 0x808080},
    {QT_TRANSLATE_NOOP("TFontDialogForm", "Silver"), 0xC0C0C0},
    {QT_TRANSLATE_NOOP("TFontDialogForm", "Red"), 0x0000FF},
    {QT_TRANSLATE_NOOP("TFontDialogForm", "Lime"), 0x00FF00},
    {QT_TRANSLATE_NOOP("TFontDialogForm", "Yellow"), 0x00FFFF},
    {QT_TRANSLATE_NOOP("TFontDialogForm", "Blue"), 0xFF0000},
    {QT_TRANSLATE_NOOP("TFontDialogForm", "Fuchsia"), 0xFF00FF},
    {QT_TRANSLATE_NOOP("TFontDialogForm", "Aqua"), 0xFFFF00},
    {QT_TRANSLATE_NOOP("TFontDialogForm", "White"), 0xFFFFFF},
};

QIcon Swatch(TColor Color) {
    QPixmap pixmap(16, 12);
    pixmap.fill(ToQColor(Color));
    return QIcon(pixmap);
}

// A label's text as it reads: its mnemonic marker gone, a doubled "&&" a single "&".
QString Spoken(QString Text) {
    static const QRegularExpression marker(QStringLiteral("&(.)"));
    return Text.replace(marker, QStringLiteral("\\1"));
}

// A caption with its mnemonic marker gone and a doubled "&&" kept.
QString WithoutMnemonic(const QString& Text) {
    QString plain;
    for (qsizetype i = 0; i < Text.size(); ++i) {
        if (Text[i] != u'&') {
            plain += Text[i];
        } else if (i + 1 < Text.size() && Text[i + 1] == u'&') {
            plain += QStringLiteral("&&");
            ++i;
        }
    }
    return plain;
}

int PointsToHeight(int Points) {
    return -static_cast<int>(std::lround(Points * double(ScreenPixelsPerInch()) / 72.0));
}

// Past a certain size the font engine's metrics overflow (with DejaVu Sans an ascent of 16384
// pixels turns negative) and it stops honouring the size at all; such a font draws nonsense.
// A size is drawable when the engine takes it and its metrics scale with it.
bool Drawable(QFont Font, int PixelSize) {
    if (PixelSize < 1) {
        return false;
    }
    QFont reference = Font;
    reference.setPixelSize(1000);
    Font.setPixelSize(PixelSize);
    if (QFontInfo(Font).pixelSize() != PixelSize) {
        return false;
    }
    const QFontMetrics metrics(Font), at1000(reference);
    const auto near = [&](int Value, int Reference) {
        const double expected = Reference * (PixelSize / 1000.0);
        return Value >= 0 && std::abs(Value - expected) <= std::max(2.0, expected * 0.05);
    };
    return metrics.ascent() > 0 && near(metrics.ascent(), at1000.ascent()) &&
           near(metrics.descent(), at1000.descent());
}

// The largest drawable size of the face in points, for the message that names the range.
int LargestDrawablePoints(const QFont& Font) {
    int good = 1, bad = 1 << 17;
    while (bad - good > 1) {
        const int mid = good + (bad - good) / 2;
        (Drawable(Font, -PointsToHeight(mid)) ? good : bad) = mid;
    }
    return good;
}

// One entry of the face list: what it shows, and the family it stands for.
struct FaceEntry {
    QString Shown, Family;
};

// Qt lists a family that several foundries make once for each, as "Family [foundry]".
std::pair<QString, QString> SplitFoundry(const QString& Name) {
    const qsizetype open = Name.lastIndexOf(QStringLiteral(" ["));
    if (open > 0 && Name.endsWith(u']')) {
        return {Name.left(open), Name.mid(open + 2, Name.size() - open - 3)};
    }
    return {Name, {}};
}

constexpr const char* UnknownFoundry = QT_TRANSLATE_NOOP("TFontDialogForm", "other foundry");

// A foundry's name as a reader knows it: the four-letter vendor codes in capitals, as the fonts
// spell them; none, or the code for an unknown vendor, said so.
QString ReadableFoundry(const QString& Foundry) {
    const QString name = Foundry.trimmed();
    if (name.isEmpty() || name.compare(QStringLiteral("UKWN"), Qt::CaseInsensitive) == 0) {
        return QCoreApplication::translate(Context, UnknownFoundry);
    }
    return name.size() <= 4 ? name.toUpper() : name;
}

// Whether two listed families draw the styles they share alike: the same design, in one font
// format or another, measures the same to within rounding in every character both draw.
bool DrawAlike(const QString& A, const QString& B) {
    static const QString sample = QStringLiteral(
        "Hamburgefonstiv AaBbYyZz 0123 \u03B1\u03B2\u03A9 \u2022\u2192\u2713\u2776\u279C");
    const auto near = [](qreal X, qreal Y) {
        return std::abs(X - Y) <= std::max(2.0, 0.02 * std::max(std::abs(X), std::abs(Y)));
    };
    const QStringList bStyles = QFontDatabase::styles(B);
    for (const QString& style : QFontDatabase::styles(A)) {
        if (!bStyles.contains(style)) {
            continue;
        }
        QFont fa = QFontDatabase::font(A, style, 12), fb = QFontDatabase::font(B, style, 12);
        fa.setPixelSize(100);
        fb.setPixelSize(100);
        const QRawFont ra = QRawFont::fromFont(fa), rb = QRawFont::fromFont(fb);
        if (!near(ra.ascent(), rb.ascent()) || !near(ra.descent(), rb.descent())) {
            return false;
        }
        for (const QChar c : sample) {
            if (!ra.supportsCharacter(c) || !rb.supportsCharacter(c)) {
                continue;
            }
            const auto advance = [c](const QRawFont& Raw) {
                const QList<quint32> glyphs = Raw.glyphIndexesForString(QString(c));
                return glyphs.isEmpty() ? 0.0 : Raw.advancesForGlyphIndexes(glyphs).value(0).x();
            };
            if (!near(advance(ra), advance(rb))) {
                return false;
            }
        }
    }
    return true;
}

// The installed faces, each family once. Where several foundries make a family, it is listed
// once when their faces draw alike (the same design installed in several formats, with the
// foundry spelt differently in each), and once for each foundry whose faces draw otherwise,
// with the foundry's name.
std::vector<FaceEntry> FaceEntries() {
    // Family -> foundry, its name as fonts spell it in any case and spacing -> Qt's names.
    std::vector<std::pair<QString, std::vector<std::pair<QString, QStringList>>>> families;
    for (const QString& name : QFontDatabase::families()) {
        if (QFontDatabase::isPrivateFamily(name)) {
            continue;
        }
        const std::pair<QString, QString> split = SplitFoundry(name);
        const QString& family = split.first;
        auto known = std::find_if(families.begin(), families.end(),
                                  [&](const auto& F) { return F.first == family; });
        if (known == families.end()) {
            known = families.insert(families.end(), {family, {}});
        }
        const QString key = split.second.trimmed().toCaseFolded();
        auto same = std::find_if(known->second.begin(), known->second.end(),
                                 [&](const auto& F) { return F.first == key; });
        if (same == known->second.end()) {
            same = known->second.insert(known->second.end(), {key, {}});
        }
        same->second << name;
    }
    std::vector<FaceEntry> entries;
    for (const auto& [family, foundries] : families) {
        // Foundries whose faces draw alike form one group, represented by the name with the
        // most styles.
        std::vector<QStringList> groups;
        for (const auto& foundry : foundries) {
            const QStringList& names = foundry.second;
            const auto alike =
                std::find_if(groups.begin(), groups.end(), [&](const QStringList& G) {
                    return std::all_of(G.begin(), G.end(), [&](const QString& Other) {
                        return std::all_of(names.begin(), names.end(), [&](const QString& Name) {
                            return DrawAlike(Name, Other);
                        });
                    });
                });
            (alike == groups.end() ? groups.emplace_back() : *alike) << names;
        }
        if (groups.size() == 1) {
            entries.push_back({family, family});
            continue;
        }
        for (const QStringList& group : groups) {
            const QString widest = *std::max_element(
                group.begin(), group.end(), [](const QString& A, const QString& B) {
                    return QFontDatabase::styles(A).size() < QFontDatabase::styles(B).size();
                });
            entries.push_back({family + QStringLiteral(" (") +
                                   ReadableFoundry(SplitFoundry(widest).second) + u')',
                               widest});
        }
    }
    return entries;
}

class FontDialogWindow : public QDialog {
    Q_DECLARE_TR_FUNCTIONS(TFontDialogForm)

public:
    FontDialogWindow(const TFontDialog& Owner, QWidget* Parent)
        : QDialog(Parent), Owner_(Owner), Original_(Owner.Font) {
        ui.setupUi(this);
        // Lists take no name from a label as line edits do; screen readers said only "list".
        // The size label's buddy is the box above its list, which names both.
        for (const auto& [label, list] :
             {std::pair{ui.FaceLabel, ui.FaceList}, std::pair{ui.StyleLabel, ui.StyleList},
              std::pair{ui.SizeLabel, ui.SizeList}}) {
            list->setAccessibleName(Spoken(label->text()));
        }
        // The lists show installed faces; a substituted name ("MS Sans Serif") is shown as the
        // face that draws it, and kept while the face is left alone.
        const QFontInfo drawn(Original_.Font);
        for (const FaceEntry& entry : FaceEntries()) {
            auto* item = new QListWidgetItem(entry.Shown, ui.FaceList);
            item->setData(Qt::UserRole, entry.Family);
        }
        if (!SelectFace(Original_.Font.family())) {
            SelectFace(drawn.family());
        }
        FillStyles(CurrentFace());
        SelectStyle(drawn.styleName(), drawn.weight(), drawn.italic());
        for (const int size : QFontDatabase::standardSizes()) {
            ui.SizeList->addItem(QString::number(size));
        }
        InitialSize_ = QString::number(FontSize(Original_.Font));
        ui.SizeEdit->setText(InitialSize_);
        SelectText(ui.SizeList, InitialSize_);
        ui.UnderlineBox->setChecked(Original_.Font.underline());
        ui.StrikeOutBox->setChecked(Original_.Font.strikeOut());
        FillColors();

        connect(ui.FaceList, &QListWidget::currentItemChanged, this, [this] {
            FaceChanged_ = true;
            const QFontInfo current(Chosen().Font);
            FillStyles(CurrentFace());
            SelectStyle(current.styleName(), current.weight(), current.italic());
            UpdateSample();
        });
        connect(ui.StyleList, &QListWidget::currentTextChanged, this, [this] {
            StyleChanged_ = true;
            UpdateSample();
        });
        connect(ui.SizeList, &QListWidget::currentTextChanged, this, [this](const QString& Size) {
            if (!Size.isEmpty() && ui.SizeEdit->text() != Size) {
                ui.SizeEdit->setText(Size);
            }
        });
        connect(ui.SizeEdit, &QLineEdit::textChanged, this, [this](const QString& Size) {
            SelectText(ui.SizeList, Size.trimmed());
            UpdateSample();
        });
        connect(ui.UnderlineBox, &QCheckBox::toggled, this, [this] { UpdateSample(); });
        connect(ui.StrikeOutBox, &QCheckBox::toggled, this, [this] { UpdateSample(); });
        connect(ui.ColorBox, &QComboBox::currentIndexChanged, this, [this] { UpdateSample(); });
        ui.Buttons->button(QDialogButtonBox::Ok)->setDefault(true);
        // Return and Escape answer the dialog. A desktop theme gives these buttons mnemonics
        // of its own ("_Cancel" under GTK), which would meet the dialog's.
        for (QAbstractButton* button : ui.Buttons->buttons()) {
            button->setText(WithoutMnemonic(button->text()));
        }
        // The sample stands for the picture, which is always white.
        ui.SampleText->setAutoFillBackground(true);
        UpdateSample();
        ui.FaceList->setFocus();
    }

    // The font as the dialog now stands: the font it opened with, and of that only what the
    // user changed is different. A size that can't be drawn leaves the size as it was.
    [[nodiscard]] TFont Chosen() const {
        TFont font = Original_;
        const QString face = CurrentFace();
        if (FaceChanged_ && !face.isEmpty()) {
            font.Font.setFamily(face);
            font.Font.setStyleName({});
        }
        // The style is looked up under the face the list shows: a substituted name ("MS Sans
        // Serif") is unknown to the font database.
        if ((FaceChanged_ || StyleChanged_) && ui.StyleList->currentItem() && !face.isEmpty()) {
            ApplyStyle(font.Font, face, ui.StyleList->currentItem()->text());
        }
        if (const auto points = TypedPoints(); points && HeightFor(*points, font.Font)) {
            SetFontHeight(font.Font, *HeightFor(*points, font.Font));
        }
        font.Font.setUnderline(ui.UnderlineBox->isChecked());
        font.Font.setStrikeOut(ui.StrikeOutBox->isChecked());
        font.Color = ui.ColorBox->currentData().value<TColor>();
        return font;
    }

    void accept() override {
        if (const QString problem = SizeProblem(); !problem.isEmpty()) {
            QMessageBox box(QMessageBox::Warning, windowTitle(), problem, QMessageBox::Ok, this);
            box.setTextFormat(Qt::PlainText);
            box.exec();
            ui.SizeEdit->setFocus();
            ui.SizeEdit->selectAll();
            return;
        }
        QDialog::accept();
    }

private:
    Ui::TFontDialogForm ui;
    const TFontDialog& Owner_;
    const TFont Original_;
    QString InitialSize_;
    bool FaceChanged_ = false;
    bool StyleChanged_ = false;

    [[nodiscard]] QString CurrentFace() const {
        return ui.FaceList->currentItem()
                   ? ui.FaceList->currentItem()->data(Qt::UserRole).toString()
                   : QString();
    }

    // The entry for Family, or else the first of its foundries' entries; false when none.
    bool SelectFace(const QString& Family) {
        QListWidgetItem* found = nullptr;
        for (int i = 0; i < ui.FaceList->count() && !found; ++i) {
            QListWidgetItem* item = ui.FaceList->item(i);
            if (item->data(Qt::UserRole).toString().compare(Family, Qt::CaseInsensitive) == 0) {
                found = item;
            }
        }
        for (int i = 0; i < ui.FaceList->count() && !found; ++i) {
            QListWidgetItem* item = ui.FaceList->item(i);
            if (SplitFoundry(item->data(Qt::UserRole).toString())
                    .first.compare(SplitFoundry(Family).first, Qt::CaseInsensitive) == 0) {
                found = item;
            }
        }
        const QSignalBlocker quiet(ui.FaceList);
        ui.FaceList->setCurrentItem(found);
        if (found) {
            ui.FaceList->scrollToItem(found);
        }
        return found != nullptr;
    }

    // Weight and slant alone can't name a condensed or other width of a face: the style's own
    // name picks it.
    static void ApplyStyle(QFont& Font, const QString& Face, const QString& Style) {
        const QFont styled = QFontDatabase::font(Face, Style, 12);
        Font.setWeight(styled.weight());
        Font.setItalic(styled.italic());
        Font.setStyle(styled.style());
        Font.setStyleName(styled.styleName());
    }

    static void SelectText(QListWidget* List, const QString& Text) {
        const auto found = List->findItems(Text, Qt::MatchFixedString);
        const QSignalBlocker quiet(List);
        List->setCurrentItem(found.isEmpty() ? nullptr : found.front());
        if (!found.isEmpty()) {
            List->scrollToItem(found.front());
        }
    }

    void FillStyles(const QString& Face) {
        const QSignalBlocker quiet(ui.StyleList);
        ui.StyleList->clear();
        // Lightest first, upright before slanted, as font dialogs list them.
        QStringList styles = QFontDatabase::styles(Face);
        const auto key = [&](const QString& Style) {
            const QFont font = QFontDatabase::font(Face, Style, 12);
            return std::tuple(font.weight(), font.italic(), Style.size(), Style);
        };
        std::sort(styles.begin(), styles.end(),
                  [&](const QString& A, const QString& B) { return key(A) < key(B); });
        // Only what the face really draws: of styles that resolve to one and the same font (an
        // alias family's "Italic" and "Oblique"), the one named as the font names itself.
        struct Offered {
            QString Style, Drawn;
        };
        std::vector<Offered> offered;
        for (const QString& style : styles) {
            QFont probe(Face);
            ApplyStyle(probe, Face, style);
            const QFontInfo info(probe);
            const QString drawn = info.family() + u'\n' + info.styleName();
            const auto same = std::find_if(offered.begin(), offered.end(),
                                           [&](const Offered& O) { return O.Drawn == drawn; });
            if (same == offered.end()) {
                offered.push_back({style, drawn});
            } else if (style == info.styleName()) {
                same->Style = style;
            }
        }
        for (const Offered& o : offered) {
            ui.StyleList->addItem(o.Style);
        }
    }

    // The style of the face that draws the font, or else the one nearest to its weight and
    // slant: the faces' own style names ("Book", "Oblique") seldom match the generic ones.
    void SelectStyle(const QString& Name, int Weight, bool Italic) {
        const QString face = CurrentFace();
        const auto named = ui.StyleList->findItems(Name, Qt::MatchFixedString);
        int best = named.isEmpty() ? -1 : ui.StyleList->row(named.front()), bestScore = 0;
        for (int i = 0; i < ui.StyleList->count() && named.isEmpty(); ++i) {
            const QFont styled = QFontDatabase::font(face, ui.StyleList->item(i)->text(), 12);
            const int stretch = styled.stretch() == QFont::AnyStretch ? 100 : styled.stretch();
            const int score = std::abs(styled.weight() - Weight) +
                              (styled.italic() != Italic ? 1000 : 0) + std::abs(stretch - 100);
            if (best < 0 || score < bestScore) {
                best = i, bestScore = score;
            }
        }
        const QSignalBlocker quiet(ui.StyleList);
        ui.StyleList->setCurrentRow(best);
    }

    void FillColors() {
        for (const NamedColor& c : Colors) {
            ui.ColorBox->addItem(Swatch(c.Color), QCoreApplication::translate(Context, c.Name),
                                 QVariant::fromValue(c.Color));
        }
        int current = ui.ColorBox->findData(QVariant::fromValue(Original_.Color));
        if (current < 0) {
            // A system colour or a colour of the user's own stays as it is unless another one
            // is chosen.
            const QString name = (Original_.Color & clSystemColor)
                                     ? tr("Default")
                                     : ToQColor(Original_.Color).name(QColor::HexRgb).toUpper();
            ui.ColorBox->insertItem(0, Swatch(Original_.Color), name,
                                    QVariant::fromValue(Original_.Color));
            current = 0;
        }
        ui.ColorBox->setCurrentIndex(current);
    }

    // The typed size in points when it was changed and is a whole number; nullopt when left
    // as it was.
    [[nodiscard]] std::optional<long long> TypedPoints() const {
        const QString text = ui.SizeEdit->text().trimmed();
        if (text == InitialSize_) {
            return std::nullopt;
        }
        bool ok = false;
        const long long points = text.toLongLong(&ok);
        return ok ? std::optional(points) : std::optional<long long>(0);
    }

    // The height for Points, when the face can be drawn at it.
    [[nodiscard]] static std::optional<int> HeightFor(long long Points, const QFont& Font) {
        if (Points < 1 || Points > (1 << 20)) {
            return std::nullopt;
        }
        const int height = PointsToHeight(static_cast<int>(Points));
        if (!Drawable(Font, -height)) {
            return std::nullopt;
        }
        return height;
    }

    [[nodiscard]] QString SizeProblem() const {
        const auto points = TypedPoints();
        if (!points) {
            return {};
        }
        const QFont font = Chosen().Font;
        const int min = std::max(1, Owner_.MinFontSize);
        const bool limited = Owner_.MaxFontSize > 0;
        if (*points >= min && (!limited || *points <= Owner_.MaxFontSize) &&
            HeightFor(*points, font)) {
            return {};
        }
        const int largest = LargestDrawablePoints(font);
        return tr("The size must be a whole number of points from %1 to %2.")
            .arg(min)
            .arg(limited ? std::min(Owner_.MaxFontSize, largest) : largest);
    }

    void UpdateSample() {
        TFont font = Chosen();
        // The sample shows the size as far as a sample can: a huge font would hide its letters.
        if (std::abs(FontHeight(font.Font)) > 72) {
            font.Font.setPixelSize(72);
        }
        ui.SampleText->setFont(font.Font);
        QPalette palette = ui.SampleText->palette();
        palette.setColor(QPalette::WindowText, ToQColor(font.Color));
        palette.setColor(QPalette::Window, Qt::white);
        ui.SampleText->setPalette(palette);
    }
};

} // namespace

bool TFontDialog::Execute(QWidget* Parent) {
    FontDialogWindow dialog(*this, Parent);
    if (dialog.exec() != QDialog::Accepted) {
        return false;
    }
    Font = dialog.Chosen();
    return true;
}

} // namespace platform
