#pragma once

#include <QString>

class QLabel;

namespace platform {

// Lets Label tell assistive technologies that it is a link to Address: its role is a link, its
// name its text, its description the address, and its press action is the Space key that
// follows a focused link.
void AnnounceAsLink(QLabel* Label, const QString& Address);

} // namespace platform
