#include "Form.h"

#include <QEvent>
#include <QKeyEvent>
#include <QWindow>

TForm::TForm(QWidget* parent) : QWidget(parent, Qt::Window) {}

TWindowState TForm::WindowState() const {
    const Qt::WindowStates s = windowState();
    if (s & Qt::WindowMinimized)
        return TWindowState::wsMinimized;
    if (s & (Qt::WindowMaximized | Qt::WindowFullScreen))
        return TWindowState::wsMaximized;
    return TWindowState::wsNormal;
}

void TForm::SetWindowState(TWindowState State) {
    Qt::WindowStates s =
        windowState() & ~(Qt::WindowMinimized | Qt::WindowMaximized | Qt::WindowFullScreen);
    if (State == TWindowState::wsMinimized)
        s |= Qt::WindowMinimized;
    else if (State == TWindowState::wsMaximized)
        s |= Qt::WindowMaximized;
    // On a hidden window Qt only records the state; the first show() applies it.
    setWindowState(s);
}

QSize TForm::FrameExtra() const {
    const QRect outer = frameGeometry();
    return {outer.width() - width(), outer.height() - height()};
}

bool TForm::OnScreen() const {
    const QWindow* window = windowHandle();
    return window && window->isExposed();
}

// Until the window is on screen, bounds still waiting for a frame read as they were asked for.
// On screen, the window's own frame position is current at once; the widget's follows when the
// window system reports the move.
int TForm::Left() const {
    if (OnScreen())
        return FPlacedPosition.value_or(windowHandle()->framePosition()).x();
    return FPendingLeft.value_or(frameGeometry().left());
}
int TForm::Top() const {
    if (OnScreen())
        return FPlacedPosition.value_or(windowHandle()->framePosition()).y();
    return FPendingTop.value_or(frameGeometry().top());
}
int TForm::Width() const {
    return FPendingWidth && !OnScreen() ? *FPendingWidth : frameGeometry().width();
}
int TForm::Height() const {
    return FPendingHeight && !OnScreen() ? *FPendingHeight : frameGeometry().height();
}

void TForm::PlaceFrame(QPoint Position) {
    // Placed by the frame itself: some platforms push a client area that reaches past the
    // screen's left or top edge back onto the screen, but take a frame position as it is.
    if (OnScreen()) {
        windowHandle()->setFramePosition(Position);
        FPlacedPosition = Position;
    } else
        move(Position); // a hidden window's move() places the frame too
}

void TForm::SetLeft(int Value) {
    FPendingLeft.reset();
    if (FrameExtra().isNull())
        FPendingLeft = Value;
    PlaceFrame({Value, Top()});
}

void TForm::SetTop(int Value) {
    FPendingTop.reset();
    if (FrameExtra().isNull())
        FPendingTop = Value;
    PlaceFrame({Left(), Value});
}

void TForm::SetWidth(int Value) {
    const QSize extra = FrameExtra();
    FPendingWidth.reset();
    if (extra.isNull())
        FPendingWidth = Value;
    const QPoint position(Left(), Top());
    resize(Value - extra.width(), height());
    // A resize must not move the frame, which it does where the platform pushes the window
    // back onto the screen, or where it resizes from a position it has not yet confirmed.
    if (OnScreen() && windowHandle()->framePosition() != position)
        PlaceFrame(position);
}

void TForm::SetHeight(int Value) {
    const QSize extra = FrameExtra();
    FPendingHeight.reset();
    if (extra.isNull())
        FPendingHeight = Value;
    const QPoint position(Left(), Top());
    resize(width(), Value - extra.height());
    if (OnScreen() && windowHandle()->framePosition() != position)
        PlaceFrame(position);
}

void TForm::ApplyPendingBounds() {
    if (!FPendingLeft && !FPendingTop && !FPendingWidth && !FPendingHeight)
        return;
    // Only once the window is on screen: the platform has placed it by then. A maximized or
    // minimized window keeps them for its return to the normal state.
    if (!OnScreen() || WindowState() != TWindowState::wsNormal)
        return;
    const QSize extra = FrameExtra();
    if (extra.isNull())
        return;
    const QPoint position(FPendingLeft.value_or(Left()), FPendingTop.value_or(Top()));
    const QSize size(FPendingWidth ? *FPendingWidth - extra.width() : width(),
                     FPendingHeight ? *FPendingHeight - extra.height() : height());
    FPendingLeft.reset();
    FPendingTop.reset();
    FPendingWidth.reset();
    FPendingHeight.reset();
    if (size != this->size())
        resize(size);
    if (position != windowHandle()->framePosition())
        PlaceFrame(position);
}

bool TForm::event(QEvent* Event) {
    const bool handled = QWidget::event(Event);
    switch (Event->type()) {
    case QEvent::WinIdChange:
        // The window's exposure is seen on the window only.
        if (QWindow* window = windowHandle())
            window->installEventFilter(this);
        break;
    case QEvent::Move:
        FPlacedPosition.reset();
        [[fallthrough]];
    case QEvent::Resize:
        // A window manager frames the window some time after it is shown, and moves the client
        // area into the frame; a window returning from maximized gets its normal frame back.
        ApplyPendingBounds();
        break;
    default:
        break;
    }
    return handled;
}

bool TForm::eventFilter(QObject* Watched, QEvent* Event) {
    if (Watched == windowHandle() && Event->type() == QEvent::Expose)
        ApplyPendingBounds();
    return QWidget::eventFilter(Watched, Event);
}

void TForm::keyPressEvent(QKeyEvent* Event) {
    const bool tab = Event->key() == Qt::Key_Tab || Event->key() == Qt::Key_Backtab;
    if (!tab || !(Event->modifiers() & Qt::ControlModifier)) {
        QWidget::keyPressEvent(Event);
        return;
    }
    const bool back = Event->key() == Qt::Key_Backtab || Event->modifiers() & Qt::ShiftModifier;
    focusNextPrevChild(!back);
}
