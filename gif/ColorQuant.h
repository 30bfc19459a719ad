#pragma once
// Octree colour quantizer: reduces a 24-bit picture to at most MaxColors colours and maps each
// pixel to its entry by one descent of the tree, never by searching the palette.

#include "Bitmap.h"

#include <cstdint>
#include <span>

namespace gif {

class OctQuant {
public:
    OctQuant(const BitmapView& Bitmap, std::int32_t MaxColors);
    ~OctQuant(); // frees whatever DeleteTree has not
    OctQuant(const OctQuant&) = delete;
    OctQuant& operator=(const OctQuant&) = delete;

    // Feeds every pixel into the tree; false when a node could not be made (the tree is then empty).
    [[nodiscard]] bool BuildTree();
    // Writes the k <= MaxColors colours found, red, green, blue, into entries 0..k-1.
    void GetPalette(std::span<std::uint8_t, 768> Palette);
    // Entry of the colour given as the three bytes blue, green, red of a pixel of the bitmap.
    [[nodiscard]] std::int32_t PaletteIndex(const std::uint8_t* Pixel) const;
    void DeleteTree();

    [[nodiscard]] std::int32_t LeafLevel() const;
    [[nodiscard]] std::int32_t LeafCount() const;

    // (private members to be filled in by the quantizer's implementation)
};

} // namespace gif
