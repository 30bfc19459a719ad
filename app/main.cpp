// The program body: the application object, the main window (whose creation runs
// command-line mode), the About dialog, the message loop.

#include "About.h"
#include "ErrorHandler.h"
#include "MainForm.h"
#include "PictureMemory.h"

#include <QApplication>
#include <QFontDatabase>
#include <QStringDecoder>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>
#include <vector>
#include <xcb/xcb.h>

namespace {

constexpr const char* NeedsDisplay =
    "scrivolux: the window needs a display (DISPLAY or WAYLAND_DISPLAY); give text as "
    "arguments to render it without one (command-line mode)\n";

const char* Env(const char* Name) {
    const char* value = std::getenv(Name);
    return value != nullptr && *value != '\0' ? value : nullptr;
}

// Whether an X server answers at DISPLAY. Qt gives up on one that does not by aborting the
// program, so the answer has to be known before the application object is made.
bool XServerAnswers() {
    if (!Env("DISPLAY")) {
        return false;
    }
    const std::unique_ptr<xcb_connection_t, decltype(&xcb_disconnect)> connection(
        xcb_connect(nullptr, nullptr), &xcb_disconnect);
    return xcb_connection_has_error(connection.get()) == 0;
}

// Whether a Wayland compositor listens at WAYLAND_DISPLAY (a socket name in XDG_RUNTIME_DIR,
// or an absolute path).
bool WaylandAnswers() {
    const char* name = Env("WAYLAND_DISPLAY");
    if (!name) {
        return false;
    }
    std::string path = name;
    if (path.front() != '/') {
        const char* runtime = Env("XDG_RUNTIME_DIR");
        if (!runtime) {
            return false;
        }
        path = std::string(runtime) + "/" + path;
    }
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    if (path.size() >= sizeof address.sun_path) {
        return false;
    }
    std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
    const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) {
        return false;
    }
    const bool ok = connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0;
    close(fd);
    return ok;
}

// The platform that Qt is to use, or "" to leave the choice to Qt (and to a QT_QPA_PLATFORM
// the user set); Unreachable is set when a display was asked for and none can be reached.
std::string ChoosePlatform(bool& Unreachable) {
    Unreachable = false;
    const bool x = XServerAnswers();
    const bool wayland = WaylandAnswers();
    if (const char* chosen = Env("QT_QPA_PLATFORM")) {
        // The user's choice stands, unless it names only window systems that do not answer.
        std::string_view rest = chosen;
        while (!rest.empty()) {
            const std::size_t end = rest.find(';');
            const std::string_view entry = rest.substr(0, end);
            const std::string_view name = entry.substr(0, entry.find(':'));
            if (name == "xcb" ? x : name.starts_with("wayland") ? wayland : !name.empty()) {
                return {};
            }
            rest = end == std::string_view::npos ? std::string_view() : rest.substr(end + 1);
        }
        Unreachable = true;
        return "offscreen";
    }
    if (x) {
        return {};
    }
    if (wayland) {
        return "wayland"; // Qt would try X first, and abort where it does not answer
    }
    Unreachable = Env("DISPLAY") || Env("WAYLAND_DISPLAY");
    return "offscreen";
}

} // namespace

int main(int argc, char** argv) {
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

    // Without a display the window is drawn off screen, so a script can render from a
    // console or a service; a display that does not answer (a stale DISPLAY in a cron job)
    // counts as none.
    bool unreachable = false;
    std::string platformName = ChoosePlatform(unreachable);
    if (platformName == "offscreen" && arguments.isEmpty()) {
        if (!unreachable) {
            std::fputs(NeedsDisplay, stderr);
            return 2;
        }
        std::string named;
        for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY"}) {
            if (const char* value = Env(name)) {
                named += (named.empty() ? "" : ", ") + std::string(name) + "=" + value;
            }
        }
        // Escaped like every message on standard error: a variable can hold anything.
        const QByteArray shown =
            platform::EscapeControls(QString::fromLocal8Bit(named.c_str())).toLocal8Bit();
        std::fprintf(stderr,
                     "scrivolux: the display does not answer (%s); give text as arguments to "
                     "render it without one (command-line mode)\n",
                     named.empty() ? "DISPLAY unset" : shown.constData());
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
    QApplication app(qtArgc, qtArgv.data());
    QApplication::setApplicationName(platform::ApplicationTitle(programPath));
    // Wayland compositors find the window's icon and name through its desktop entry.
    QGuiApplication::setDesktopFileName(QStringLiteral(SCX_APP_ID));

    // A platform without fonts (QT_QPA_PLATFORM=minimal) draws every character as an empty box;
    // such a picture is not the text, so it is never written.
    if (QFontDatabase::families().isEmpty()) {
        std::fprintf(stderr,
                     "scrivolux: the platform \"%s\" has no fonts and cannot draw text; unset "
                     "QT_QPA_PLATFORM or choose another platform\n",
                     qPrintable(QGuiApplication::platformName()));
        return 2;
    }

    const QString qtPlatform = QGuiApplication::platformName();
    const bool headless = qtPlatform == u"offscreen" || qtPlatform == u"minimal";
    if (headless && arguments.isEmpty()) {
        std::fputs(NeedsDisplay, stderr);
        return 2;
    }
    // Nobody could answer a message box on an invisible screen.
    if (headless) {
        platform::SetErrorOutput(platform::TErrorOutput::StandardError);
    }

    const int status = [&] {
        TMainForm MainForm(arguments);
        // Off screen nothing can show the About dialog, and making it costs a fifth of a
        // command-line run.
        std::optional<TAboutBox> AboutBox;
        if (!headless) {
            AboutBox.emplace();
            MainForm.SetAboutBox(&*AboutBox);
        }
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
        return 0;
    }();
    // The windows are gone and every file and setting is written. Qt's Wayland connection,
    // torn down, may wait for good on its event thread, which sleeps in poll() with nothing
    // left to wake it; a script would hang with its picture saved. So the process ends here.
    if (qtPlatform == u"wayland") {
        std::fflush(nullptr);
        std::_Exit(status);
    }
    return status;
}
