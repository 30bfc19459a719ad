#include "BusyWait.h"

#include <QCursor>
#include <QGuiApplication>
#include <QThread>
#include <algorithm>
#include <thread>

namespace platform {

TBusyWait::TBusyWait(std::chrono::milliseconds Timeout) : FTimeout(Timeout) {}

TBusyWait::~TBusyWait() {
    if (FCursorShown)
        QGuiApplication::restoreOverrideCursor();
}

void TBusyWait::Begin() {
    FStart = std::chrono::steady_clock::now();
    FStep = std::chrono::milliseconds{1};
}

bool TBusyWait::Pause() {
    const auto waited = std::chrono::steady_clock::now() - FStart;
    if (waited >= FTimeout)
        return false;
    // Only the GUI thread of a program with windows has a cursor to show.
    if (waited >= QuietTime && !FCursorShown && qobject_cast<QGuiApplication*>(qApp) &&
        QThread::currentThread() == qApp->thread()) {
        QGuiApplication::setOverrideCursor(QCursor(Qt::BusyCursor));
        // No event is handled until the wait is over; the window system gets the cursor now.
        QGuiApplication::sync();
        FCursorShown = true;
    }
    std::this_thread::sleep_for(
        std::min<std::chrono::steady_clock::duration>(FStep, FTimeout - waited));
    FStep = std::min(FStep * 2, std::chrono::milliseconds{25});
    return true;
}

} // namespace platform
