#pragma once
// A window's outer bounds as the placement saver sees them, for tests that set and compare them.

#include "Form.h"

#include <array>

namespace scxtest {

using Bounds = std::array<int, 4>; // left, top, width, height

inline Bounds BoundsOf(const platform::TForm& Form) {
    return {Form.Left(), Form.Top(), Form.Width(), Form.Height()};
}

inline void Place(platform::TForm& Form, const Bounds& B) {
    Form.SetLeft(B[0]);
    Form.SetTop(B[1]);
    Form.SetWidth(B[2]);
    Form.SetHeight(B[3]);
}

} // namespace scxtest
