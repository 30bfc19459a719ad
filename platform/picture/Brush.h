#pragma once
// The brush of a drawing surface.

#include "Graphics.h"

namespace platform {

struct TBrush {
    TColor Color = clWhite;
    bool Solid = true; // a solid brush fills a text cell before its glyphs are drawn
    bool operator==(const TBrush&) const = default;
};

} // namespace platform
