// The program body: the application object, the main window (whose creation runs
// command-line mode), the About dialog, the message loop.

#include "About.h"
#include "BusyCursor.h"
#include "CloseOnSignals.h"
#include "DisplayProbe.h"
#include "ErrorHandler.h"
#include "Graphics.h"
#include "MainForm.h"
#include "PictureMemory.h"
#include "Translations.h"
#include "UniqueFd.h"
#include "Utf8Locale.h"

#include <QApplication>
#include <QFontDatabase>
#include <QFontInfo>
#include <QStringDecoder>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <fcntl.h>
#include <optional>
#include <string>
#include <unistd.h>
#include <utility>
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

// GTK, which Qt's GTK platform theme starts, would register an empty application of its own on
// the accessibility bus beside Qt's, so that screen readers list the program twice. Only while
// Qt starts: the web browser started later keeps its own bridge.
class WithoutGtkAccessibilityBridge {
public:
    WithoutGtkAccessibilityBridge() {
        if (const char* value = std::getenv(Name)) {
            Old_ = value;
        }
        setenv(Name, "1", 1);
    }
    ~WithoutGtkAccessibilityBridge() {
        if (Old_) {
            setenv(Name, Old_->c_str(), 1);
        } else {
            unsetenv(Name);
        }
    }
    WithoutGtkAccessibilityBridge(const WithoutGtkAccessibilityBridge&) = delete;
    WithoutGtkAccessibilityBridge& operator=(const WithoutGtkAccessibilityBridge&) = delete;

private:
    static constexpr const char* Name = "NO_AT_BRIDGE";
    std::optional<std::string> Old_;
};

constexpr const char* Usage = QT_TRANSLATE_NOOP(
    "main",
    "Usage: scrivolux [TEXT...]\n"
    "Turns text into a GIF image.\n"
    "\n"
    "Without TEXT the window opens. With TEXT the arguments are joined into one line, each\n"
    "followed by a space, drawn, and saved as Scrivolux.gif in the remembered save folder (at\n"
    "first the desktop folder, or the home folder where there is none); then the program ends.\n"
    "\n"
    "  -h, --help     show this help and exit\n"
    "      --version  show the version and exit\n"
    "  --             as the first argument: everything after it is text, even --help\n"
    "Any other argument is text, however it looks.\n"
    "\n"
    "Exit status: 0 the picture was saved, or the window was closed; 1 the picture was not\n"
    "saved; 2 nothing was drawn (no display for the window, no font, too few resources).\n"
    "See scrivolux(1).\n");

// What the command line asks for: a lone --help, -h or --version is a question to the program,
// answered without touching the store or a picture; everything else is text to render.
enum class TRequest { Render, Help, Version };

[[nodiscard]] TRequest Request(int Count, char** Values) {
    if (Count == 2) {
        const std::string_view only = Values[1];
        if (only == "--help" || only == "-h") {
            return TRequest::Help;
        }
        if (only == "--version") {
            return TRequest::Version;
        }
    }
    return TRequest::Render;
}

// The exit status of a start that drew nothing.
constexpr int NothingDrawn = 2;

// Source in the user's language, also before the application object exists.
[[nodiscard]] QString Text(const platform::TTranslations& Translations, const char* Source) {
    return Translations.Translate("main", Source);
}

// The program's name begins each line in every language.
void Say(const QString& Message) {
    std::fprintf(stderr, "scrivolux: %s\n", Message.toLocal8Bit().constData());
}

// The answer to --help or --version; the status says whether it was written.
[[nodiscard]] int Answer(TRequest Asked, const platform::TTranslations& Translations) {
    if (Asked == TRequest::Help) {
        std::fputs(Text(Translations, Usage).toLocal8Bit().constData(), stdout);
    } else {
        std::fputs("scrivolux " SCX_VERSION "\n", stdout);
    }
    return std::fflush(stdout) == 0 ? 0 : 1;
}

// The arguments as the shell split them, copied before Qt could see any: every one is text to
// render, even one that looks like an option of Qt's (-style, -reverse). A first "--" only says
// that the rest is text, so that "-- --help" draws "--help ". An empty argument gives nothing,
// as an empty quoted string did. A byte-order mark that begins an argument is text like any
// other character.
[[nodiscard]] QStringList TextArguments(int Count, char** Values) {
    QStringList arguments;
    for (int i = Count > 1 && std::string_view(Values[1]) == "--" ? 2 : 1; i < Count; ++i) {
        if (Values[i][0] != '\0') {
            QStringDecoder decode(QStringConverter::System,
                                  QStringConverter::Flag::ConvertInitialBom);
            arguments << decode(QByteArrayView(Values[i]));
        }
    }
    return arguments;
}

// File descriptors a start needs at the least: Qt aborts the program where it cannot open its
// platform plugin or its event loop's wake-up pipe, and with a display it may hang waiting for a
// shared-memory reply it could not receive. Measured, a run off screen needs 4 besides the
// standard three and a window on Xvfb 9; desktop sessions add their bus connections, themes and
// input methods, hence the margins.
constexpr int DescriptorsOffScreen = 16;
constexpr int DescriptorsWithDisplay = 64;

// How many more file descriptors this process may open, counted up to Wanted.
[[nodiscard]] int FreeDescriptors(int Wanted) {
    std::vector<files::UniqueFd> taken;
    while (static_cast<int>(taken.size()) < Wanted) {
        files::UniqueFd fd(::open("/", O_PATH | O_DIRECTORY | O_CLOEXEC));
        if (!fd) {
            break;
        }
        taken.push_back(std::move(fd));
    }
    return static_cast<int>(taken.size());
}

// Qt's GTK theme (QT_QPA_PLATFORMTHEME=gtk3, often set for a whole session) opens a display of
// its own and ends the process where there is none; off screen it has nothing to theme.
void WithoutGtkThemeOffScreen(const platform::TDisplayProbe& Display) {
    if (!Display.Answered()) {
        unsetenv("QT_QPA_PLATFORMTHEME");
    }
}

// Says why the window cannot open where no display answers; true when it cannot.
[[nodiscard]] bool RefuseWithoutDisplay(const platform::TDisplayProbe& Display,
                                        const QStringList& Arguments,
                                        const platform::TTranslations& Translations) {
    if (Display.Platform() != "offscreen" || !Arguments.isEmpty()) {
        return false;
    }
    if (!Display.Unreachable()) {
        Say(Text(Translations, NeedsDisplay));
        return true;
    }
    std::string named;
    for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY"}) {
        if (const char* value = std::getenv(name); value && *value != '\0') {
            named += (named.empty() ? "" : ", ") + std::string(name) + "=" + value;
        }
    }
    // Escaped like every message on standard error: a variable can hold anything.
    const QString shown = platform::EscapeControls(QString::fromLocal8Bit(named.c_str()));
    const QString message =
        Text(Translations, QT_TRANSLATE_NOOP("main", "the display does not answer (%1); give text "
                                                     "as arguments to render it without one "
                                                     "(command-line mode)"));
    Say(message.arg(named.empty() ? Text(Translations, QT_TRANSLATE_NOOP("main", "DISPLAY unset"))
                                  : shown));
    return true;
}

// Too few file descriptors would make Qt abort or hang; they are counted first instead. True,
// and said, when there are too few for Platform.
[[nodiscard]] bool RefuseWithoutDescriptors(const std::string& Platform,
                                            const platform::TTranslations& Translations) {
    const int needed = Platform == "offscreen" ? DescriptorsOffScreen : DescriptorsWithDisplay;
    const int free = FreeDescriptors(needed);
    if (free >= needed) {
        return false;
    }
    const QString message =
        Text(Translations, QT_TRANSLATE_NOOP("main", "too few file descriptors to start (%1 free, "
                                                     "at least %2 needed); raise the limit "
                                                     "(ulimit -n)"));
    Say(message.arg(free).arg(needed));
    return true;
}

// Qt gets the program's name and the platform only, so it takes none of the arguments for
// options. The platform goes by argument rather than by QT_QPA_PLATFORM, so programs started
// from here (the web browser) do not inherit it.
class TQtArgv {
public:
    TQtArgv(char* Program, std::string Platform) : Platform_(std::move(Platform)) {
        Values_.push_back(Program);
        if (!Platform_.empty()) {
            Values_.push_back(Option_.data());
            Values_.push_back(Platform_.data());
        }
        Values_.push_back(nullptr);
        Count_ = static_cast<int>(Values_.size()) - 1;
    }
    TQtArgv(const TQtArgv&) = delete;
    TQtArgv& operator=(const TQtArgv&) = delete;

    // The application object keeps both for its life.
    [[nodiscard]] int& Count() { return Count_; }
    [[nodiscard]] char** Values() { return Values_.data(); }

private:
    std::string Option_ = "-platform";
    std::string Platform_;
    std::vector<char*> Values_;
    int Count_ = 0;
};

void RouteQtMessages() {
    QtOutput = qInstallMessageHandler(QuietMessages);
    // Qt's own warnings too say which program speaks.
    qSetMessagePattern(QStringLiteral("scrivolux: %{if-category}%{category}: %{endif}%{message}"));
}

void NameTheApplication(const std::string& ProgramPath) {
    QApplication::setApplicationName(platform::ApplicationTitle(ProgramPath));
    // Wayland compositors find the window's icon and name through its desktop entry.
    QGuiApplication::setDesktopFileName(QStringLiteral(SCX_APP_ID));
}

// Whether a real face draws the program's font: a fontconfig that finds no font file still
// lets Qt list its generic families, and the face it then draws with is a box for every
// character, one that resolves to no family at all.
[[nodiscard]] bool FontCanDraw() {
    return !QFontInfo(platform::DefaultFont()).family().isEmpty();
}

// Says why no text can be drawn where the platform has no fonts or no font file stands behind
// them; true when none can.
[[nodiscard]] bool RefuseWithoutFonts(const platform::TTranslations& Translations) {
    // A platform without fonts (QT_QPA_PLATFORM=minimal) draws every character as an empty box;
    // such a picture is not the text, so it is never written.
    if (QFontDatabase::families().isEmpty()) {
        const QString message = Text(
            Translations, QT_TRANSLATE_NOOP("main", "the platform \"%1\" has no fonts and cannot "
                                                    "draw text; unset QT_QPA_PLATFORM or choose "
                                                    "another platform"));
        Say(message.arg(QGuiApplication::platformName()));
        return true;
    }
    // A fontconfig that finds no font file lists its generic families all the same.
    if (!FontCanDraw()) {
        const QString message = Text(
            Translations, QT_TRANSLATE_NOOP("main", "no font can draw text: no font file stands "
                                                    "behind \"%1\"; install a font "
                                                    "(fonts-dejavu-core) or check the fontconfig "
                                                    "configuration"));
        Say(message.arg(platform::DefaultFont().family()));
        return true;
    }
    return false;
}

// Whether Qt draws on no screen: off screen, or on a platform that shows nothing.
[[nodiscard]] bool Headless() {
    const QString qtPlatform = QGuiApplication::platformName();
    return qtPlatform == u"offscreen" || qtPlatform == u"minimal";
}

// Says that the window needs a display where Qt shows nothing and there is no text to render;
// true when it does.
[[nodiscard]] bool RefuseWindowOffScreen(bool Headless, const QStringList& Arguments,
                                         const platform::TTranslations& Translations) {
    if (Headless && Arguments.isEmpty()) {
        Say(Text(Translations, NeedsDisplay));
        return true;
    }
    return false;
}

void PrepareHeadless() {
    // Nobody could answer a message box on an invisible screen.
    platform::SetErrorOutput(platform::TErrorOutput::StandardError);
    // Nothing off screen shows the application's font, but the box's first, throwaway
    // document is laid out in it. In the form's family its look-up is the one the picture
    // needs anyway (Qt keeps a family's fallbacks), not one for a family nothing draws.
    QFont font = QApplication::font();
    font.setFamilies(platform::DefaultFont().families());
    QApplication::setFont(font);
}

// The window until it closes, or off screen the picture of Arguments; the exit status.
[[nodiscard]] int RunMainForm(const QStringList& Arguments, bool Headless) {
    TMainForm MainForm(Arguments);
    // A dialog of the main window, so that desktops keep it over the window (on Wayland an
    // unparented one opens anywhere); it goes before the window does. Off screen nothing can
    // show it, and making it costs a fifth of a command-line run.
    std::optional<TAboutBox> AboutBox;
    if (!Headless) {
        AboutBox.emplace(&MainForm);
        MainForm.SetAboutBox(&*AboutBox);
    }
    // A logout, a closed terminal or Ctrl+C close the window as its Close button does.
    const TCloseOnSignals closeOnSignals([&MainForm] { MainForm.CloseFromOutside(); });
    // In command-line mode a failed save leaves the window open; off screen nobody could
    // close it, so the failure ends the program. A stored setting that could not be read
    // is reported but fails nothing: the picture is saved all the same.
    if (Headless && !MainForm.EndRequested()) {
        return 1;
    }

    // Off screen there is nothing to show; the loop only takes the end request.
    if (!Headless) {
        MainForm.show();
    }
    QApplication::exec();
    // A script must know whether its picture was written, however the window was closed.
    return Arguments.isEmpty() || MainForm.EndRequested() ? 0 : 1;
}

// The windows are gone and every file and setting is written. Qt's Wayland connection, torn
// down, may wait for good on its event thread, which sleeps in poll() with nothing left to wake
// it; a script would hang with its picture saved. Off screen nobody sees Qt taken apart, which
// would cost a script's run a millisecond. So on Wayland and off screen the process ends here,
// with Status; elsewhere Qt is taken apart as usual.
void EndProcess(int Status, bool Headless) {
    if (QGuiApplication::platformName() == u"wayland" || Headless) {
        std::fflush(nullptr);
#if defined(__SANITIZE_ADDRESS__)
        // The leak checker runs at a normal exit only.
        __lsan_do_leak_check();
#endif
        std::_Exit(Status);
    }
}

// The program's start, its window or its picture, and its end; main() only catches what the
// start itself could not get.
int Start(int Count, char** Values) {
    const TRequest request = Request(Count, Values);
    const QStringList arguments = TextArguments(Count, Values);
    const std::string programPath = Count > 0 ? Values[0] : "scrivolux";

    // Loaded before the application object, so that a start which makes none speaks the
    // user's language as well.
    platform::TTranslations translations;
    if (request != TRequest::Render) {
        return Answer(request, translations);
    }

    // Without a display the window is drawn off screen, so a script can render from a
    // console or a service; a display that does not answer (a stale DISPLAY in a cron job)
    // counts as none.
    platform::TDisplayProbe display;
    WithoutGtkThemeOffScreen(display);
    if (RefuseWithoutDisplay(display, arguments, translations) ||
        RefuseWithoutDescriptors(display.Platform(), translations)) {
        return NothingDrawn;
    }
    platform::KeepPictureMemory();

    TQtArgv qtArgv(Values[0], display.Platform());
    RouteQtMessages();
    std::optional<WithoutGtkAccessibilityBridge> withoutGtkBridge(std::in_place);
    QApplication app(qtArgv.Count(), qtArgv.Values());
    withoutGtkBridge.reset();
    const platform::TBusyCursor busyCursor;
    translations.Install();
    // Qt holds a connection of its own now, so the server keeps a client throughout.
    display.ReleaseX();
    NameTheApplication(programPath);

    const bool headless = Headless();
    if (RefuseWithoutFonts(translations) ||
        RefuseWindowOffScreen(headless, arguments, translations)) {
        return NothingDrawn;
    }
    if (headless) {
        PrepareHeadless();
    }
    const int status = RunMainForm(arguments, headless);
    EndProcess(status, headless);
    return status;
}

} // namespace

int main(int argc, char** argv) {
    platform::UseUtf8Characters();
    // A file-size limit (ulimit -f, or a quota set that way) makes a write fail with EFBIG like
    // a full disk, reported and the old file kept, rather than killing the program and what the
    // user typed.
    std::signal(SIGXFSZ, SIG_IGN);
    // What the start could not get (a thread, memory) ends it with the reason, never an abort.
    try {
        return Start(argc, argv);
    } catch (const std::exception& e) {
        Say(platform::EscapeControls(platform::ErrorText(e)));
        return NothingDrawn;
    }
}
