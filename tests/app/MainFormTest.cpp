// The main window as a table of its components, and its handlers driven as a user would.

#include "MainForm.h"

#include "About.h"
#include "CloseOnSignals.h"
#include "ErrorHandler.h"
#include "FormChecks.h"
#include "Registry.h"
#include "TestSupport.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QFontDatabase>
#include <QFontInfo>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMessageBox>
#include <QRawFont>
#include <QRegularExpression>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>
#include <cerrno>
#include <csignal>
#include <filesystem>
#include <gtest/gtest.h>
#include <map>
#include <signal.h>
#include <sys/wait.h>
#include <system_error>
#include <unistd.h>

namespace {

using scxtest::OnNextModal;

// Every window starts from an empty store, whatever an earlier one stored at its close.
class MainForm : public ::testing::Test {
protected:
    void SetUp() override { std::filesystem::remove_all(platform::ConfigFolder()); }
    // Runs after the form, a local of the test body, is gone, so what it stored on closing is
    // removed as well.
    void TearDown() override { std::filesystem::remove_all(platform::ConfigFolder()); }
};

// One expected widget. Name is the object name, Kind the class name as the meta-object reports it,
// namespace included, and Geometry is relative to the widget's parent.
struct ComponentRow {
    const char* Name;
    const char* Kind;
    QRect Geometry;
    const char* Caption; // nullptr: none
};

TEST_F(MainForm, ComponentsHaveTheirKindPlaceAndCaption) {
    TMainForm form{QStringList{}};
    const ComponentRow rows[] = {
        {"StaticText1", "QLabel", {12, 6, 31, 17}, "Text :"},
        {"Memo1", "QPlainTextEdit", {12, 27, 667, 124}, nullptr},
        {"StaticText2", "QLabel", {12, 156, 27, 17}, "GIF :"},
        {"ScrollBox1", "QScrollArea", {9, 177, 676, 124}, nullptr},
        {"GifImage", "platform::TImageView", {1, 1, 667, 121}, nullptr},
        {"Button1", "QPushButton", {12, 306, 75, 31}, "Font..."},
        {"Button2", "QPushButton", {90, 306, 75, 31}, "Save"},
        {"BitBtn1", "QPushButton", {168, 306, 75, 31}, "Close"},
        {"BitBtn2", "QPushButton", {600, 306, 78, 34}, "About..."},
        {"StaticText3", "QLabel", {12, 354, 80, 17}, "Save Directory :"},
        {"DirEdit", "TSaveEdit", {96, 351, 586, 21}, nullptr},
    };
    for (const ComponentRow& row : rows) {
        // Found by object name at any depth, so a renamed or missing widget stops the test before
        // it is used.
        auto* w = form.findChild<QWidget*>(row.Name);
        ASSERT_NE(w, nullptr) << row.Name;
        EXPECT_TRUE(w->inherits(row.Kind)) << row.Name;
        EXPECT_EQ(w->geometry(), row.Geometry) << row.Name;
        if (row.Caption) {
            // Read as a property because labels and buttons share no base class with a text
            // getter.
            EXPECT_EQ(w->property("text").toString(), QString(row.Caption)) << row.Name;
        }
    }
    // A container stands between the picture and the viewport, so the picture's position (1, 1) is
    // counted inside that container.
    EXPECT_EQ(form.GifImage()->parentWidget()->parentWidget(), form.ScrollBox1()->viewport());
    for (const char* label : {"StaticText1", "StaticText2", "StaticText3"}) {
        EXPECT_EQ(form.findChild<QWidget*>(label)->focusPolicy(), Qt::NoFocus) << label;
    }
}

TEST_F(MainForm, WindowSettings) {
    TMainForm form{QStringList{}};
    EXPECT_EQ(form.windowTitle(), "Scrivolux");
    // family() gives the name asked for, not the face that ends up drawing it; QFontInfo would
    // give that.
    EXPECT_EQ(form.font().family(), "MS Sans Serif");
    EXPECT_EQ(form.font().pixelSize(), 11);
    EXPECT_EQ(form.Memo1()->font().pixelSize(), 11);
    EXPECT_EQ(form.Left(), 200);
    EXPECT_EQ(form.Top(), 136);
    EXPECT_EQ(form.Width(), 696);
    EXPECT_EQ(form.Height(), 411);

    const QPlainTextEdit* memo = form.Memo1();
    EXPECT_TRUE(memo->toPlainText().isEmpty());
    EXPECT_EQ(memo->verticalScrollBarPolicy(), Qt::ScrollBarAlwaysOn);
    EXPECT_EQ(memo->lineWrapMode(), QPlainTextEdit::WidgetWidth);
    EXPECT_FALSE(memo->tabChangesFocus());
    EXPECT_EQ(form.ScrollBox1()->horizontalScrollBarPolicy(), Qt::ScrollBarAlwaysOff);
    EXPECT_EQ(form.GifImage()->Background(), platform::clNone);
    EXPECT_EQ(form.GifImage()->cursor().hotSpot(), QPoint(16, 15));

    EXPECT_EQ(form.FontDlg.Font.Font.family(), "MS Sans Serif");
    // A negative height is the pixel size of the letters: 11 pixels give -11.
    EXPECT_EQ(platform::FontHeight(form.FontDlg.Font.Font), -11);
    EXPECT_EQ(form.FontDlg.Font.Color, platform::clWindowText);
    EXPECT_EQ(form.FontDlg.MinFontSize, 0);
    EXPECT_EQ(form.FontDlg.MaxFontSize, 0);

    // No desktop folder in the test's home: the home folder, with the separator.
    EXPECT_EQ(form.DirEdit()->text(), QString::fromStdString(scxtest::HomeDir().string()) + "/");
    // The form exists already, so the function is called directly to see it prefer the new folder.
    // The folder is removed again below, as the default directory of later forms depends on it.
    std::filesystem::create_directory(scxtest::HomeDir() / "Desktop");
    EXPECT_EQ(FirstRunDirectory(),
              QString::fromStdString((scxtest::HomeDir() / "Desktop").string()) + "/");
    std::filesystem::remove(scxtest::HomeDir() / "Desktop");
}

// The stand-in face is wider than the one the form was laid out for.
TEST_F(MainForm, EveryTextFitsItsPlace) {
    TMainForm form{QStringList{}};
    form.show(); // the labels are fitted as the window first shows
    scxtest::ExpectEveryLabelFits(form);
    scxtest::ExpectEveryButtonFits(form);
}

TEST_F(MainForm, GlyphsAndTheirSizes) {
    TMainForm form{QStringList{}};
    form.show(); // the glyphs are read as the window first shows
    EXPECT_EQ(form.Button1()->iconSize(), QSize(24, 24));
    EXPECT_FALSE(form.Button1()->icon().isNull());
    for (QPushButton* b : {form.Button2(), form.BitBtn1(), form.BitBtn2()}) {
        EXPECT_EQ(b->iconSize(), QSize(16, 16)) << b->objectName().toStdString();
        // The two modes must give different pictures, so a disabled button can be told from an
        // enabled one.
        const QImage normal = b->icon().pixmap(16, QIcon::Normal).toImage();
        const QImage disabled = b->icon().pixmap(16, QIcon::Disabled).toImage();
        EXPECT_EQ(normal.size(), QSize(16, 16));
        EXPECT_NE(normal, disabled) << b->objectName().toStdString();
    }
    // The globe stands right of "About...".
    EXPECT_EQ(form.BitBtn2()->layoutDirection(), Qt::RightToLeft);
}

TEST_F(MainForm, TabOrderAndFocus) {
    TMainForm form{QStringList{}};
    form.show();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&form));
    EXPECT_EQ(QApplication::focusWidget(), form.Memo1());

    QStringList order;
    QWidget* w = form.Button2();
    // The focus chain is a ring, so the walk ends where it began; testing at the end lets Button2
    // itself be counted first.
    do {
        // The chain also holds widgets that Tab passes by, such as the labels, and the window
        // itself; these are skipped.
        if (w->focusPolicy() & Qt::TabFocus && w->isVisibleTo(&form) && w != &form) {
            order << w->objectName();
        }
        w = w->nextInFocusChain();
    } while (w != form.Button2());
    EXPECT_EQ(order, QStringList({"Button2", "Memo1", "Button1", "BitBtn2", "BitBtn1", "DirEdit",
                                  "GifImage"}));

    // Tab typed in the text box is a character, and the focus stays.
    QTest::keyClick(form.Memo1(), Qt::Key_Tab);
    EXPECT_EQ(form.Memo1()->toPlainText(), "\t");
    EXPECT_EQ(QApplication::focusWidget(), form.Memo1());
}

TEST_F(MainForm, ControlsKeepTheirPlacesAndSmallWindowsScroll) {
    TMainForm form{QStringList{}};
    form.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
    const auto* scroller = form.findChild<QScrollArea*>("FormScroller");
    ASSERT_NE(scroller, nullptr);
    EXPECT_FALSE(scroller->horizontalScrollBar()->isVisible());

    form.resize(300, 200);
    QApplication::processEvents();
    // Positions are relative to the parent inside the scroller, so they stay the same although
    // part of the form is now out of view.
    EXPECT_EQ(form.Memo1()->geometry(), QRect(12, 27, 667, 124));
    EXPECT_EQ(form.DirEdit()->geometry(), QRect(96, 351, 586, 21));
    EXPECT_TRUE(scroller->horizontalScrollBar()->isVisible());
    EXPECT_TRUE(scroller->verticalScrollBar()->isVisible());

    form.resize(1000, 700);
    QApplication::processEvents();
    EXPECT_EQ(form.BitBtn2()->geometry(), QRect(600, 306, 78, 34));
}

// In a window too small for its controls, every control the focus reaches, with Tab or with
// Ctrl+Tab from the text box, is scrolled into view.
TEST_F(MainForm, TheFocusedControlIsScrolledIntoView) {
    TMainForm form{QStringList{}};
    form.show();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&form));
    form.resize(400, 250);
    QApplication::processEvents();
    const auto* scroller = form.findChild<QScrollArea*>("FormScroller");
    ASSERT_TRUE(scroller->verticalScrollBar()->isVisible());
    const QRect view = scroller->viewport()->rect();
    // As much of the control as the view has room for.
    const auto shown = [&](const QWidget* W) {
        const QRect seen = view & QRect(W->mapTo(scroller->viewport(), QPoint(0, 0)), W->size());
        return seen.width() == std::min(W->width(), view.width()) &&
               seen.height() == std::min(W->height(), view.height());
    };
    for (const Qt::KeyboardModifier modifier : {Qt::ControlModifier, Qt::NoModifier}) {
        SCOPED_TRACE(modifier == Qt::ControlModifier ? "Ctrl+Tab" : "Tab");
        scroller->verticalScrollBar()->setValue(0);
        scroller->horizontalScrollBar()->setValue(0);
        form.Memo1()->setFocus();
        QStringList seen;
        for (int step = 0; step < 6 && seen.size() < 6; ++step) {
            QWidget* from = QApplication::focusWidget();
            // From the text box only Ctrl+Tab moves on; Tab there is a character.
            QTest::keyClick(from, Qt::Key_Tab,
                            from == form.Memo1() ? Qt::ControlModifier : modifier);
            QWidget* now = QApplication::focusWidget();
            seen << now->objectName();
            // The preview's box is what shows of the preview, whose picture may be any size.
            EXPECT_TRUE(shown(now == form.GifImage() ? form.ScrollBox1() : now))
                << now->objectName().toStdString();
        }
        EXPECT_TRUE(seen.contains("DirEdit")) << seen.join(' ').toStdString();
    }
}

// Return and Enter press the focused button as Space does, without a desktop theme that would
// see to it (the offscreen platform has none, as a plain X session has none).
TEST_F(MainForm, ReturnPressesTheFocusedButton) {
    TMainForm form{QStringList{}};
    TAboutBox about(&form);
    form.SetAboutBox(&about);
    form.show();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&form));
    for (const Qt::Key key : {Qt::Key_Return, Qt::Key_Enter, Qt::Key_Space}) {
        SCOPED_TRACE(key);
        bool shown = false;
        OnNextModal([&](QWidget* Modal) {
            shown = Modal == &about;
            about.reject();
        });
        form.BitBtn2()->setFocus();
        QTest::keyClick(form.BitBtn2(), key,
                        key == Qt::Key_Enter ? Qt::KeypadModifier : Qt::NoModifier);
        EXPECT_TRUE(shown);
    }
    // In the text box Return stays a line break.
    form.Memo1()->setFocus();
    QTest::keyClick(form.Memo1(), Qt::Key_Return);
    EXPECT_EQ(form.Memo1()->toPlainText(), "\n");
    form.BitBtn1()->setFocus();
    QTest::keyClick(form.BitBtn1(), Qt::Key_Return);
    EXPECT_FALSE(form.isVisible());
}

TEST_F(MainForm, EveryChangeOfTheTextRenders) {
    TMainForm form{QStringList{}};
    form.show();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&form));
    const platform::TBitmap& bitmap = form.GifImage()->Bitmap();
    QTest::keyClicks(form.Memo1(), "abcd");
    // Four letters of 8 pixels give 32; taking one away leaves 24.
    EXPECT_EQ(bitmap.Width(), 32);
    QTest::keyClick(form.Memo1(), Qt::Key_Backspace);
    EXPECT_EQ(bitmap.Width(), 24);
    // A line break at the end of the text adds no row, so a letter has to follow it; two rows of
    // 18 then give 36.
    QTest::keyClick(form.Memo1(), Qt::Key_Return);
    QTest::keyClicks(form.Memo1(), "x");
    EXPECT_EQ(bitmap.Height(), 36);
    form.Memo1()->selectAll();
    form.Memo1()->cut();
    // Without text the picture has no height at all; pasting brings the two rows back.
    EXPECT_EQ(bitmap.Height(), 0);
    form.Memo1()->paste();
    EXPECT_EQ(bitmap.Height(), 36);
}

TEST_F(MainForm, SaveWritesTheDirectoryTextFollowedByTheName) {
    TMainForm form{QStringList{}};
    const auto dir = scxtest::HomeDir() / "out";
    std::filesystem::create_directories(dir);
    form.Memo1()->setPlainText("abc");
    // No separator is added: "out/pre" names files beginning with "pre" in "out".
    form.DirEdit()->setText(QString::fromStdString((dir / "pre").string()));
    form.Button2()->click();
    EXPECT_TRUE(std::filesystem::exists(dir / "preScrivolux.gif"));
}

TEST_F(MainForm, FailedSaveShowsTheErrorBoxAndTheWindowStays) {
    TMainForm form{QStringList{}};
    form.show();
    // A folder text that would be markup: shown as written, and nothing loaded for it.
    const QString folder = QString::fromStdString((scxtest::HomeDir() / "missing").string()) +
                           "/<b>bold</b><img src=\"" + SCX_SOURCE_DIR +
                           "/resources/glyphs/save.png\">&amp;/";
    form.DirEdit()->setText(folder);
    QString caption, text;
    OnNextModal([&](QWidget* Modal) {
        if (auto* box = qobject_cast<QMessageBox*>(Modal)) {
            caption = box->windowTitle();
            text = box->text();
            EXPECT_EQ(box->icon(), QMessageBox::Critical);
            EXPECT_EQ(box->textFormat(), Qt::PlainText);
            for (const QLabel* label : box->findChildren<QLabel*>()) {
                if (label->text() == text) {
                    EXPECT_EQ(label->textFormat(), Qt::PlainText);
                }
            }
        }
        Modal->close();
    });
    const int before = platform::ShownErrorCount();
    form.Button2()->click();
    EXPECT_EQ(platform::ShownErrorCount(), before + 1);
    EXPECT_EQ(caption, "Scrivolux");
    // The program's message, then the system's reason, as standard error would say them.
    EXPECT_EQ(text, "Cannot create file " + folder + "Scrivolux.gif: " +
                        QString::fromStdString(std::generic_category().message(ENOENT)) + ".");
    EXPECT_TRUE(form.isVisible());
}

// A widget of the font dialog by its name.
template <typename W> W* Field(QWidget* Dialog, const char* Name) {
    auto* widget = Dialog->findChild<W*>(QString::fromLatin1(Name));
    // Throws instead of handing back null, so the callers can use the result without a check.
    if (widget == nullptr) {
        throw std::runtime_error(std::string("no field ") + Name);
    }
    return widget;
}

// The bytes of the file that "Save" writes into the test's home.
QByteArray SavedGif(TMainForm& Form) {
    const auto dir = scxtest::HomeDir() / "gif-out/";
    std::filesystem::create_directories(dir);
    Form.DirEdit()->setText(QString::fromStdString(dir.string()));
    Form.Button2()->click();
    return QByteArray::fromStdString(scxtest::ReadBytes(dir / "Scrivolux.gif"));
}

TEST_F(MainForm, FontDialogCancelChangesNothingAndConfirmAppliesEverywhere) {
    TMainForm form{QStringList{}};
    form.show();
    form.Memo1()->setPlainText("ab");
    // A deep copy: an ordinary QImage copy would share its pixels with the source.
    const QImage before = form.GifImage()->Bitmap().Image().copy();

    OnNextModal([](QWidget* Modal) {
        Field<QLineEdit>(Modal, "SizeEdit")->setText("30");
        Field<QCheckBox>(Modal, "UnderlineBox")->setChecked(true);
        qobject_cast<QDialog*>(Modal)->reject();
    });
    form.Button1Click();
    EXPECT_EQ(form.Memo1()->font().pixelSize(), 11);
    EXPECT_EQ(platform::FontHeight(form.FontDlg.Font.Font), -11);
    EXPECT_FALSE(form.FontDlg.Font.Font.underline());
    EXPECT_EQ(form.GifImage()->Bitmap().Image(), before);

    QString openedWith;
    OnNextModal([&](QWidget* Modal) {
        openedWith = Field<QListWidget>(Modal, "FaceList")->currentItem()->text();
        Field<QLineEdit>(Modal, "SizeEdit")->setText("24");
        Field<QCheckBox>(Modal, "UnderlineBox")->setChecked(true);
        auto* colors = Field<QComboBox>(Modal, "ColorBox");
        // findText gives -1 for a name that isn't listed, which would clear the selection instead
        // of choosing a colour.
        colors->setCurrentIndex(colors->findText("Red"));
        qobject_cast<QDialog*>(Modal)->accept();
    });
    form.Button1Click();
    // A reference that is read again after the next dialog, so it shows the picture's current font
    // each time.
    const platform::TFont& surface = form.GifImage()->Bitmap().Canvas().Font;
    // The dialog shows the face that draws "MS Sans Serif"; left alone, the name stays.
    EXPECT_EQ(openedWith, QFontInfo(platform::DefaultFont()).family());
    EXPECT_EQ(surface.Font.family(), "MS Sans Serif");
    // 24 points at 96 dots an inch are 24 * 96 / 72 = 32 pixels, written as -32.
    EXPECT_EQ(platform::FontHeight(form.Memo1()->font()), -32);
    EXPECT_EQ(platform::FontHeight(surface.Font), -32);
    EXPECT_TRUE(surface.Font.underline());
    // Red sits in the lowest byte here, so this is the same colour as QColor(255, 0, 0) below.
    EXPECT_EQ(surface.Color, 0x0000FFu);
    EXPECT_EQ(form.Memo1()->palette().color(QPalette::Text), QColor(255, 0, 0));
    EXPECT_EQ(form.GifImage()->Bitmap().Width(), 48);
    EXPECT_EQ(form.GifImage()->Bitmap().Height(), 39);

    // The dialog opens with the last font chosen; a face and a style chosen are applied.
    QString size;
    OnNextModal([&](QWidget* Modal) {
        size = Field<QLineEdit>(Modal, "SizeEdit")->text();
        auto* faces = Field<QListWidget>(Modal, "FaceList");
        // value(0) yields null when nothing matches, where indexing would run past the end of the
        // list.
        faces->setCurrentItem(faces->findItems("DejaVu Serif", Qt::MatchExactly).value(0));
        auto* styles = Field<QListWidget>(Modal, "StyleList");
        styles->setCurrentItem(styles->findItems("Bold", Qt::MatchExactly).value(0));
        qobject_cast<QDialog*>(Modal)->accept();
    });
    form.Button1Click();
    EXPECT_EQ(size, "24");
    EXPECT_EQ(surface.Font.family(), "DejaVu Serif");
    EXPECT_EQ(surface.Font.weight(), QFont::Bold);
    EXPECT_FALSE(surface.Font.italic());
    EXPECT_EQ(platform::FontHeight(surface.Font), -32);
    // Not touched this time, so the underline must carry over from the dialog before.
    EXPECT_TRUE(surface.Font.underline());
}

// OK without a change: the face's own style names ("Book", "Oblique") must not turn the font
// into another one, and the saved file stays byte for byte the same.
TEST_F(MainForm, FontDialogConfirmedUnchangedKeepsTheFontExactly) {
    TMainForm form{QStringList{}};
    form.show();
    form.Memo1()->setPlainText("Quick brown fox");
    const QByteArray before = SavedGif(form);
    ASSERT_FALSE(before.isEmpty());
    const platform::TFont font = form.FontDlg.Font;
    // The second round opens on what the first one stored, so a change that confirming makes only
    // later is caught too.
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        QString style;
        OnNextModal([&](QWidget* Modal) {
            style = Field<QListWidget>(Modal, "StyleList")->currentItem()->text();
            QTest::keyClick(Field<QListWidget>(Modal, "FaceList"), Qt::Key_Return);
        });
        form.Button1Click();
        EXPECT_EQ(style, QFontInfo(font.Font).styleName());
        // The starting font is upright, so the style shown for it must not name a slanted one; the
        // size 12 has no part in this.
        EXPECT_FALSE(QFontDatabase::font(QFontInfo(font.Font).family(), style, 12).italic())
            << style.toStdString();
        EXPECT_EQ(form.FontDlg.Font.Font, font.Font);
        EXPECT_EQ(form.FontDlg.Font.Color, font.Color);
        EXPECT_EQ(form.GifImage()->Bitmap().Canvas().Font.Font, font.Font);
        EXPECT_EQ(SavedGif(form), before);
    }
}

// The font file that draws a font, by its family and style names (the engine's cache keeps the
// family in the case it was first asked for).
std::string DrawnBy(const QFont& Font) {
    // The raw font is the one the engine picked after matching, so a request that fell back to
    // another face shows up under that face's name.
    const QRawFont raw = QRawFont::fromFont(Font);
    return (raw.familyName().toCaseFolded() + u'/' + raw.styleName()).toStdString();
}

// Every face and style the dialog lists is drawn as listed: chosen from the start-up font or after
// another face, the sample, the text box and the picture take the font file the face names for
// that style, no two styles of a face draw the same picture, and the dialog reopens on it.
TEST_F(MainForm, EveryListedStyleIsDrawnAndReopensSelected) {
    TMainForm form{QStringList{}};
    form.show();
    form.Memo1()->setPlainText("Quick brown fox 0123");
    QStringList faces;
    std::map<QString, QString> familyOf; // where the entry names a foundry too
    OnNextModal([&](QWidget* Modal) {
        const auto* list = Field<QListWidget>(Modal, "FaceList");
        for (int i = 0; i < list->count(); ++i) {
            faces << list->item(i)->text();
            familyOf[faces.back()] = list->item(i)->data(Qt::UserRole).toString();
        }
        qobject_cast<QDialog*>(Modal)->reject();
    });
    form.Button1Click();
    ASSERT_TRUE(faces.contains("DejaVu Sans"));
    const QString startFace = QFontInfo(platform::DefaultFont()).family();

    for (const QString& face : faces) {
        SCOPED_TRACE(face.toStdString());
        QStringList styles;
        std::map<QString, QString> pictures; // picture bytes -> style
        for (int i = 0; i == 0 || i < styles.size(); ++i) {
            std::string sample;
            QString reopenedFace, reopenedStyle;
            OnNextModal([&](QWidget* Modal) {
                // The start-up face is left alone: only its style is chosen.
                auto* faceList = Field<QListWidget>(Modal, "FaceList");
                if (face != startFace) {
                    faceList->setCurrentItem(faceList->findItems(face, Qt::MatchExactly).value(0));
                }
                auto* styleList = Field<QListWidget>(Modal, "StyleList");
                if (styles.isEmpty()) {
                    for (int k = 0; k < styleList->count(); ++k) {
                        styles << styleList->item(k)->text();
                    }
                }
                if (!styles.isEmpty()) {
                    styleList->setCurrentItem(
                        styleList->findItems(styles[i], Qt::MatchExactly).value(0));
                }
                sample = DrawnBy(Field<QLabel>(Modal, "SampleText")->font());
                qobject_cast<QDialog*>(Modal)->accept();
            });
            form.FontDlg.Font = {platform::DefaultFont(), platform::clWindowText};
            form.Button1Click();
            if (styles.isEmpty()) {
                ADD_FAILURE() << "no style listed";
                break;
            }
            SCOPED_TRACE(styles[i].toStdString());
            QFont named = QFontDatabase::font(familyOf[face], styles[i], 8);
            named.setPixelSize(11);
            const std::string expected = DrawnBy(named);
            EXPECT_EQ(sample, expected);
            EXPECT_EQ(DrawnBy(form.Memo1()->font()), expected);
            EXPECT_EQ(DrawnBy(form.GifImage()->Bitmap().Canvas().Font.Font), expected);
            const QImage& image = form.GifImage()->Bitmap().Image();
            const QByteArray bytes(reinterpret_cast<const char*>(image.constBits()),
                                   image.sizeInBytes());
            const auto [same, added] = pictures.emplace(bytes, styles[i]);
            EXPECT_TRUE(added) << "draws the same picture as " << same->second.toStdString();

            OnNextModal([&](QWidget* Modal) {
                reopenedFace = Field<QListWidget>(Modal, "FaceList")->currentItem()->text();
                reopenedStyle = Field<QListWidget>(Modal, "StyleList")->currentItem()->text();
                qobject_cast<QDialog*>(Modal)->reject();
            });
            form.Button1Click();
            EXPECT_EQ(reopenedFace, face);
            EXPECT_EQ(reopenedStyle, styles[i]);
        }
    }
}

// A family several foundries make shows once where their faces draw alike, whatever case and
// spacing the fonts spell the foundry in; where they differ, once for each, named by the foundry,
// and each entry draws its own foundry's face (runs as app.font_list_foundries).
TEST(Foundries, AFamilyShowsOnceUnlessItsFoundriesFacesDiffer) {
    ASSERT_TRUE(QFontDatabase::families().contains("Twin Face [urw]"))
        << "runs with the fonts of foundry-fonts.conf";
    TMainForm form{QStringList{}};
    form.show();
    QStringList faces, twinStyles;
    OnNextModal([&](QWidget* Modal) {
        auto* list = Field<QListWidget>(Modal, "FaceList");
        for (int i = 0; i < list->count(); ++i) {
            faces << list->item(i)->text();
        }
        list->setCurrentItem(list->findItems("Twin Face", Qt::MatchExactly).value(0));
        const auto* styles = Field<QListWidget>(Modal, "StyleList");
        for (int i = 0; i < styles->count(); ++i) {
            twinStyles << styles->item(i)->text();
        }
        qobject_cast<QDialog*>(Modal)->reject();
    });
    form.Button1Click();
    QStringList fixture = faces.filter(QRegularExpression("^Tw[io]"));
    fixture.sort();
    EXPECT_EQ(fixture.join(", "), "Twin Face, Two Faces (KSTW), Two Faces (other foundry)")
        << faces.join(", ").toStdString();
    EXPECT_EQ(twinStyles.join(", "), "Book, Bold");

    for (const char* face : {"Two Faces (KSTW)", "Two Faces (other foundry)"}) {
        SCOPED_TRACE(face);
        OnNextModal([&](QWidget* Modal) {
            auto* list = Field<QListWidget>(Modal, "FaceList");
            list->setCurrentItem(list->findItems(face, Qt::MatchExactly).value(0));
            qobject_cast<QDialog*>(Modal)->accept();
        });
        form.Button1Click();
        // The monospaced face gives "i" the width of "m"; the serif face does not.
        const QFontMetrics metrics(form.GifImage()->Bitmap().Canvas().Font.Font);
        EXPECT_EQ(metrics.horizontalAdvance('i') == metrics.horizontalAdvance('m'),
                  std::string_view(face).find("other") != std::string_view::npos);
        QString reopened;
        OnNextModal([&](QWidget* Modal) {
            reopened = Field<QListWidget>(Modal, "FaceList")->currentItem()->text();
            qobject_cast<QDialog*>(Modal)->reject();
        });
        form.Button1Click();
        EXPECT_EQ(reopened, face);
    }
}

// One press of Return confirms and one press of Escape cancels, whichever field has the focus.
TEST_F(MainForm, FontDialogReturnConfirmsAndEscapeCancelsFromEveryField) {
    TMainForm form{QStringList{}};
    form.show();
    const char* fields[] = {"FaceList",     "StyleList",    "SizeEdit", "SizeList",
                            "StrikeOutBox", "UnderlineBox", "ColorBox"};
    for (const char* name : fields) {
        // Return is the main key and Enter the one on the number pad; Qt tells them apart.
        for (const Qt::Key key : {Qt::Key_Return, Qt::Key_Enter, Qt::Key_Escape}) {
            SCOPED_TRACE(std::string(name) + (key == Qt::Key_Escape ? " Escape" : " Return"));
            bool open = false;
            OnNextModal([&](QWidget* Modal) {
                // A changed size shows whether the dialog was confirmed or cancelled.
                Field<QLineEdit>(Modal, "SizeEdit")->setText("12");
                QWidget* field = Field<QWidget>(Modal, name);
                field->setFocus();
                QTest::keyClick(field, key);
                // A dialog still open after the key is the failure being looked for; it is closed
                // here so that Execute returns and the test can go on.
                open = Modal->isVisible();
                if (open) {
                    qobject_cast<QDialog*>(Modal)->reject();
                }
            });
            form.FontDlg.Font = {platform::DefaultFont(), platform::clWindowText};
            // Called directly rather than through the button, because its result says whether the
            // dialog was confirmed.
            const bool confirmed = form.FontDlg.Execute(&form);
            EXPECT_FALSE(open) << "one key press must close the dialog";
            EXPECT_EQ(confirmed, key != Qt::Key_Escape);
            // 12 points are 12 * 96 / 72 = 16 pixels; a cancelled dialog leaves the 11 it began
            // with.
            EXPECT_EQ(platform::FontHeight(form.FontDlg.Font.Font), confirmed ? -16 : -11);
        }
    }
}

// No limit of its own: every size the font can be drawn at is reachable, and a size it can't
// be drawn at is refused with a message that changes nothing.
TEST_F(MainForm, FontDialogSizes) {
    TMainForm form{QStringList{}};
    form.show();
    // Heights are points * 96 / 72, rounded: 7 gives 9.33, so -9, and 1000 gives 1333.3, so -1333.
    // Blanks around the number are allowed. The last entry has to be a refused one, because the
    // code after the loop reads the message it leaves.
    const struct {
        const char* Typed;
        int Height; // 0: refused
    } cases[] = {
        {"1", -1}, {"7", -9},          {"1000", -1333},   {" 72 ", -96},
        {"0", 0},  {"-5", 0},          {"abc", 0},        {"12pt", 0},
        {"", 0},   {"99999999999", 0}, {"2147483647", 0}, {"100000", 0},
    };
    QString lastMessage;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Typed);
        QString& message = lastMessage;
        // Cleared for each case, so a message from the one before can't pass for a new one.
        message.clear();
        bool stayedOpen = false;
        OnNextModal([&](QWidget* Modal) {
            Field<QLineEdit>(Modal, "SizeEdit")->setText(QString::fromUtf8(c.Typed));
            if (c.Height == 0) {
                // Registered inside the outer callback and before the key, since the message box
                // opens while that key press is still being handled.
                OnNextModal([&](QWidget* Box) {
                    if (auto* m = qobject_cast<QMessageBox*>(Box)) {
                        message = m->text();
                    }
                    Box->close();
                });
            }
            QTest::keyClick(Field<QLineEdit>(Modal, "SizeEdit"), Qt::Key_Return);
            stayedOpen = Modal->isVisible();
            if (stayedOpen) {
                qobject_cast<QDialog*>(Modal)->reject();
            }
        });
        form.FontDlg.Font = {platform::DefaultFont(), platform::clWindowText};
        const bool confirmed = form.FontDlg.Execute(&form);
        if (c.Height != 0) {
            EXPECT_TRUE(confirmed);
            EXPECT_TRUE(message.isEmpty()) << message.toStdString();
            EXPECT_EQ(platform::FontHeight(form.FontDlg.Font.Font), c.Height);
        } else {
            EXPECT_TRUE(stayedOpen);
            EXPECT_FALSE(confirmed);
            EXPECT_TRUE(message.startsWith("The size must be a whole number of points from 1 to "))
                << message.toStdString();
            EXPECT_EQ(platform::FontHeight(form.FontDlg.Font.Font), -11);
        }
    }

    // The largest size the message names is reachable.
    const QString largest = lastMessage.section(u' ', -1).chopped(1);
    // The message ends in the number and a full stop, which chopped(1) takes off. Text that isn't
    // a number gives 0 and fails here; 1000 itself was accepted above, so the limit must lie
    // higher.
    ASSERT_GT(largest.toInt(), 1000) << lastMessage.toStdString();
    OnNextModal([&](QWidget* Modal) {
        Field<QLineEdit>(Modal, "SizeEdit")->setText(largest);
        qobject_cast<QDialog*>(Modal)->accept();
    });
    form.FontDlg.Font = {platform::DefaultFont(), platform::clWindowText};
    EXPECT_TRUE(form.FontDlg.Execute(&form));
    EXPECT_EQ(platform::FontSize(form.FontDlg.Font.Font), largest.toInt());
}

// The picture is always white: its default ink is black under a dark desktop theme too, while
// the text box follows the theme and a chosen colour is used as chosen.
TEST_F(MainForm, DarkThemeKeepsThePictureInkBlack) {
    const QPalette light = QApplication::palette();
    QPalette dark(QColor(53, 53, 53), QColor(53, 53, 53));
    for (const auto role : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText}) {
        dark.setColor(role, QColor(240, 240, 240));
    }
    dark.setColor(QPalette::Base, QColor(30, 30, 30));
    QApplication::setPalette(dark);
    // Puts the old palette back however the test ends. Being declared before the form, it is
    // destroyed after it, so the form never sees the change.
    struct Restore {
        QPalette Palette;
        ~Restore() { QApplication::setPalette(Palette); }
    } restore{light};

    TMainForm form{QStringList{}};
    form.show();
    const auto darkest = [&] {
        const QImage image =
            form.GifImage()->Bitmap().Image().convertToFormat(QImage::Format_RGB32);
        // Starts at white, so a picture without pixels gives 255 and fails the checks for black
        // ink.
        int least = 255;
        for (int y = 0; y < image.height(); ++y) {
            for (int x = 0; x < image.width(); ++x) {
                least = std::min(least, qGray(image.pixel(x, y)));
            }
        }
        return least;
    };
    form.Memo1()->setPlainText("Hello");
    EXPECT_LE(darkest(), 16);
    EXPECT_EQ(platform::PackRGB(platform::clWindowText), 0u);

    // Confirming without a change must keep the default colour as a default, not turn it into the
    // theme's light grey; the two checks after it tell these apart.
    OnNextModal([](QWidget* Modal) { qobject_cast<QDialog*>(Modal)->accept(); });
    form.Button1Click();
    EXPECT_LE(darkest(), 16);
    EXPECT_EQ(form.Memo1()->palette().color(QPalette::Text), QColor(240, 240, 240));

    OnNextModal([](QWidget* Modal) {
        auto* colors = Field<QComboBox>(Modal, "ColorBox");
        colors->setCurrentIndex(colors->findText("Silver"));
        qobject_cast<QDialog*>(Modal)->accept();
    });
    form.Button1Click();
    // The range rules out black as well, so it proves that the chosen colour reached the picture.
    EXPECT_NEAR(darkest(), 192, 4);
    EXPECT_EQ(form.Memo1()->palette().color(QPalette::Text), QColor(192, 192, 192));
}

TEST_F(MainForm, CloseButtonTakesTheCloseBoxPathAndAboutIsModal) {
    TMainForm form{QStringList{}};
    // A child of the form but a local declared after it, so it is destroyed first and the form
    // never deletes it.
    TAboutBox about(&form);
    form.SetAboutBox(&about);
    form.show();
    bool wasModal = false;
    OnNextModal([&](QWidget* Modal) {
        wasModal = Modal == &about;
        about.reject();
    });
    form.BitBtn2()->click();
    EXPECT_TRUE(wasModal);
    EXPECT_FALSE(about.isVisible());

    form.BitBtn1()->click();
    EXPECT_FALSE(form.isVisible());
}

TEST_F(MainForm, ArgumentsAreJoinedRenderedAndSaved) {
    TMainForm form{QStringList{"Hello", "World"}};
    // Each argument is followed by a blank and the whole by a line break. That makes 12 characters
    // of 8 pixels, 96 wide, and the closing line break adds no second row.
    EXPECT_EQ(form.Memo1()->toPlainText(), "Hello World \n");
    EXPECT_EQ(form.GifImage()->Bitmap().Width(), 96);
    EXPECT_EQ(form.GifImage()->Bitmap().Height(), 18);
    // The window is never shown: constructing it with arguments is enough to draw and save.
    EXPECT_TRUE(std::filesystem::exists(scxtest::HomeDir() / "Scrivolux.gif"));
    // TearDown clears the config folder only, so the picture is removed here before the second
    // form writes its own.
    std::filesystem::remove(scxtest::HomeDir() / "Scrivolux.gif");
    QCoreApplication::removePostedEvents(qApp); // the queued end request

    // What the shell hands over is drawn as it stands: double quotes, two apostrophes, and a
    // line break that starts a second line of picture.
    TMainForm quoted{QStringList{"He said \"hi\"", "''", "one\ntwo"}};
    EXPECT_EQ(quoted.Memo1()->toPlainText(), "He said \"hi\" '' one\ntwo \n");
    // One line break within the arguments, so two rows of 18.
    EXPECT_EQ(quoted.GifImage()->Bitmap().Height(), 36);
    std::filesystem::remove(scxtest::HomeDir() / "Scrivolux.gif");
    // Done again for the second form, so its request can't end an event loop of a later test.
    QCoreApplication::removePostedEvents(qApp);
}

// Where no file descriptor is left for its pipe, closing on signals is the one part that goes:
// the signals keep their default handlers, and nothing is thrown at the start that made it.
TEST(CloseOnSignals, WithoutAPipeTheSignalsKeepTheirDefault) {
    const pid_t pid = ::fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        if (!scxtest::LeaveNoDescriptorFree()) {
            ::_exit(10);
        }
        try {
            const TCloseOnSignals closing([] {});
            struct sigaction action = {};
            ::sigaction(SIGTERM, nullptr, &action);
            ::_exit(action.sa_handler == SIG_DFL ? 0 : 11);
        } catch (...) {
            ::_exit(12);
        }
    }
    int status = 0;
    ASSERT_EQ(::waitpid(pid, &status, 0), pid);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0) << "10 setrlimit, 11 a handler was installed, 12 thrown";
}

} // namespace
