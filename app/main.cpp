// The program body: the application object, the main window (whose creation runs
// command-line mode), the About dialog, the message loop.

#include "About.h"
#include "CloseOnSignals.h"
#include "ErrorHandler.h"
#include "MainForm.h"
#include "PictureMemory.h"
#include "Translations.h"

#include <QApplication>
#include <QFontDatabase>
#include <QStringDecoder>
#include <algorithm>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <mutex>
#include <optional>
#include <poll.h>
#include <string>
#include <string_view>
#include <sys/socket.h>
#include <sys/un.h>
#include <thread>
#include <unistd.h>
#include <vector>
#include <xcb/xcb.h>

namespace {

constexpr const char* NeedsDisplay =
    QT_TRANSLATE_NOOP("main", "the window needs a display (DISPLAY or WAYLAND_DISPLAY); give "
                              "text as arguments to render it without one (command-line mode)");

const char* Env(const char* Name) {
    const char* value = std::getenv(Name);
    return value != nullptr && *value != '\0' ? value : nullptr;
}

// How long a display may take to answer before it counts as not answering: a stopped server
// or a frozen session accepts the connection and then never says a word.
constexpr auto AnswerWait = std::chrono::seconds(2);

using XConnection = std::unique_ptr<xcb_connection_t, decltype(&xcb_disconnect)>;

// A connection to the X server at DISPLAY, or none where no server answers in time. Qt gives up
// on a server that does not answer by aborting the program, so the answer has to be known before
// the application object is made. The caller keeps the connection until Qt holds its own: a bare
// server resets when its last client leaves, and Qt's connection could meet the reset.
XConnection ConnectToX() {
    if (!Env("DISPLAY")) {
        return {nullptr, &xcb_disconnect};
    }
    // xcb waits for the server's greeting without a time limit, so the wait is on a thread of
    // its own, left behind when the server stays silent.
    struct Attempt {
        std::mutex Lock;
        std::condition_variable Done;
        xcb_connection_t* Connection = nullptr;
        bool Finished = false;
        bool Abandoned = false;
    };
    const auto attempt = std::make_shared<Attempt>();
    std::thread([attempt] {
        xcb_connection_t* connection = xcb_connect(nullptr, nullptr);
        const std::lock_guard lock(attempt->Lock);
        if (attempt->Abandoned) {
            xcb_disconnect(connection);
            return;
        }
        attempt->Connection = connection;
        attempt->Finished = true;
        attempt->Done.notify_one();
    }).detach();
    std::unique_lock lock(attempt->Lock);
    if (!attempt->Done.wait_for(lock, AnswerWait, [&] { return attempt->Finished; })) {
        attempt->Abandoned = true;
        return {nullptr, &xcb_disconnect};
    }
    XConnection connection(attempt->Connection, &xcb_disconnect);
    if (xcb_connection_has_error(connection.get()) != 0) {
        connection.reset();
    }
    return connection;
}

// Whether a Wayland compositor answers at WAYLAND_DISPLAY (a socket name in XDG_RUNTIME_DIR,
// or an absolute path): a socket that takes the connection may still belong to a compositor
// that never replies, so it is asked for one round trip.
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
    struct Socket {
        const int Fd;
        ~Socket() {
            if (Fd >= 0) {
                close(Fd);
            }
        }
    } const probe{socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0)};
    const int fd = probe.Fd;
    if (fd < 0) {
        return false;
    }
    const auto deadline = std::chrono::steady_clock::now() + AnswerWait;
    const auto remaining = [&] {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        return static_cast<int>(std::max<std::int64_t>(0, left.count()));
    };
    // A full backlog (a compositor that stopped taking clients) refuses at once; it may drain.
    while (connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
        if (errno != EAGAIN || remaining() == 0) {
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    // wl_display (object 1) request sync (opcode 0, 12 bytes) with the new callback id 2; any
    // event back is an answer.
    const std::uint32_t sync[] = {1, (12u << 16) | 0u, 2};
    if (send(fd, sync, sizeof sync, MSG_NOSIGNAL) != static_cast<ssize_t>(sizeof sync)) {
        return false;
    }
    pollfd wait{fd, POLLIN, 0};
    char reply[8];
    for (;;) {
        const int ready = poll(&wait, 1, remaining());
        if (ready < 0 && errno == EINTR) {
            continue;
        }
        return ready > 0 && recv(fd, reply, sizeof reply, 0) > 0;
    }
}

// The platform that Qt is to use, or "" to leave the choice to Qt (and to a QT_QPA_PLATFORM
// the user set), given which window systems answer; Unreachable is set when a display was asked
// for and none can be reached.
std::string ChoosePlatform(bool X, bool Wayland, bool& Unreachable) {
    Unreachable = false;
    if (const char* chosen = Env("QT_QPA_PLATFORM")) {
        // The user's choice stands, unless it names only window systems that do not answer.
        std::string_view rest = chosen;
        while (!rest.empty()) {
            const std::size_t end = rest.find(';');
            const std::string_view entry = rest.substr(0, end);
            const std::string_view name = entry.substr(0, entry.find(':'));
            if (name == "xcb" ? X : name.starts_with("wayland") ? Wayland : !name.empty()) {
                return {};
            }
            rest = end == std::string_view::npos ? std::string_view() : rest.substr(end + 1);
        }
        Unreachable = true;
        return "offscreen";
    }
    if (X) {
        return {};
    }
    if (Wayland) {
        return "wayland"; // Qt would try X first, and abort where it does not answer
    }
    Unreachable = Env("DISPLAY") || Env("WAYLAND_DISPLAY");
    return "offscreen";
}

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
    bool unreachable = false;
    XConnection xProbe = ConnectToX();
    const bool wayland = WaylandAnswers();
    std::string platformName = ChoosePlatform(xProbe != nullptr, wayland, unreachable);
    // Qt's GTK theme (QT_QPA_PLATFORMTHEME=gtk3, often set for a whole session) opens a display
    // of its own and ends the process where there is none; off screen it has nothing to theme.
    if (!xProbe && !wayland) {
        unsetenv("QT_QPA_PLATFORMTHEME");
    }
    if (platformName == "offscreen" && arguments.isEmpty()) {
        if (!unreachable) {
            say(text(NeedsDisplay));
            return 2;
        }
        std::string named;
        for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY"}) {
            if (const char* value = Env(name)) {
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
    xProbe.reset();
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
    // left to wake it; a script would hang with its picture saved. So the process ends here.
    if (qtPlatform == u"wayland") {
        std::fflush(nullptr);
        std::_Exit(status);
    }
    return status;
}
