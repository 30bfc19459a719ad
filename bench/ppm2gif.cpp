// ppm2gif in.ppm out.gif: the encoder alone, as a command-line tool that the benchmark times
// against other GIF writers. It writes with the main window's arguments and a white
// background, so its file is the one "Save" writes for the same picture.

#include "GIFFilter.h"
#include "Ppm.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <memory>
#include <new>
#include <span>
#include <sys/mman.h>
#include <utility>

namespace {

struct FreeDeleter {
    void operator()(std::uint8_t* P) const { std::free(P); }
};
using PixelBuffer = std::unique_ptr<std::uint8_t[], FreeDeleter>;

// A buffer for the whole picture in 2 MiB pages where the kernel allows them: a 32 MB picture
// then costs a few dozen page faults rather than thousands. Not zeroed: the read fills it.
PixelBuffer AllocatePixels(std::size_t Size) {
    constexpr std::size_t Huge = std::size_t{2} << 20;
    const std::size_t Rounded = (Size + Huge - 1) / Huge * Huge;
    PixelBuffer Buffer(static_cast<std::uint8_t*>(std::aligned_alloc(Huge, Rounded)));
    if (!Buffer)
        throw std::bad_alloc();
    ::madvise(Buffer.get(), Rounded, MADV_HUGEPAGE); // a hint; without it, ordinary pages
    return Buffer;
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: ppm2gif in.ppm out.gif\n");
        return 1;
    }
    try {
        bench::PpmFile In(argv[1]);
        const std::size_t Size = In.ImageBytes();
        const PixelBuffer Pixels = AllocatePixels(Size);
        // The encoder reads blue, green, red. Each block is turned around in place while it is
        // still in the cache, so memory holds one copy of the picture and is passed once.
        const std::size_t Block = In.RowBytes() * 32;
        for (std::size_t Start = 0; Start < Size; Start += Block) {
            const auto Part = std::span(Pixels.get() + Start, std::min(Block, Size - Start));
            In.Read(Part);
            for (std::size_t i = 0; i < Part.size(); i += 3)
                std::swap(Part[i], Part[i + 2]);
        }
        const gif::BitmapView View{In.Width(), In.Height(), Pixels.get(),
                                   static_cast<std::ptrdiff_t>(In.RowBytes())};
        gif::WriteGifFile(argv[2], View, false, 1, false, 0xFFFFFF, 0, 0);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "ppm2gif: %s\n", e.what());
        return 1;
    }
    return 0;
}
