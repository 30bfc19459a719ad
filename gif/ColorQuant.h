#pragma once
// Octree colour quantizer: reduces a 24-bit picture to at most MaxColors colours and maps each
// pixel to its entry by one descent of the tree, never by searching the palette.

#include "Bitmap.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace gif {

// One node of the colour octree. Level L splits on bit 7 - L of red, green and blue; level 8
// holds single colours. Every node keeps the sums of all colours that passed through it, so a
// fold needs no arithmetic.
struct OctNode {
    OctNode(std::int32_t level, bool isLeaf) : Level(level), IsLeaf(isLeaf) {}

    void AddColor(const std::uint8_t* Pixel);
    void AddColors(const std::uint8_t* Pixel, std::int64_t Count);
    [[nodiscard]] int ChildIndex(const std::uint8_t* Pixel) const;
    [[nodiscard]] std::array<std::uint8_t, 3> AverageColor() const; // blue, green, red

    std::int32_t Level;
    bool IsLeaf;
    bool InReducibleList = false;
    // 64-bit, like the sums: a picture of 65535 x 65535 pixels overflows 32 bits.
    std::int64_t PixelCount = 0;
    std::int32_t ColorIndex = 0;
    std::array<OctNode*, 8> Children{};
    OctNode* NextReducible = nullptr; // also links the free nodes of the pool
    OctNode* PrevReducible = nullptr;
    std::int64_t RedSum = 0;
    std::int64_t GreenSum = 0;
    std::int64_t BlueSum = 0;
    std::int32_t ChildCount = 0;
};

class OctQuant {
public:
    // MaxColors outside 1..256 is taken as the nearer of the two.
    OctQuant(const BitmapView& Bitmap, std::int32_t MaxColors);
    ~OctQuant(); // frees whatever DeleteTree has not
    OctQuant(const OctQuant&) = delete;
    OctQuant& operator=(const OctQuant&) = delete;

    // Feeds every pixel into the tree; false when a node could not be made (the tree is then
    // empty).
    [[nodiscard]] bool BuildTree();
    // The same tree, built one pixel at a time without the shortcut for runs of one colour.
    // BuildTree must give exactly this result; the tests hold the two against each other.
    [[nodiscard]] bool BuildTreeStraight();
    // Writes the k <= MaxColors colours found, red, green, blue, into entries 0..k-1.
    void GetPalette(std::span<std::uint8_t, 768> Palette);
    // Entry of the colour given as the three bytes blue, green, red of a pixel of the bitmap.
    // A colour the tree was not fed follows its own path as far as that exists, then the
    // lowest-numbered child; an empty tree answers 0.
    [[nodiscard]] std::int32_t PaletteIndex(const std::uint8_t* Pixel) const;
    void DeleteTree();

    [[nodiscard]] std::int32_t LeafLevel() const { return FLeafLevel; }
    [[nodiscard]] std::int32_t LeafCount() const { return FLeafCount; }

private:
    friend struct OctQuantProbe; // the tests' view of the tree

    [[nodiscard]] bool StartTree();
    [[nodiscard]] bool Fail();
    [[nodiscard]] bool AddPixel(const std::uint8_t* Pixel);
    void AddRun(const std::uint8_t* Pixel, std::int64_t Count);
    [[nodiscard]] OctNode* CreateNode(std::int32_t Level);
    [[nodiscard]] bool InsertColor(OctNode* Node, const std::uint8_t* Pixel);
    void MarkReducible(OctNode* Node);
    [[nodiscard]] OctNode* PickReducible();
    void DeleteSubtree(OctNode* Node);
    void ReduceTree();
    void NumberLeaves(OctNode* Node, std::int32_t& Counter);
    [[nodiscard]] std::int32_t FindIndex(const OctNode* Node, const std::uint8_t* Pixel) const;
    [[nodiscard]] bool IsTerminal(const OctNode& Node) const {
        return Node.IsLeaf || Node.Level == FLeafLevel;
    }

    std::int32_t FLeafLevel = 8; // only ever falls, never below 1
    std::int32_t FLeafCount = 0;
    std::array<OctNode*, 8> ReducibleLists{}; // per level, most recently listed first
    std::int32_t Height;
    std::int32_t Width;
    std::int32_t MaxColors;
    OctNode* Root = nullptr;
    BitmapView Bitmap;
    std::array<std::array<std::uint8_t, 3>, 256> Palette{}; // blue, green, red

    // Every node lives in one pool allocated up front and sized for the largest tree the
    // reductions allow, so nodes never move, sit close together, and go when the object goes.
    std::vector<OctNode> Nodes;
    OctNode* FreeNodes = nullptr;
    std::size_t NodeLimit;
};

} // namespace gif
