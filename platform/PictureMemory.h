#pragma once

namespace platform {

// Every keystroke makes a picture as large as the text; keep such blocks in the heap for
// the next rendering instead of returning them to the system and faulting them in anew.
void KeepPictureMemory();

} // namespace platform
