#pragma once
// Qt needs UTF-8 characters. Where the environment's locale has another character set (LANG
// unset or C: cron, containers, env -i), Qt 6.8 and later switch the character type themselves
// and say so on standard error at every start, which a script's mail would carry every time.

namespace platform {

// Switches the character type to UTF-8 before the application object is made, as Qt would:
// the environment's locale with ".UTF-8", else C.UTF-8. Messages, numbers and dates keep the
// environment's locale. Does nothing where the characters are UTF-8 already.
void UseUtf8Characters();

} // namespace platform
