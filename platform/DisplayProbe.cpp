#include "DisplayProbe.h"

#include "UniqueFd.h"

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <poll.h>
#include <string_view>
#include <sys/socket.h>
#include <sys/un.h>
#include <thread>
#include <unistd.h>
#include <xcb/xcb.h>

namespace platform {

namespace {

const char* Env(const char* Name) {
    const char* value = std::getenv(Name);
    return value != nullptr && *value != '\0' ? value : nullptr;
}

// How long a display may take to answer before it counts as not answering: a stopped server
// or a frozen session accepts the connection and then never says a word. SCRIVOLUX_DISPLAY_WAIT
// sets it in milliseconds, for a display far away, or for tests that meet silent displays.
std::chrono::milliseconds AnswerWait() {
    static const std::chrono::milliseconds wait = [] {
        constexpr std::chrono::milliseconds Default{2000};
        const char* value = Env("SCRIVOLUX_DISPLAY_WAIT");
        if (!value) {
            return Default;
        }
        const std::string_view text(value);
        unsigned milliseconds = 0;
        const auto [end, error] =
            std::from_chars(text.data(), text.data() + text.size(), milliseconds);
        if (error != std::errc() || end != text.data() + text.size() || milliseconds == 0 ||
            milliseconds > 600000) {
            return Default;
        }
        return std::chrono::milliseconds(milliseconds);
    }();
    return wait;
}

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
    if (!attempt->Done.wait_for(lock, AnswerWait(), [&] { return attempt->Finished; })) {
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
    const files::UniqueFd probe(socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0));
    const int fd = probe.Get();
    if (fd < 0) {
        return false;
    }
    const auto deadline = std::chrono::steady_clock::now() + AnswerWait();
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

} // namespace

struct TDisplayProbe::XLink {
    XConnection Connection;
};

TDisplayProbe::TDisplayProbe() : X_(std::make_unique<XLink>(XLink{ConnectToX()})) {
    const bool wayland = WaylandAnswers();
    Platform_ = ChoosePlatform(X_->Connection != nullptr, wayland, Unreachable_);
    Answered_ = X_->Connection != nullptr || wayland;
}

TDisplayProbe::~TDisplayProbe() = default;

void TDisplayProbe::ReleaseX() {
    X_->Connection.reset();
}

} // namespace platform
