#pragma once
// Octree colour quantizer: reduces a 24-bit picture to at most MaxColors colours and maps each
// pixel to its entry by one descent of the tree, never by searching the palette.

#include "Bitmap.h"
#include "Runs.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <span>
#include <vector>

namespace gif {

// A node's place in the pool of its OctQuant (at most 2058 nodes); 0 stands for none.
using NodeRef = std::uint16_t;

// One node of the colour octree. Level L splits on bit 7 - L of red, green and blue; level 8
// holds single colours. Every node keeps the sums of all colours that passed through it, so a
// fold needs no arithmetic. The fields fill one cache line: small links into the pool, and
// the sums first because every pixel adds to them.
struct alignas(64) OctNode {
    OctNode() = default;
    OctNode(std::int32_t level, bool isLeaf)
        : Level(static_cast<std::int8_t>(level)), IsLeaf(isLeaf) {}

    void AddColor(const std::uint8_t* Pixel);
    [[nodiscard]] int ChildIndex(const std::uint8_t* Pixel) const;
    [[nodiscard]] std::array<std::uint8_t, 3> AverageColor() const; // blue, green, red

    // 64-bit, so that no picture a GIF can hold (65535 x 65535 pixels) overflows them.
    std::int64_t PixelCount = 0;
    std::int64_t RedSum = 0;
    std::int64_t GreenSum = 0;
    std::int64_t BlueSum = 0;
    std::array<NodeRef, 8> Children{};
    NodeRef NextReducible = 0; // also links the free nodes of the pool
    NodeRef PrevReducible = 0;
    std::int32_t ColorIndex = 0;
    std::int8_t Level = 0;
    bool IsLeaf = false;
    bool InReducibleList = false;
    std::int8_t ChildCount = 0;
};

class OctQuant {
public:
    // MaxColors outside 1..256 is taken as the nearer of the two.
    OctQuant(const BitmapView& Bitmap, std::int32_t MaxColors);
    ~OctQuant(); // frees whatever DeleteTree has not
    OctQuant(const OctQuant&) = delete;
    OctQuant& operator=(const OctQuant&) = delete;

    // Feeds every pixel into the tree; false when memory for it ran out (the tree is then
    // empty).
    [[nodiscard]] bool BuildTree();
    // The same tree, built by inserting one pixel after another, without BuildTree's shortcuts.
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

    // Pixels whose path already exists wait in a cell, summed per part of colour space that
    // shares one path, until a reduction needs the true counts or the picture ends. The cell's
    // key is the packed colour (blue in the low byte) cut to the top LeafLevel bits a channel.
    struct PendingSums {
        std::int64_t Count = 0;
        std::int64_t Red = 0;
        std::int64_t Green = 0;
        std::int64_t Blue = 0;
    };
    static constexpr std::uint32_t NoKey = 0xFFFFFFFF;

    [[nodiscard]] bool StartTree();
    [[nodiscard]] bool Fail();
    [[nodiscard]] bool AddPixel(const std::uint8_t* Pixel);
    [[nodiscard]] bool AddNewPixels(const std::uint8_t* Pixel, std::uint32_t Key, std::size_t Cell,
                                    const PendingSums& Run);
    [[nodiscard]] std::size_t CellSet(std::uint32_t Key) const;
    void Pend(std::size_t Cell, const PendingSums& Run);
    void ListCell(std::size_t Cell);
    void Flush(std::size_t Cell);
    void FlushPending();
    void AddAlong(std::uint32_t Code, const PendingSums& Sums);
    [[nodiscard]] NodeRef CreateNode(std::int32_t Level);
    [[nodiscard]] bool InsertColor(NodeRef Node, const std::uint8_t* Pixel);
    void MarkReducible(NodeRef Node);
    [[nodiscard]] NodeRef PickReducible();
    void DeleteSubtree(NodeRef Node);
    void ReduceTree();
    void NumberLeaves(NodeRef Node, std::int32_t& Counter);
    [[nodiscard]] std::int32_t FindIndex(NodeRef Node, const std::uint8_t* Pixel) const;
    [[nodiscard]] NodeRef Walk(NodeRef Node, std::uint32_t Code, int Depth) const;
    // While leaves lie at the bottom, a cell's key is the whole colour of every pixel noted in
    // it: its count alone gives its sums. The level changes only in a reduction, after the
    // notes were added, so the notes of one cell never span two levels.
    [[nodiscard]] bool OneColorCells() const { return FLeafLevel == 8; }
    [[nodiscard]] bool IsTerminal(const OctNode& Node) const {
        return Node.IsLeaf || Node.Level == FLeafLevel;
    }

    std::int32_t FLeafLevel = 8; // only ever falls, never below 1
    std::int32_t FLeafCount = 0;
    std::array<NodeRef, 8> ReducibleLists{}; // per level, most recently listed first
    std::int32_t Height;
    std::int32_t Width;
    std::int32_t MaxColors;
    NodeRef Root = 0;
    BitmapView Bitmap;
    std::array<std::array<std::uint8_t, 3>, 256> Palette{}; // blue, green, red

    // Every node lives in one pool allocated up front and sized for the largest tree the
    // reductions allow, so nodes sit close together and go when the object goes.
    std::vector<OctNode> Nodes;
    NodeRef FreeNodes = 0;
    NodeRef FreshNodes = 1; // the pool's nodes from here on were never used
    std::size_t NodeLimit;

    // The first four levels of the numbered tree flattened, by the top four bits of each
    // channel: a terminal's entry (with TopEntry set) or the node at level 4 to go on from.
    // Empty until GetPalette.
    static constexpr NodeRef TopEntry = 0x8000;
    std::vector<NodeRef> TopIndex;

    // Two cells to each hash of a key, and few enough to stay in the fastest cache while the
    // picture streams past.
    int CellBits = 11; // 1 to 16
    std::vector<std::uint32_t> CellKeys;
    std::vector<PendingSums> CellSums;
    std::vector<std::uint8_t> CellListed; // the cell is in ListedCells
    std::vector<std::uint32_t> ListedCells;
};

} // namespace gif
