#pragma once
// What screen readers find in the image component: a picture (QAccessible::Graphic) with its
// size, named by the label whose buddy it is even where the label is not its sibling.

namespace platform {

// Makes Qt describe every TImageView so; harmless when called again.
void InstallImageViewAccessible();

} // namespace platform
