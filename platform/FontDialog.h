#pragma once
// The font dialog: face, style, size, underline, strike-out and a text colour, with a sample.
// It opens with its own current font; a confirmed choice replaces it, and only what the user
// changed differs from it.

#include "Graphics.h"

class QWidget;

namespace platform {

class TFontDialog {
public:
    TFont Font;
    int MinFontSize = 0; // points; 0: no limit
    int MaxFontSize = 0;

    // Runs the dialog modally; true when the user confirmed a font, which is then in Font.
    [[nodiscard]] bool Execute(QWidget* Parent);
};

} // namespace platform
