// The real main window and About dialog on whatever desktop the environment gives (a display and
// a platform theme), measured from what they draw: for each colour chosen in the font dialog, the
// text box's background and ink; then the About dialog's links against its background. Prints:
//   base #RRGGBB                          the desktop's base colour
//   box NAME #BACKGROUND #INK CONTRAST     one line for each colour chosen
//   link NAME #BACKGROUND #INK CONTRAST    the mail link and the home-page link
// Exit status 1 when a step failed.
// Given "mnemonics" and the translations' folder instead, in the locale's language, it prints
//   cancel TEXT                        a standard Cancel button's caption under this theme
//   shared WINDOW KEY: CONTROLS        a key that more than one control of a window answers
//   walked WINDOW                      once each window's walk is done
// Given "about", it waits for a window manager to frame the main window, then shows the About
// dialog twice and prints, once each showing is framed and centred (or after 15 s, saying on
// standard error where it stands),
//   about N DX DY                      its frame's centre less the screen's available centre

#include "About.h"
#include "ErrorHandler.h"
#include "Graphics.h"
#include "MainForm.h"
#include "Mnemonics.h"
#include "Translations.h"

#include <QApplication>
#include <QComboBox>
#include <QDialog>
#include <QDialogButtonBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>
#include <QTest>
#include <QTimer>
#include <QWindow>
#include <cstdio>
#include <map>
#include <string_view>

namespace {

struct Measured {
    QColor Background, Ink;
};

// The commonest colour is the background; the ink is the pixel that stands out from it most.
Measured Measure(const QImage& Shot) {
    const QImage image = Shot.convertToFormat(QImage::Format_RGB32);
    std::map<QRgb, int> counts;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            ++counts[image.pixel(x, y)];
        }
    }
    QRgb background = 0;
    int most = -1;
    for (const auto& [rgb, count] : counts) {
        if (count > most) {
            background = rgb, most = count;
        }
    }
    QColor ink(background);
    for (const auto& [rgb, count] : counts) {
        if (platform::ContrastRatio(QColor(rgb), QColor(background)) >
            platform::ContrastRatio(ink, QColor(background))) {
            ink = QColor(rgb);
        }
    }
    return {QColor(background), ink};
}

void Print(const char* Kind, const QString& Name, const Measured& M) {
    std::printf("%s %s %s %s %.2f\n", Kind, qPrintable(Name), qPrintable(M.Background.name()),
                qPrintable(M.Ink.name()), platform::ContrastRatio(M.Background, M.Ink));
}

void PrintShared(const char* Window, const QWidget& W) {
    for (const QString& shared : scxtest::SharedMnemonics(W)) {
        std::printf("shared %s %s\n", Window, qPrintable(shared));
    }
    std::printf("walked %s\n", Window);
}

int WalkMnemonics(const QString& TranslationsDir) {
    platform::TTranslations translations(TranslationsDir);
    translations.Install();
    const QDialogButtonBox standard(QDialogButtonBox::Cancel);
    std::printf("cancel %s\n", qPrintable(standard.button(QDialogButtonBox::Cancel)->text()));
    TMainForm form{QStringList{}};
    TAboutBox about;
    form.SetAboutBox(&about);
    form.show();
    if (!QTest::qWaitForWindowExposed(&form)) {
        std::fputs("theme_session: the window was never exposed\n", stderr);
        return 1;
    }
    PrintShared("main", form);
    PrintShared("about", about);
    QTimer::singleShot(0, [] {
        if (auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget())) {
            PrintShared("font", *dialog);
            dialog->reject();
        }
    });
    form.Button1Click();
    std::fflush(stdout);
    return platform::ShownErrorCount() == 0 ? 0 : 1;
}

// The window's frame as the window manager reports it (a widget's own copy lags behind); none
// while the manager is still building it, smaller than the window at first.
QRect Framed(const QWidget& W) {
    const QWindow* window = W.windowHandle();
    const QMargins m = window ? window->frameMargins() : QMargins();
    const bool framed =
        !m.isNull() && m.left() >= 0 && m.top() >= 0 && m.right() >= 0 && m.bottom() >= 0;
    return framed ? window->frameGeometry() : QRect();
}

int AboutShowings() {
    TMainForm form{QStringList{}};
    TAboutBox about(&form);
    form.SetAboutBox(&about);
    form.show();
    if (!QTest::qWaitForWindowExposed(&form) ||
        !QTest::qWaitFor([&] { return Framed(form).isValid(); }, 10000)) {
        std::fputs("theme_session: the window was never framed\n", stderr);
        return 1;
    }
    for (int showing = 1; showing <= 2; ++showing) {
        QTimer::singleShot(0, [&about, showing] {
            // Framed and centred, or where it stands after 15 s.
            const QPoint centre = about.screen()->availableGeometry().center();
            const bool centred = QTest::qWaitFor(
                [&] {
                    const QRect frame = Framed(about);
                    return frame.isValid() && frame.center() == centre;
                },
                15000);
            const QRect frame = Framed(about);
            const QRect client = about.windowHandle()->geometry();
            if (!centred) {
                std::fprintf(stderr,
                             "theme_session: showing %d: frame %d,%d %dx%d, client %d,%d %dx%d, "
                             "screen's centre %d,%d\n",
                             showing, frame.x(), frame.y(), frame.width(), frame.height(),
                             client.x(), client.y(), client.width(), client.height(), centre.x(),
                             centre.y());
            }
            const QPoint off = frame.isValid() ? frame.center() - centre : client.center() - centre;
            std::printf("about %d %d %d\n", showing, off.x(), off.y());
            about.accept();
        });
        form.BitBtn2Click();
    }
    std::fflush(stdout);
    return platform::ShownErrorCount() == 0 ? 0 : 1;
}

} // namespace

int main(int argc, char** argv) {
    int qtArgc = 1;
    QApplication app(qtArgc, argv);
    platform::SetErrorOutput(platform::TErrorOutput::StandardError);
    if (argc == 3 && std::string_view(argv[1]) == "mnemonics") {
        return WalkMnemonics(QString::fromLocal8Bit(argv[2]));
    }
    if (argc == 2 && std::string_view(argv[1]) == "about") {
        return AboutShowings();
    }

    TMainForm form{QStringList{}};
    TAboutBox about;
    form.SetAboutBox(&about);
    form.show();
    if (!QTest::qWaitForWindowExposed(&form)) {
        std::fputs("theme_session: the window was never exposed\n", stderr);
        return 1;
    }
    std::printf("base %s\n", qPrintable(QApplication::palette().color(QPalette::Base).name()));
    form.Memo1()->setPlainText(QStringLiteral("Hello"));
    for (const char* name :
         {"Black", "Navy", "Maroon", "Purple", "Gray", "Red", "Silver", "Yellow", "White"}) {
        QTimer::singleShot(0, [name] {
            auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget());
            if (!dialog) {
                return;
            }
            auto* colors = dialog->findChild<QComboBox*>(QStringLiteral("ColorBox"));
            colors->setCurrentIndex(colors->findText(QString::fromLatin1(name)));
            // Large letters, so that the ink shows unblended in their stems.
            dialog->findChild<QLineEdit*>(QStringLiteral("SizeEdit"))->setText("28");
            dialog->accept();
        });
        form.Button1Click();
        QApplication::processEvents();
        Print("box", QString::fromLatin1(name),
              Measure(form.Memo1()->viewport()->grab().toImage()));
    }

    about.show();
    if (!QTest::qWaitForWindowExposed(&about)) {
        std::fputs("theme_session: the About dialog was never exposed\n", stderr);
        return 1;
    }
    const QImage dialog = about.grab().toImage();
    for (const char* name : {"StaticText3", "StaticText4"}) {
        const auto* link = about.findChild<QLabel*>(QString::fromLatin1(name));
        const QRect place(link->mapTo(&about, QPoint(0, 0)), link->size());
        Print("link", QString::fromLatin1(name), Measure(dialog.copy(place)));
    }
    std::fflush(stdout);
    return platform::ShownErrorCount() == 0 ? 0 : 1;
}
