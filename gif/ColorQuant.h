#pragma once
// Octree colour quantizer: reduces a 24-bit picture to at most MaxColors colours and maps each
// pixel to its entry by one descent of the tree, never by searching the palette; IndexCache
// keeps those answers per colour cell while a picture is indexed.

#include "Bitmap.h"
#include "Runs.h"

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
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
    OctNode(std::int32_t NodeLevel, bool Leaf)
        : Level(static_cast<std::int8_t>(NodeLevel)), IsLeaf(Leaf) {}

    void AddColor(const std::uint8_t* Pixel);
    [[nodiscard]] int ChildIndex(const std::uint8_t* Pixel) const;
    [[nodiscard]] std::array<std::uint8_t, 3> AverageColor() const; // blue, green, red

    // 64-bit, so that no picture a GIF can hold (MaxSide x MaxSide pixels) overflows them.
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
    // Writes the k <= MaxColors colours found, red, green, blue, into entries 0..k-1.
    void GetPalette(std::span<std::uint8_t, PaletteBytes> Palette);
    // Entry of the colour given as the three bytes blue, green, red of a pixel of the bitmap.
    // A colour the tree was not fed follows its own path as far as that exists, then the
    // lowest-numbered child; an empty tree answers 0.
    [[nodiscard]] std::int32_t PaletteIndex(const std::uint8_t* Pixel) const;
    void DeleteTree();

    [[nodiscard]] std::int32_t LeafLevel() const { return LeafLevel_; }
    [[nodiscard]] std::int32_t LeafCount() const { return LeafCount_; }

private:
    friend struct OctQuantProbe; // the tests' view of the tree (tests/gif/Oracles.h)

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
    [[nodiscard]] std::size_t FirstCellFor(std::uint32_t Key) const;
    void Pend(std::size_t Cell, const PendingSums& Run);
    void ListCell(std::size_t Cell);
    void AddPendingCell(std::size_t Cell);
    void AddAllPending();
    void AddAlong(std::uint32_t Code, const PendingSums& Sums);
    [[nodiscard]] NodeRef CreateNode(std::int32_t Level);
    [[nodiscard]] bool InsertColor(NodeRef Ref, const std::uint8_t* Pixel);
    void MarkReducible(NodeRef Ref);
    [[nodiscard]] NodeRef PickReducible();
    void DeleteSubtree(NodeRef Ref);
    void ReduceTree();
    void NumberLeaves(NodeRef Ref, std::int32_t& Counter);
    [[nodiscard]] std::int32_t FindIndex(NodeRef Ref, const std::uint8_t* Pixel) const;
    [[nodiscard]] NodeRef Walk(NodeRef Ref, std::uint32_t Code, int Depth) const;
    // While leaves lie at the bottom, a cell's key is the whole colour of every pixel noted in
    // it: its count alone gives its sums. The level changes only in a reduction, after the
    // notes were added, so the notes of one cell never span two levels.
    [[nodiscard]] bool OneColorCells() const { return LeafLevel_ == 8; }
    [[nodiscard]] bool IsTerminal(const OctNode& Node) const {
        return Node.IsLeaf || Node.Level == LeafLevel_;
    }

    std::int32_t LeafLevel_ = 8; // only ever falls, never below 1
    std::int32_t LeafCount_ = 0;
    std::array<NodeRef, 8> ReducibleLists_{}; // per level, most recently listed first
    std::int32_t Height_;
    std::int32_t Width_;
    std::int32_t MaxColors_;
    NodeRef Root_ = 0;
    BitmapView Bitmap_;
    std::array<std::array<std::uint8_t, 3>, 256> Palette_{}; // blue, green, red

    // Every node lives in one pool allocated up front and sized for the largest tree the
    // reductions allow, so nodes sit close together and go when the object goes.
    std::vector<OctNode> Nodes_;
    NodeRef FreeNodes_ = 0;
    NodeRef FreshNodes_ = 1; // the pool's nodes from here on were never used
    std::size_t NodeLimit_;

    // The first four levels of the numbered tree flattened, by the top four bits of each
    // channel: a terminal's entry (with TopEntry set) or the node at level 4 to go on from.
    // Empty until GetPalette.
    static constexpr NodeRef TopEntry = 0x8000;
    std::vector<NodeRef> TopIndex_;

    // Two cells to each hash of a key, and few enough to stay in the fastest cache while the
    // picture streams past.
    int CellBits_ = 11; // 1 to 16
    std::vector<std::uint32_t> CellKeys_;
    std::vector<PendingSums> CellSums_;
    std::vector<std::uint8_t> CellListed_; // the cell is in ListedCells_
    std::vector<std::uint32_t> ListedCells_;
};

// A pixel's entry in the written palette (PaletteIndex + FirstIndex), with one descent of the
// tree per colour cell rather than per pixel. A pixel's descent ends at LeafLevel or above, so its
// entry depends only on the top LeafLevel bits of each channel: colours that agree there share one
// cached answer. Every pixel takes the same few steps, with no branch to mispredict at the edges of
// a run.
class IndexCache {
public:
    IndexCache(const OctQuant& Quant, int FirstIndex)
        : Quant_(Quant), FirstIndex_(FirstIndex), Mask_(CellMask(Quant.LeafLevel())) {
        Keys_->fill(NoKey);
    }

    [[nodiscard]] std::uint8_t Index(const std::uint8_t* Pixel) {
        const std::uint32_t key = (Pixel[0] | Pixel[1] << 8 | Pixel[2] << 16) & Mask_;
        const std::uint32_t line = (key * 2654435761u) >> (32 - LineBits);
        if ((*Keys_)[line] != key) {
            (*Keys_)[line] = key;
            (*Values_)[line] = static_cast<std::uint8_t>(Quant_.PaletteIndex(Pixel) + FirstIndex_);
        }
        return (*Values_)[line];
    }

private:
    static constexpr int LineBits = 14;

    // The top Level bits of blue, green and red.
    static std::uint32_t CellMask(int Level) {
        const int drop = 8 - std::clamp(Level, 1, 8);
        return (0xFFu >> drop << drop) * 0x010101u;
    }

    static constexpr std::uint32_t NoKey = 0xFFFFFFFF; // above every 24-bit colour

    const OctQuant& Quant_;
    const int FirstIndex_;
    const std::uint32_t Mask_;
    std::unique_ptr<std::array<std::uint32_t, 1 << LineBits>> Keys_ =
        std::make_unique<std::array<std::uint32_t, 1 << LineBits>>();
    std::unique_ptr<std::array<std::uint8_t, 1 << LineBits>> Values_ =
        std::make_unique<std::array<std::uint8_t, 1 << LineBits>>();
};

} // namespace gif
