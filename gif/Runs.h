#pragma once
// Finding runs of equal pixels eight bytes at a time; the quantizer and the compressor both
// skip along them.

#include <bit>
#include <cstdint>
#include <cstring>

namespace gif {

[[nodiscard]] inline std::uint64_t Load64(const std::uint8_t* P) {
    std::uint64_t v;
    std::memcpy(&v, P, sizeof v);
    return v;
}

// End of the run of pixels equal to the one at P, within [P, End); a pixel is PixelBytes bytes.
template <int PixelBytes>
[[nodiscard]] const std::uint8_t* RunEnd(const std::uint8_t* P, const std::uint8_t* End) {
    if constexpr (PixelBytes == 1) {
        // Eight bytes against the first repeated; the lowest differing byte ends the run.
        const std::uint64_t run = *P * 0x0101010101010101u;
        const std::uint8_t* q = P + 1;
        for (; End - q >= 8; q += 8) {
            const std::uint64_t diff = Load64(q) ^ run;
            if (diff != 0) {
                return q + (std::endian::native == std::endian::little ? std::countr_zero(diff)
                                                                       : std::countl_zero(diff)) /
                               8;
            }
        }
        while (q < End && *q == *P) {
            ++q;
        }
        return q;
    }
    const std::uint8_t* q = P + PixelBytes;
    // Runs at the edges of letters are short: pixel by pixel first.
    for (int i = 0; i < 4; ++i, q += PixelBytes) {
        if (q >= End || std::memcmp(q, P, PixelBytes) != 0) {
            return q;
        }
    }
    // A long run: every byte equals the byte one pixel before it, tested eight at a time.
    while (End - q >= 8 && Load64(q) == Load64(q - PixelBytes)) {
        q += 8;
    }
    while (q < End && *q == q[-PixelBytes]) {
        ++q;
    }
    return P + (q - P) / PixelBytes * PixelBytes;
}

} // namespace gif
