#include "CloseOnSignals.h"

#include <QSocketNotifier>
#include <array>
#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <unistd.h>

namespace {

constexpr std::array<int, 3> Signals = {SIGTERM, SIGHUP, SIGINT};

// The write end of the live object's pipe, for the handler.
volatile std::sig_atomic_t WriteEnd = -1;

extern "C" void OnSignal(int Number) {
    const int saved = errno;
    const auto byte = static_cast<unsigned char>(Number);
    if (::write(WriteEnd, &byte, 1) < 0) {
        // A full pipe already holds a close to come.
    }
    errno = saved;
}

} // namespace

TCloseOnSignals::TCloseOnSignals(std::function<void()> Close) : Close_(std::move(Close)) {
    int ends[2];
    // Without a pipe (no file descriptor left) the signals keep their default: they end the
    // program at once, as they end any other, and nothing else of the program is lost.
    if (::pipe2(ends, O_CLOEXEC | O_NONBLOCK) != 0) {
        return;
    }
    ReadEnd_ = files::UniqueFd(ends[0]);
    WriteEnd_ = files::UniqueFd(ends[1]);
    WriteEnd = WriteEnd_.Get();
    Notifier_ = std::make_unique<QSocketNotifier>(ReadEnd_.Get(), QSocketNotifier::Read);
    connect(Notifier_.get(), &QSocketNotifier::activated, this, &TCloseOnSignals::Take);
    struct sigaction action = {};
    action.sa_handler = OnSignal;
    sigemptyset(&action.sa_mask);
    // A read or a wait the signal breaks goes on; the close comes through the event loop.
    action.sa_flags = SA_RESTART;
    for (const int number : Signals) {
        ::sigaction(number, &action, nullptr);
    }
}

TCloseOnSignals::~TCloseOnSignals() {
    if (!Notifier_) {
        return;
    }
    struct sigaction action = {};
    action.sa_handler = SIG_DFL;
    sigemptyset(&action.sa_mask);
    for (const int number : Signals) {
        ::sigaction(number, &action, nullptr);
    }
    WriteEnd = -1;
    Notifier_.reset(); // before the pipe it watches closes
}

void TCloseOnSignals::Take() {
    // However many signals came, one close answers them.
    std::array<unsigned char, 64> bytes{};
    while (::read(ReadEnd_.Get(), bytes.data(), bytes.size()) > 0) {
    }
    if (Close_) {
        Close_();
    }
}
