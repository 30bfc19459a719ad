#pragma once
// Which window system answers, asked before the application object is made: Qt gives up on a
// display that does not answer by aborting the program, so the answer has to be known first.

#include <memory>
#include <string>

namespace platform {

class TDisplayProbe {
public:
    // Asks the X server at DISPLAY and the compositor at WAYLAND_DISPLAY, each for at most two
    // seconds (or SCRIVOLUX_DISPLAY_WAIT milliseconds), and chooses the platform.
    TDisplayProbe();
    ~TDisplayProbe();
    TDisplayProbe(const TDisplayProbe&) = delete;
    TDisplayProbe& operator=(const TDisplayProbe&) = delete;

    // The platform that Qt is to use, or "" to leave the choice to Qt (and to a QT_QPA_PLATFORM
    // the user set).
    [[nodiscard]] const std::string& Platform() const { return Platform_; }
    // A display was asked for and none can be reached.
    [[nodiscard]] bool Unreachable() const { return Unreachable_; }
    // The X server or the compositor answered.
    [[nodiscard]] bool Answered() const { return Answered_; }
    // The probe's X connection is kept until Qt holds its own: a bare server resets when its
    // last client leaves, and Qt's connection could meet the reset.
    void ReleaseX();

private:
    struct XLink;
    std::unique_ptr<XLink> X_;
    std::string Platform_;
    bool Unreachable_ = false;
    bool Answered_ = false;
};

} // namespace platform
