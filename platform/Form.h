#pragma once
// A top-level window with the Windows view of placement: Left, Top, Width and
// Height are the outer frame's, and a window state set before the first showing is only
// recorded and taken when the window is shown.

#include <QWidget>
#include <optional>

namespace platform {

enum class TWindowState { wsNormal, wsMinimized, wsMaximized };

class TForm : public QWidget {
    Q_OBJECT

public:
    explicit TForm(QWidget* parent = nullptr);

    [[nodiscard]] TWindowState WindowState() const;
    // Minimizing keeps a maximized window's state beneath, as a taskbar's minimize does.
    void SetWindowState(TWindowState State);
    // Minimized from the maximized state: un-minimized, it is maximized again.
    [[nodiscard]] bool ReturnsMaximized() const;

    // The first showing never leaves the window minimized: nothing of it would be on screen.
    // A recorded minimized state shows the window in the state beneath it.
    void setVisible(bool Visible) override;

    [[nodiscard]] int Left() const;
    [[nodiscard]] int Top() const;
    [[nodiscard]] int Width() const;
    [[nodiscard]] int Height() const;
    // Any value is taken; a size is limited to the largest screen's available area, so that no
    // value can make the window cost more than a screen's worth of memory.
    void SetLeft(int Value);
    void SetTop(int Value);
    void SetWidth(int Value);
    void SetHeight(int Value);

    // For bounds from elsewhere, such as a stored placement: limits the size to the available
    // area of the screen the window falls on (the one it covers most, else the nearest), and
    // keeps the position while part of the window's top band, where its title bar goes, lies on
    // some screen; otherwise moves the window wholly onto that screen.
    void FitToScreen();

    // The client area that bounds asked for before the frame is known must leave at least: a
    // form description's outer size was made for a frame that may be thinner than this
    // platform's (a Wayland client's own title bar). A side set again to another value drops
    // its part of the floor.
    void SetClientFloor(QSize Client);

protected:
    bool event(QEvent* Event) override;
    bool eventFilter(QObject* Watched, QEvent* Event) override;
    // Ctrl+Tab and Ctrl+Shift+Tab move the focus on even from a box where Tab is a character,
    // so that the keyboard alone can leave it.
    void keyPressEvent(QKeyEvent* Event) override;

private:
    // The outer frame's bounds, as far as the window system has told them.
    [[nodiscard]] QRect Outer() const;
    // Outer frame minus client area; zero until the window system has given the window a frame.
    [[nodiscard]] QSize FrameExtra() const;
    // True once the window is on screen: from then on the outer frame is placed through the
    // window system's window, which knows the frame.
    [[nodiscard]] bool OnScreen() const;
    void PlaceFrame(QPoint Position);
    // Gives the outer frame the bounds still waiting for a frame, once there is one.
    void ApplyPendingBounds();

    // Outer bounds asked for while the frame was unknown (before the first showing). The client
    // area takes them meanwhile; once the frame is known they are applied again to the frame, so
    // that a window restored while hidden and saved once shown keeps its placement instead of
    // growing by its frame at every start. Some platforms also shift a window that reaches past
    // the screen's left or top edge as they frame it.
    std::optional<int> PendingLeft_;
    std::optional<int> PendingTop_;
    std::optional<int> PendingWidth_;
    std::optional<int> PendingHeight_;
    // Where the frame was last placed on screen, until the window system reports the move: some
    // platforms only know the new position then.
    std::optional<QPoint> PlacedPosition_;
    // An outer extent asked for, and the larger client extent that the floor gave it.
    struct Floored {
        int Asked;
        int Client;
    };
    std::optional<Floored> FlooredWidth_;
    std::optional<Floored> FlooredHeight_;
    bool EverShown_ = false;
    QSize ClientFloor_;
};

} // namespace platform
