#pragma once
// A wait for another running copy to let go of a settings file, bounded by a timeout.

#include <chrono>
#include <functional>

namespace platform {

// What a long wait shows, so that a start or a close that waits does not look hung (the
// program's busy cursor): Show is called on the waiting thread and says whether it showed
// anything; Hide takes that away once the wait is gone.
struct TBusySignal {
    std::function<bool()> Show;
    std::function<void()> Hide;
};

// From half a second of waiting on, the busy signal of the TBusyFeedback that lives shows,
// until this object is gone.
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
    // the timeout or reached the deadline of a TWaitBudget.
    [[nodiscard]] bool Pause();

private:
    std::chrono::milliseconds Timeout_;
    std::chrono::steady_clock::time_point Start_;
    std::chrono::milliseconds Step_{1};
    // What takes the shown signal away; empty while nothing is shown.
    std::function<void()> Hide_;
};

// Bounds every wait that runs on this thread while it lives to end by one deadline, so that a
// start or a close that meets a locked store waits once in all, not once per component.
class TWaitBudget {
public:
    explicit TWaitBudget(std::chrono::milliseconds Total);
    ~TWaitBudget();
    TWaitBudget(const TWaitBudget&) = delete;
    TWaitBudget& operator=(const TWaitBudget&) = delete;

    // The deadline of the innermost budget, or the latest time point without one.
    [[nodiscard]] static std::chrono::steady_clock::time_point Deadline();

private:
    std::chrono::steady_clock::time_point Deadline_;
    TWaitBudget* Outer_;
};

// While it lives, every wait of the process shows Signal: the store itself has nothing to show.
class TBusyFeedback {
public:
    explicit TBusyFeedback(TBusySignal Signal);
    ~TBusyFeedback();
    TBusyFeedback(const TBusyFeedback&) = delete;
    TBusyFeedback& operator=(const TBusyFeedback&) = delete;

private:
    friend class TBusyWait;

    TBusySignal Signal_;
    TBusyFeedback* Outer_;
};

// While it lives, every wait on this thread calls Watch before each pause, with how long it has
// waited, once any busy cursor is shown: the waiting thread itself can watch the wait (and its
// cursor, which no other thread may look at), as the tests do.
class TWaitObserver {
public:
    using TWatch = std::function<void(std::chrono::steady_clock::duration Waited)>;

    explicit TWaitObserver(TWatch Watch);
    ~TWaitObserver();
    TWaitObserver(const TWaitObserver&) = delete;
    TWaitObserver& operator=(const TWaitObserver&) = delete;

private:
    friend class TBusyWait;

    TWatch Watch_;
    TWaitObserver* Outer_;
};

} // namespace platform
