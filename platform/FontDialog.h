#pragma once
// The font dialog: face, size, style, underline and strike-out from Qt's font chooser, and a
// text colour. It opens with its own current font, which a confirmed choice replaces.

#include "Graphics.h"

class QWidget;

namespace platform {

class TFontDialog {
public:
    TFont Font;
    int MinFontSize = 0; // 0: no limit
    int MaxFontSize = 0;

    // Runs the dialog modally; true when the user confirmed a font, which is then in Font.
    [[nodiscard]] bool Execute(QWidget* Parent);
};

} // namespace platform
