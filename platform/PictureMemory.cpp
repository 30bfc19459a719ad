#include "PictureMemory.h"

#include <malloc.h>

namespace platform {

void KeepPictureMemory() {
    // Blocks come from the heap rather than from mappings of their own, and freed ones stay
    // there for the next picture.
    mallopt(M_MMAP_MAX, 0);
    mallopt(M_TRIM_THRESHOLD, 256 * 1024 * 1024);
}

} // namespace platform
