#include "Form.h"

#include <QEvent>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QScreen>
#include <QWindow>
#include <algorithm>
#include <cstdint>
#include <utility>
#include <vector>

namespace platform {

namespace {

// Bounds in 64 bits, so that no sum of stored values can overflow.
struct Span {
    std::int64_t Left, Top, Width, Height;

    [[nodiscard]] std::int64_t Right() const { return Left + Width; }
    [[nodiscard]] std::int64_t Bottom() const { return Top + Height; }
};

[[nodiscard]] Span SpanOf(const QRect& R) {
    return {R.left(), R.top(), R.width(), R.height()};
}

[[nodiscard]] std::int64_t OverlapArea(const Span& A, const Span& B) {
    const std::int64_t w = std::min(A.Right(), B.Right()) - std::max(A.Left, B.Left);
    const std::int64_t h = std::min(A.Bottom(), B.Bottom()) - std::max(A.Top, B.Top);
    return w > 0 && h > 0 ? w * h : 0;
}

// The larger of the horizontal and vertical gaps between two rectangles; 0 when they touch.
[[nodiscard]] std::int64_t Gap(const Span& A, const Span& B) {
    const std::int64_t dx = std::max({B.Left - A.Right(), A.Left - B.Right(), std::int64_t{0}});
    const std::int64_t dy = std::max({B.Top - A.Bottom(), A.Top - B.Bottom(), std::int64_t{0}});
    return std::max(dx, dy);
}

// Screens' available areas, the primary screen first so that it wins every tie.
[[nodiscard]] std::vector<Span> AvailableAreas() {
    std::vector<Span> areas;
    const QScreen* primary = QGuiApplication::primaryScreen();
    if (primary) {
        areas.push_back(SpanOf(primary->availableGeometry()));
    }
    for (const QScreen* screen : QGuiApplication::screens()) {
        if (screen != primary) {
            areas.push_back(SpanOf(screen->availableGeometry()));
        }
    }
    return areas;
}

// Where a position may lie without the window system's arithmetic on it overflowing.
constexpr int MaxCoordinate = QWIDGETSIZE_MAX;

[[nodiscard]] int LimitedPosition(int Value) {
    return std::clamp(Value, -MaxCoordinate, MaxCoordinate);
}

// The client extent for an outer one of Value: at most the largest extent any screen offers,
// less the frame's Extra.
[[nodiscard]] int LimitedSize(int Value, int Extra, bool Horizontal) {
    std::int64_t most = 0;
    for (const Span& area : AvailableAreas()) {
        most = std::max(most, Horizontal ? area.Width : area.Height);
    }
    if (most == 0) {
        most = QWIDGETSIZE_MAX;
    }
    const std::int64_t outer = std::clamp(std::int64_t{Value}, std::int64_t{0}, most);
    return static_cast<int>(std::max(outer - Extra, std::int64_t{0}));
}

} // namespace

TForm::TForm(QWidget* parent) : QWidget(parent, Qt::Window) {}

TWindowState TForm::WindowState() const {
    const Qt::WindowStates s = windowState();
    if (s & Qt::WindowMinimized) {
        return TWindowState::wsMinimized;
    }
    if (s & (Qt::WindowMaximized | Qt::WindowFullScreen)) {
        return TWindowState::wsMaximized;
    }
    return TWindowState::wsNormal;
}

void TForm::SetWindowState(TWindowState State) {
    Qt::WindowStates s = windowState() & ~Qt::WindowMinimized;
    if (State == TWindowState::wsMinimized) {
        s |= Qt::WindowMinimized;
    } else {
        s &= ~(Qt::WindowMaximized | Qt::WindowFullScreen);
        if (State == TWindowState::wsMaximized) {
            s |= Qt::WindowMaximized;
        }
    }
    // On a hidden window Qt only records the state; the first show() applies it.
    setWindowState(s);
}

bool TForm::ReturnsMaximized() const {
    const Qt::WindowStates s = windowState();
    return (s & Qt::WindowMinimized) && (s & (Qt::WindowMaximized | Qt::WindowFullScreen));
}

void TForm::setVisible(bool Visible) {
    if (Visible && !std::exchange(EverShown_, true) && (windowState() & Qt::WindowMinimized)) {
        setWindowState(windowState() & ~Qt::WindowMinimized);
    }
    QWidget::setVisible(Visible);
}

QRect TForm::Outer() const {
    // The window's frame margins: Qt 6.11 no longer counts a Wayland client's own decorations in
    // frameGeometry().
    const QWindow* window = windowHandle();
    return window ? geometry().marginsAdded(window->frameMargins()) : frameGeometry();
}

QSize TForm::FrameExtra() const {
    const QRect outer = Outer();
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
    if (OnScreen()) {
        return PlacedPosition_.value_or(windowHandle()->framePosition()).x();
    }
    return PendingLeft_.value_or(Outer().left());
}
int TForm::Top() const {
    if (OnScreen()) {
        return PlacedPosition_.value_or(windowHandle()->framePosition()).y();
    }
    return PendingTop_.value_or(Outer().top());
}
// A side that the client floor made larger than asked reads as asked while its client keeps the
// floor's extent, so that every window system stores the same size for the same client area.
int TForm::Width() const {
    if (PendingWidth_ && !OnScreen()) {
        return *PendingWidth_;
    }
    return FlooredWidth_ && width() == FlooredWidth_->Client ? FlooredWidth_->Asked
                                                             : Outer().width();
}
int TForm::Height() const {
    if (PendingHeight_ && !OnScreen()) {
        return *PendingHeight_;
    }
    return FlooredHeight_ && height() == FlooredHeight_->Client ? FlooredHeight_->Asked
                                                                : Outer().height();
}

void TForm::PlaceFrame(QPoint Position) {
    // Placed by the frame itself: some platforms push a client area that reaches past the
    // screen's left or top edge back onto the screen, but take a frame position as it is.
    if (OnScreen()) {
        windowHandle()->setFramePosition(Position);
        PlacedPosition_ = Position;
    } else {
        move(Position); // a hidden window's move() places the frame too
    }
}

void TForm::SetLeft(int Value) {
    Value = LimitedPosition(Value);
    PendingLeft_.reset();
    if (FrameExtra().isNull()) {
        PendingLeft_ = Value;
    }
    PlaceFrame({Value, Top()});
}

void TForm::SetTop(int Value) {
    Value = LimitedPosition(Value);
    PendingTop_.reset();
    if (FrameExtra().isNull()) {
        PendingTop_ = Value;
    }
    PlaceFrame({Left(), Value});
}

void TForm::SetClientFloor(QSize Client) {
    ClientFloor_ = Client;
}

void TForm::SetWidth(int Value) {
    if (Value != Width()) {
        ClientFloor_.setWidth(0);
    }
    FlooredWidth_.reset();
    const QSize extra = FrameExtra();
    const int client = LimitedSize(Value, extra.width(), true);
    PendingWidth_.reset();
    if (extra.isNull()) {
        PendingWidth_ = client;
    }
    const QPoint position(Left(), Top());
    resize(client, height());
    // A resize must not move the frame, which it does where the platform pushes the window
    // back onto the screen, or where it resizes from a position it has not yet confirmed.
    if (OnScreen() && windowHandle()->framePosition() != position) {
        PlaceFrame(position);
    }
}

void TForm::SetHeight(int Value) {
    if (Value != Height()) {
        ClientFloor_.setHeight(0);
    }
    FlooredHeight_.reset();
    const QSize extra = FrameExtra();
    const int client = LimitedSize(Value, extra.height(), false);
    PendingHeight_.reset();
    if (extra.isNull()) {
        PendingHeight_ = client;
    }
    const QPoint position(Left(), Top());
    resize(width(), client);
    if (OnScreen() && windowHandle()->framePosition() != position) {
        PlaceFrame(position);
    }
}

void TForm::FitToScreen() {
    const std::vector<Span> areas = AvailableAreas();
    if (areas.empty()) {
        return;
    }
    const Span window{Left(), Top(), Width(), Height()};
    // The screen it covers most, else the nearest one.
    const Span* home = &areas.front();
    std::int64_t bestArea = 0;
    std::int64_t bestGap = Gap(window, *home);
    for (const Span& area : areas) {
        const std::int64_t overlap = OverlapArea(window, area);
        const std::int64_t gap = Gap(window, area);
        if (overlap > bestArea || (bestArea == 0 && overlap == 0 && gap < bestGap)) {
            home = &area;
            bestArea = overlap;
            bestGap = gap;
        }
    }
    Span fitted = window;
    fitted.Width = std::min(fitted.Width, home->Width);
    fitted.Height = std::min(fitted.Height, home->Height);
    // Wholly onto the screen; only a window that keeps at least half of its width on it may
    // reach past its left or right edge, where a user puts one aside (a negative Left, or a
    // window across two screens side by side).
    const Span row{fitted.Left, home->Top, fitted.Width, home->Height};
    if (2 * OverlapArea(row, *home) < fitted.Width * home->Height) {
        fitted.Left = std::clamp(fitted.Left, home->Left, home->Right() - fitted.Width);
    }
    fitted.Top = std::clamp(fitted.Top, home->Top, home->Bottom() - fitted.Height);
    // Every fitted value lies within the window's or the screen's, so it fits an int.
    if (fitted.Width != window.Width) {
        SetWidth(static_cast<int>(fitted.Width));
    }
    if (fitted.Height != window.Height) {
        SetHeight(static_cast<int>(fitted.Height));
    }
    if (fitted.Left != window.Left) {
        SetLeft(static_cast<int>(fitted.Left));
    }
    if (fitted.Top != window.Top) {
        SetTop(static_cast<int>(fitted.Top));
    }
}

void TForm::ApplyPendingBounds() {
    if (!PendingLeft_ && !PendingTop_ && !PendingWidth_ && !PendingHeight_) {
        return;
    }
    // Only once the window is on screen: the platform has placed it by then. A maximized or
    // minimized window keeps them for its return to the normal state.
    if (!OnScreen() || WindowState() != TWindowState::wsNormal) {
        return;
    }
    const QSize extra = FrameExtra();
    if (extra.isNull()) {
        return;
    }
    const QPoint position(PendingLeft_.value_or(Left()), PendingTop_.value_or(Top()));
    const QSize size(
        PendingWidth_ ? std::max(*PendingWidth_ - extra.width(), ClientFloor_.width()) : width(),
        PendingHeight_ ? std::max(*PendingHeight_ - extra.height(), ClientFloor_.height())
                       : height());
    if (PendingWidth_ && size.width() > *PendingWidth_ - extra.width()) {
        FlooredWidth_ = Floored{*PendingWidth_, size.width()};
    }
    if (PendingHeight_ && size.height() > *PendingHeight_ - extra.height()) {
        FlooredHeight_ = Floored{*PendingHeight_, size.height()};
    }
    ClientFloor_ = QSize();
    PendingLeft_.reset();
    PendingTop_.reset();
    PendingWidth_.reset();
    PendingHeight_.reset();
    if (size != this->size()) {
        resize(size);
    }
    if (position != windowHandle()->framePosition()) {
        PlaceFrame(position);
    }
}

bool TForm::event(QEvent* Event) {
    const bool handled = QWidget::event(Event);
    switch (Event->type()) {
    case QEvent::WinIdChange:
        // The window's exposure is seen on the window only.
        if (QWindow* window = windowHandle()) {
            window->installEventFilter(this);
        }
        break;
    case QEvent::Move:
        PlacedPosition_.reset();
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
    if (Watched == windowHandle() && Event->type() == QEvent::Expose) {
        ApplyPendingBounds();
    }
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

} // namespace platform
