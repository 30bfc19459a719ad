#include "PictureMemory.h"

#include "Exceptions.h"

#include <malloc.h>
#include <sys/mman.h>

namespace platform {

void KeepPictureMemory() {
    // Blocks come from the heap rather than from mappings of their own, and freed ones stay
    // there for the next picture.
    mallopt(M_MMAP_MAX, 0);
    mallopt(M_TRIM_THRESHOLD, 256 * 1024 * 1024);
}

void ReturnFreeMemory() {
    malloc_trim(0);
}

namespace {

std::size_t Mapped(std::size_t Bytes) {
    return Bytes == 0 ? 1 : Bytes;
}

} // namespace

TPictureStore::TPictureStore(std::size_t Bytes) : Size_(Bytes) {
    void* data =
        mmap(nullptr, Mapped(Bytes), PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (data == MAP_FAILED) {
        throw Exception("Out of system resources");
    }
    Data_ = static_cast<std::uint8_t*>(data);
}

TPictureStore::~TPictureStore() {
    munmap(Data_, Mapped(Size_));
}

void TPictureStore::Resize(std::size_t Bytes) {
    void* data = mremap(Data_, Mapped(Size_), Mapped(Bytes), MREMAP_MAYMOVE);
    if (data == MAP_FAILED) {
        throw Exception("Out of system resources");
    }
    Data_ = static_cast<std::uint8_t*>(data);
    Size_ = Bytes;
}

} // namespace platform
