// The program body: the application object, the main window (whose creation runs
// command-line mode), the About dialog, the message loop.

#include "About.h"
#include "CloseOnSignals.h"
#include "DisplayProbe.h"
#include "ErrorHandler.h"
#include "Graphics.h"
#include "MainForm.h"
#include "PictureMemory.h"
#include "Translations.h"
#include "Utf8Locale.h"

#include <QApplication>
#include <QFontDatabase>
#include <QStringDecoder>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <vector>
#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/lsan_interface.h>
#endif

namespace {

constexpr const char* NeedsDisplay =
    QT_TRANSLATE_NOOP("main", "the window needs a display (DISPLAY or WAYLAND_DISPLAY); give "
                              "text as arguments to render it without one (command-line mode)");

// Without a login session (cron, su, a service) Qt says at every start that it makes up a
// runtime folder of its own. That is no fault of the run, and a script's mail would carry it
// every time; every other message of Qt's goes where it always went.
QtMessageHandler QtOutput = nullptr;

void QuietMessages(QtMsgType Type, const QMessageLogContext& Context, const QString& Message) {
    if (Type == QtWarningMsg && Message.startsWith(u"QStandardPaths: XDG_RUNTIME_DIR not set")) {
        return;
    }
    QtOutput(Type, Context, Message);
}

} // namespace

int main(int argc, char** argv) {
    platform::UseUtf8Characters();
    // The arguments as the shell split them, copied before Qt could see any: every one is
    // text to render, even one that looks like an option of Qt's (-style, -reverse).
    // An empty argument gives nothing, as an empty quoted string did. A byte-order mark that
    // begins an argument is text like any other character.
    QStringList arguments;
    for (int i = 1; i < argc; ++i) {
        if (argv[i][0] != '\0') {
            QStringDecoder decode(QStringConverter::System,
                                  QStringConverter::Flag::ConvertInitialBom);
            arguments << decode(QByteArrayView(argv[i]));
        }
    }
    const std::string programPath = argc > 0 ? argv[0] : "scrivolux";

    // Loaded before the application object, so that a start which makes none speaks the
    // user's language as well. The program's name begins each line in every language.
    platform::TTranslations translations;
    const auto say = [](const QString& Message) {
        std::fprintf(stderr, "scrivolux: %s\n", Message.toLocal8Bit().constData());
    };
    const auto text = [&translations](const char* Text) {
        return translations.Translate("main", Text);
    };

    // Without a display the window is drawn off screen, so a script can render from a
    // console or a service; a display that does not answer (a stale DISPLAY in a cron job)
    // counts as none.
    platform::TDisplayProbe display;
    std::string platformName = display.Platform();
    if (platformName == "offscreen" && arguments.isEmpty()) {
        if (!display.Unreachable()) {
            say(text(NeedsDisplay));
            return 2;
        }
        std::string named;
        for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY"}) {
            if (const char* value = std::getenv(name); value && *value != '\0') {
                named += (named.empty() ? "" : ", ") + std::string(name) + "=" + value;
            }
        }
        // Escaped like every message on standard error: a variable can hold anything.
        const QString shown = platform::EscapeControls(QString::fromLocal8Bit(named.c_str()));
        say(text(QT_TRANSLATE_NOOP("main", "the display does not answer (%1); give text as "
                                           "arguments to render it without one (command-line "
                                           "mode)"))
                .arg(named.empty() ? text(QT_TRANSLATE_NOOP("main", "DISPLAY unset")) : shown));
        return 2;
    }

    platform::KeepPictureMemory();

    // Qt gets the program's name and the platform only, so it takes none of the arguments for
    // options. The platform goes by argument rather than by QT_QPA_PLATFORM, so programs
    // started from here (the web browser) do not inherit it.
    char platformOption[] = "-platform";
    std::vector<char*> qtArgv = {argv[0]};
    if (!platformName.empty()) {
        qtArgv.push_back(platformOption);
        qtArgv.push_back(platformName.data());
    }
    qtArgv.push_back(nullptr);
    int qtArgc = static_cast<int>(qtArgv.size()) - 1;
    QtOutput = qInstallMessageHandler(QuietMessages);
    QApplication app(qtArgc, qtArgv.data());
    translations.Install();
    // Qt holds a connection of its own now, so the server keeps a client throughout.
    display.ReleaseX();
    QApplication::setApplicationName(platform::ApplicationTitle(programPath));
    // Wayland compositors find the window's icon and name through its desktop entry.
    QGuiApplication::setDesktopFileName(QStringLiteral(SCX_APP_ID));

    // A platform without fonts (QT_QPA_PLATFORM=minimal) draws every character as an empty box;
    // such a picture is not the text, so it is never written.
    if (QFontDatabase::families().isEmpty()) {
        say(text(QT_TRANSLATE_NOOP("main", "the platform \"%1\" has no fonts and cannot draw "
                                           "text; unset QT_QPA_PLATFORM or choose another "
                                           "platform"))
                .arg(QGuiApplication::platformName()));
        return 2;
    }

    const QString qtPlatform = QGuiApplication::platformName();
    const bool headless = qtPlatform == u"offscreen" || qtPlatform == u"minimal";
    if (headless && arguments.isEmpty()) {
        say(text(NeedsDisplay));
        return 2;
    }
    // Nobody could answer a message box on an invisible screen.
    if (headless) {
        platform::SetErrorOutput(platform::TErrorOutput::StandardError);
        // Nothing off screen shows the application's font, but the box's first, throwaway
        // document is laid out in it. In the form's family its look-up is the one the picture
        // needs anyway (Qt keeps a family's fallbacks), not one for a family nothing draws.
        QFont font = QApplication::font();
        font.setFamilies(platform::DefaultFont().families());
        QApplication::setFont(font);
    }

    const int status = [&] {
        TMainForm MainForm(arguments);
        // A dialog of the main window, so that desktops keep it over the window (on Wayland an
        // unparented one opens anywhere); it goes before the window does. Off screen nothing can
        // show it, and making it costs a fifth of a command-line run.
        std::optional<TAboutBox> AboutBox;
        if (!headless) {
            AboutBox.emplace(&MainForm);
            MainForm.SetAboutBox(&*AboutBox);
        }
        // A logout, a closed terminal or Ctrl+C close the window as its Close button does.
        const TCloseOnSignals closeOnSignals([&MainForm] { MainForm.CloseFromOutside(); });
        // In command-line mode a failed save leaves the window open; off screen nobody could
        // close it, so the failure ends the program. A stored setting that could not be read
        // is reported but fails nothing: the picture is saved all the same.
        if (headless && !MainForm.EndRequested()) {
            return 1;
        }

        // Off screen there is nothing to show; the loop only takes the end request.
        if (!headless) {
            MainForm.show();
        }
        app.exec();
        // A script must know whether its picture was written, however the window was closed.
        return arguments.isEmpty() || MainForm.EndRequested() ? 0 : 1;
    }();
    // The windows are gone and every file and setting is written. Qt's Wayland connection,
    // torn down, may wait for good on its event thread, which sleeps in poll() with nothing
    // left to wake it; a script would hang with its picture saved. Off screen nobody sees Qt
    // taken apart, which would cost a script's run a millisecond. So the process ends here.
    if (qtPlatform == u"wayland" || headless) {
        std::fflush(nullptr);
#if defined(__SANITIZE_ADDRESS__)
        // The leak checker runs at a normal exit only.
        __lsan_do_leak_check();
#endif
        std::_Exit(status);
    }
    return status;
}
