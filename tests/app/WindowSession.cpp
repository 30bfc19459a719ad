// One interactive session of the real main window on whatever display the environment names
// (QT_QPA_PLATFORM, WAYLAND_DISPLAY, DISPLAY): the window starts and restores, text is typed into
// the text box and a folder into the save-directory box, "Save" writes the picture, "Close"
// stores the settings. Prints what a caller checks and times:
//   platform NAME
//   connect_ms N     from main() until the application object has its display
//   start_ms N       from main() until the window is on screen
//   text TEXT        what the text box holds after the typing
//   bounds L T W H   the outer bounds the placement saver stores, just before the close
//   client W H       the window's client area then
//   contents W H     the size its controls need without scroll bars
//   close_ms N       "Close" clicked until the window is gone, storing included
// Usage: window_session TEXT FOLDER. Exit status 1 when any step reported an error.

#include "About.h"
#include "ErrorHandler.h"
#include "MainForm.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QTest>
#include <cstdio>

int main(int argc, char** argv) {
    QElapsedTimer clock;
    clock.start();
    if (argc != 3) {
        std::fputs("usage: window_session TEXT FOLDER\n", stderr);
        return 2;
    }
    const QString text = QString::fromLocal8Bit(argv[1]);
    const QString folder = QString::fromLocal8Bit(argv[2]);
    int qtArgc = 1;
    QApplication app(qtArgc, argv);
    const qint64 connected = clock.elapsed();
    // A message box would wait for a click that never comes.
    platform::SetErrorOutput(platform::TErrorOutput::StandardError);

    TMainForm form{QStringList{}};
    TAboutBox about(&form);
    form.SetAboutBox(&about);
    form.show();
    if (!QTest::qWaitForWindowExposed(&form)) {
        std::fputs("window_session: the window was never exposed\n", stderr);
        return 1;
    }
    std::printf("platform %s\nconnect_ms %lld\nstart_ms %lld\n",
                qPrintable(QGuiApplication::platformName()), connected, clock.elapsed());

    QTest::keyClicks(form.Memo1(), text);
    form.DirEdit()->selectAll();
    QTest::keyClick(form.DirEdit(), Qt::Key_Delete);
    QTest::keyClicks(form.DirEdit(), folder);
    QTest::mouseClick(form.Button2(), Qt::LeftButton);
    std::printf("text %s\n", qPrintable(form.Memo1()->toPlainText()));

    std::printf("bounds %d %d %d %d\n", form.Left(), form.Top(), form.Width(), form.Height());
    const auto* contents = form.findChild<QWidget*>(QStringLiteral("FormClient"));
    std::printf("client %d %d\ncontents %d %d\n", form.width(), form.height(),
                contents->minimumWidth(), contents->minimumHeight());
    clock.restart();
    form.BitBtn1()->click();
    std::printf("close_ms %lld\n", clock.elapsed());
    std::fflush(stdout);
    if (form.isVisible()) {
        std::fputs("window_session: the window did not close\n", stderr);
        return 1;
    }
    return platform::ShownErrorCount() == 0 ? 0 : 1;
}
