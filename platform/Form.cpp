#include "Form.h"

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
    Qt::WindowStates s = windowState() & ~(Qt::WindowMinimized | Qt::WindowMaximized |
                                           Qt::WindowFullScreen);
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

int TForm::Left() const { return frameGeometry().left(); }
int TForm::Top() const { return frameGeometry().top(); }
int TForm::Width() const { return frameGeometry().width(); }
int TForm::Height() const { return frameGeometry().height(); }

// move() places the outer frame of a top-level window; resize() sizes its client area.
void TForm::SetLeft(int Value) { move(Value, Top()); }
void TForm::SetTop(int Value) { move(Left(), Value); }
void TForm::SetWidth(int Value) { resize(Value - FrameExtra().width(), height()); }
void TForm::SetHeight(int Value) { resize(width(), Value - FrameExtra().height()); }
