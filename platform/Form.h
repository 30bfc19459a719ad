#pragma once
// A top-level window with the original platform's view of placement: Left, Top, Width and
// Height are the outer frame's, and a window state set before the first showing is only
// recorded and taken when the window is shown.

#include <QWidget>

enum class TWindowState { wsNormal, wsMinimized, wsMaximized };

class TForm : public QWidget {
    Q_OBJECT

public:
    explicit TForm(QWidget* parent = nullptr);

    [[nodiscard]] TWindowState WindowState() const;
    void SetWindowState(TWindowState State);

    [[nodiscard]] int Left() const;
    [[nodiscard]] int Top() const;
    [[nodiscard]] int Width() const;
    [[nodiscard]] int Height() const;
    void SetLeft(int Value);
    void SetTop(int Value);
    void SetWidth(int Value);
    void SetHeight(int Value);

private:
    // Outer frame minus client area; zero until the window system has given the window a frame.
    [[nodiscard]] QSize FrameExtra() const;
};
