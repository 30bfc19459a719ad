#include "BusyWait.h"

#include <algorithm>
#include <atomic>
#include <thread>
#include <utility>

namespace platform {

namespace {
thread_local TWaitBudget* CurrentBudget = nullptr;
thread_local TWaitObserver* CurrentObserver = nullptr;
// Set on the program's main thread, looked at by waits on any.
std::atomic<TBusyFeedback*> CurrentFeedback = nullptr;
} // namespace

TBusyWait::TBusyWait(std::chrono::milliseconds Timeout) : Timeout_(Timeout) {}

TBusyWait::~TBusyWait() {
    if (Hide_) {
        Hide_();
    }
}

void TBusyWait::Begin() {
    Start_ = std::chrono::steady_clock::now();
    Step_ = std::chrono::milliseconds{1};
}

bool TBusyWait::Pause() {
    const auto now = std::chrono::steady_clock::now();
    const auto waited = now - Start_;
    const auto left = std::min<std::chrono::steady_clock::duration>(Timeout_ - waited,
                                                                    TWaitBudget::Deadline() - now);
    if (left <= std::chrono::steady_clock::duration::zero()) {
        return false;
    }
    if (waited >= QuietTime && !Hide_) {
        const TBusyFeedback* feedback = CurrentFeedback.load();
        if (feedback && feedback->Signal_.Show()) {
            Hide_ = feedback->Signal_.Hide;
        }
    }
    if (CurrentObserver) {
        CurrentObserver->Watch_(waited);
    }
    std::this_thread::sleep_for(std::min<std::chrono::steady_clock::duration>(Step_, left));
    Step_ = std::min(Step_ * 2, std::chrono::milliseconds{25});
    return true;
}

TWaitBudget::TWaitBudget(std::chrono::milliseconds Total)
    : Deadline_(std::min(std::chrono::steady_clock::now() + Total, Deadline())),
      Outer_(CurrentBudget) {
    CurrentBudget = this;
}

TWaitBudget::~TWaitBudget() {
    CurrentBudget = Outer_;
}

std::chrono::steady_clock::time_point TWaitBudget::Deadline() {
    return CurrentBudget ? CurrentBudget->Deadline_ : std::chrono::steady_clock::time_point::max();
}

TBusyFeedback::TBusyFeedback(TBusySignal Signal)
    : Signal_(std::move(Signal)), Outer_(CurrentFeedback.exchange(this)) {}

TBusyFeedback::~TBusyFeedback() {
    CurrentFeedback = Outer_;
}

TWaitObserver::TWaitObserver(TWatch Watch) : Watch_(std::move(Watch)), Outer_(CurrentObserver) {
    CurrentObserver = this;
}

TWaitObserver::~TWaitObserver() {
    CurrentObserver = Outer_;
}

} // namespace platform
