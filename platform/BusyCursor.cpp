#include "BusyCursor.h"

#include <QCursor>
#include <QGuiApplication>
#include <QThread>

namespace platform {

namespace {

bool ShowBusyCursor() {
    if (!qobject_cast<QGuiApplication*>(qApp) || QThread::currentThread() != qApp->thread()) {
        return false;
    }
    QGuiApplication::setOverrideCursor(QCursor(Qt::BusyCursor));
    // No event is handled until the wait is over; the window system gets the cursor now.
    QGuiApplication::sync();
    return true;
}

void HideBusyCursor() {
    QGuiApplication::restoreOverrideCursor();
}

} // namespace

TBusyCursor::TBusyCursor() : Feedback_(TBusySignal{ShowBusyCursor, HideBusyCursor}) {}

} // namespace platform
