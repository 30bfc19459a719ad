#pragma once
// A wait for another running copy to let go of a settings file, bounded by a timeout.

#include <chrono>

namespace platform {

// From half a second of waiting on, the application shows a busy cursor, until this object is
// gone, so that a start or a close that waits does not look hung.
class TBusyWait {
public:
    // How long a wait goes without feedback.
    static constexpr std::chrono::milliseconds QuietTime{500};

    explicit TBusyWait(std::chrono::milliseconds Timeout);
    ~TBusyWait();
    TBusyWait(const TBusyWait&) = delete;
    TBusyWait& operator=(const TBusyWait&) = delete;

    // Starts a wait; each wait has the whole timeout.
    void Begin();
    // Sleeps a little before the next try; false, without sleeping, once the wait has lasted
    // the timeout.
    [[nodiscard]] bool Pause();

private:
    std::chrono::milliseconds Timeout_;
    std::chrono::steady_clock::time_point Start_;
    std::chrono::milliseconds Step_{1};
    bool CursorShown_ = false;
};

} // namespace platform
