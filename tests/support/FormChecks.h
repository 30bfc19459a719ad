#pragma once

#include <QWidget>
#include <functional>

namespace scxtest {

// Every label of Form shows its whole text, in its own face, narrowed no further than the
// forms allow.
void ExpectEveryLabelFits(const QWidget& Form);

// Every push button of Form shows its glyph and its whole text inside its frame, as the style
// lays them out side by side, narrowed no further than the forms allow.
void ExpectEveryButtonFits(const QWidget& Form);

// Runs Action on the next modal window that opens, once it is open.
void OnNextModal(std::function<void(QWidget*)> Action);

} // namespace scxtest
