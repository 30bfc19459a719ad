#pragma once

#include <QWidget>

namespace scxtest {

// Every label of Form shows its whole text, in its own face, narrowed no further than the
// forms allow.
void ExpectEveryLabelFits(const QWidget& Form);

} // namespace scxtest
