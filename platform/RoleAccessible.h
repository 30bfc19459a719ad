#pragma once

#include <QAccessible>

class QWidget;

namespace platform {

// Lets Widget tell assistive technologies that it is a Role (a window, a panel) rather than
// what Qt makes of its class: a plain top-level widget is a "filler", a framed box a "frame".
void AnnounceRole(QWidget* Widget, QAccessible::Role Role);

} // namespace platform
