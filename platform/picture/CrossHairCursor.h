#pragma once

#include <QCursor>

namespace platform {

// The image component's cursor: a thin 32 x 32 cross through the whole cursor with a small
// square around the hot spot (16, 15).
[[nodiscard]] QCursor CrossHairCursor();

} // namespace platform
