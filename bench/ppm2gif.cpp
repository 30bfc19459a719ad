// ppm2gif in.ppm out.gif: the encoder alone, as a command-line tool that the benchmark times
// against other GIF writers. It writes with the main window's arguments and a white
// background, so its file is the one "Save" writes for the same picture.

#include "GIFFilter.h"
#include "Ppm.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <memory>
#include <new>
#include <span>
#include <sys/mman.h>
#include <utility>

#if defined(__x86_64__) && defined(__GNUC__)
#include <immintrin.h>
#define PPM2GIF_SHUFFLE 1
#endif

namespace {

struct FreeDeleter {
    void operator()(std::uint8_t* P) const { std::free(P); }
};
using PixelBuffer = std::unique_ptr<std::uint8_t[], FreeDeleter>;

// A buffer for the whole picture in 2 MiB pages where the kernel allows them: a 32 MB picture
// then costs a few dozen page faults rather than thousands. Not zeroed: the read fills it.
PixelBuffer AllocatePixels(std::size_t Size) {
    if (Size == 0) {
        return PixelBuffer(); // a picture without pixels, which the writer takes as Save does
    }
    constexpr std::size_t Huge = std::size_t{2} << 20;
    const std::size_t rounded = (Size + Huge - 1) / Huge * Huge;
    PixelBuffer buffer(static_cast<std::uint8_t*>(std::aligned_alloc(Huge, rounded)));
    if (!buffer) {
        throw std::bad_alloc();
    }
    ::madvise(buffer.get(), rounded, MADV_HUGEPAGE); // a hint; without it, ordinary pages
    return buffer;
}

#ifdef PPM2GIF_SHUFFLE
// For output register Out and input register In of sixteen pixels (three registers of sixteen
// bytes), where each output byte comes from: the byte's index in In, or 0x80 for zero.
constexpr auto ShuffleMasks = [] {
    std::array<std::array<std::array<std::uint8_t, 16>, 3>, 3> m{};
    for (int j = 0; j < 48; ++j) {
        const int source = j / 3 * 3 + (2 - j % 3); // red and blue trade places
        for (int in = 0; in < 3; ++in) {
            m[j / 16][in][j % 16] = source / 16 == in ? std::uint8_t(source % 16) : 0x80;
        }
    }
    return m;
}();

// Sixteen pixels at a time by byte shuffles, which need SSSE3; returns how many it did.
__attribute__((target("ssse3"))) std::size_t SwapRedBlueShuffled(std::uint8_t* P,
                                                                 std::size_t Pixels) {
    const auto mask = [](int Out, int In) {
        return _mm_loadu_si128(reinterpret_cast<const __m128i*>(ShuffleMasks[Out][In].data()));
    };
    const __m128i m00 = mask(0, 0), m01 = mask(0, 1), m10 = mask(1, 0), m11 = mask(1, 1),
                  m12 = mask(1, 2), m21 = mask(2, 1), m22 = mask(2, 2);
    std::size_t done = 0;
    for (; done + 16 <= Pixels; done += 16, P += 48) {
        auto* v = reinterpret_cast<__m128i*>(P);
        const __m128i a = _mm_loadu_si128(v), b = _mm_loadu_si128(v + 1),
                      c = _mm_loadu_si128(v + 2);
        _mm_storeu_si128(v, _mm_or_si128(_mm_shuffle_epi8(a, m00), _mm_shuffle_epi8(b, m01)));
        _mm_storeu_si128(
            v + 1, _mm_or_si128(_mm_or_si128(_mm_shuffle_epi8(a, m10), _mm_shuffle_epi8(b, m11)),
                                _mm_shuffle_epi8(c, m12)));
        _mm_storeu_si128(v + 2, _mm_or_si128(_mm_shuffle_epi8(b, m21), _mm_shuffle_epi8(c, m22)));
    }
    return done;
}
#endif

// Red, green, blue to blue, green, red, in place.
void SwapRedBlue(std::uint8_t* P, std::size_t Pixels) {
    std::size_t done = 0;
#ifdef PPM2GIF_SHUFFLE
    if (__builtin_cpu_supports("ssse3")) {
        done = SwapRedBlueShuffled(P, Pixels);
    }
#endif
    for (std::size_t k = done; k < Pixels; ++k) {
        std::swap(P[3 * k], P[3 * k + 2]);
    }
}

// The picture as "Save" would write it: the main window's arguments, white background.
void Convert(const char* InName, const char* OutName) {
    bench::PpmFile in(InName);
    const std::size_t size = in.ImageBytes();
    const PixelBuffer pixels = AllocatePixels(size);
    // The encoder reads blue, green, red. Each block is turned around in place while it is
    // still in the cache, so memory holds one copy of the picture and is passed once.
    const std::size_t block = in.RowBytes() * 32;
    for (std::size_t start = 0; start < size; start += block) {
        const auto part = std::span(pixels.get() + start, std::min(block, size - start));
        in.Read(part);
        SwapRedBlue(part.data(), part.size() / 3);
    }
    const gif::BitmapView view{in.Width(), in.Height(), pixels.get(),
                               static_cast<std::ptrdiff_t>(in.RowBytes())};
    gif::WriteGifFile(OutName, view, false, 1, false, 0xFFFFFF, 0, 0);
}

} // namespace

int main(int argc, char** argv) {
    return bench::RunTool(argc, argv, "ppm2gif", Convert);
}
