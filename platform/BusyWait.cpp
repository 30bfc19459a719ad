#include "BusyWait.h"

#include <QCursor>
#include <QGuiApplication>
#include <QThread>
#include <algorithm>
#include <thread>

namespace platform {

TBusyWait::TBusyWait(std::chrono::milliseconds Timeout) : Timeout_(Timeout) {}

TBusyWait::~TBusyWait() {
    if (CursorShown_) {
        QGuiApplication::restoreOverrideCursor();
    }
}

void TBusyWait::Begin() {
    Start_ = std::chrono::steady_clock::now();
    Step_ = std::chrono::milliseconds{1};
}

bool TBusyWait::Pause() {
    const auto waited = std::chrono::steady_clock::now() - Start_;
    if (waited >= Timeout_) {
        return false;
    }
    // Only the GUI thread of a program with windows has a cursor to show.
    if (waited >= QuietTime && !CursorShown_ && qobject_cast<QGuiApplication*>(qApp) &&
        QThread::currentThread() == qApp->thread()) {
        QGuiApplication::setOverrideCursor(QCursor(Qt::BusyCursor));
        // No event is handled until the wait is over; the window system gets the cursor now.
        QGuiApplication::sync();
        CursorShown_ = true;
    }
    std::this_thread::sleep_for(
        std::min<std::chrono::steady_clock::duration>(Step_, Timeout_ - waited));
    Step_ = std::min(Step_ * 2, std::chrono::milliseconds{25});
    return true;
}

} // namespace platform
