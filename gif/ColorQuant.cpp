#include "ColorQuant.h"

#include <algorithm>
#include <cstring>
#include <new>

namespace gif {

static_assert(sizeof(OctNode) == 64, "a node fills one cache line");

namespace {

// Spreads the bits of a byte three apart: bit i lands on bit 3i.
constexpr std::array<std::uint32_t, 256> Spread = [] {
    std::array<std::uint32_t, 256> t{};
    for (std::uint32_t v = 0; v < 256; ++v) {
        for (int bit = 0; bit < 8; ++bit) {
            t[v] |= ((v >> bit) & 1u) << (3 * bit);
        }
    }
    return t;
}();

// The pixel's three bytes as one number, blue in the low byte.
[[nodiscard]] std::uint32_t Packed(const std::uint8_t* Pixel) {
    return Pixel[0] | Pixel[1] << 8 | static_cast<std::uint32_t>(Pixel[2]) << 16;
}

// The channel bits interleaved, R7 G7 B7 ... R0 G0 B0: the child number at level L is the
// three bits at 21 - 3L.
[[nodiscard]] std::uint32_t ColorCode(std::uint32_t Packed) {
    return Spread[Packed >> 16 & 0xFF] << 2 | Spread[Packed >> 8 & 0xFF] << 1 |
           Spread[Packed & 0xFF];
}

[[nodiscard]] std::uint32_t ColorCode(const std::uint8_t* Pixel) {
    return ColorCode(Packed(Pixel));
}

// The top Level bits of each channel: what the colours of one path down to Level share.
[[nodiscard]] std::uint32_t KeyMask(int Level) {
    return (0xFFu << (8 - Level) & 0xFFu) * 0x010101u;
}

[[nodiscard]] bool SameColor(const std::uint8_t* A, const std::uint8_t* B) {
    return ((A[0] ^ B[0]) | (A[1] ^ B[1]) | (A[2] ^ B[2])) == 0;
}

} // namespace

void OctNode::AddColor(const std::uint8_t* Pixel) {
    RedSum += Pixel[2];
    GreenSum += Pixel[1];
    BlueSum += Pixel[0];
    PixelCount += 1;
}

int OctNode::ChildIndex(const std::uint8_t* Pixel) const {
    const int shift = 7 - Level;
    return ((Pixel[2] >> shift) & 1) << 2 | ((Pixel[1] >> shift) & 1) << 1 |
           ((Pixel[0] >> shift) & 1);
}

std::array<std::uint8_t, 3> OctNode::AverageColor() const {
    if (PixelCount == 0) {
        return {0, 0, 0};
    }
    return {static_cast<std::uint8_t>(BlueSum / PixelCount),
            static_cast<std::uint8_t>(GreenSum / PixelCount),
            static_cast<std::uint8_t>(RedSum / PixelCount)};
}

OctQuant::OctQuant(const BitmapView& Bitmap, std::int32_t MaxColors)
    : Height(Bitmap.Height), Width(Bitmap.Width), MaxColors(std::clamp(MaxColors, 1, 256)),
      Bitmap(Bitmap) {
    // Every node lies on the path from the root to some leaf, and a pixel adds at most one
    // leaf (with up to eight nodes) before its reduction, so the tree never needs more.
    NodeLimit = 1 + 8 * static_cast<std::size_t>(this->MaxColors + 1);
}

OctQuant::~OctQuant() = default;

bool OctQuant::StartTree() {
    DeleteTree();
    FLeafLevel = 8;
    try {
        Nodes.resize(NodeLimit + 1); // node 0 is never used: its number means none
    } catch (const std::bad_alloc&) {
        return false;
    }
    Root = CreateNode(0);
    return Root != 0 || Fail();
}

bool OctQuant::Fail() {
    DeleteTree();
    return false;
}

bool OctQuant::AddPixel(const std::uint8_t* Pixel) {
    if (!InsertColor(Root, Pixel)) {
        return false;
    }
    if (FLeafCount > MaxColors) {
        ReduceTree();
    }
    return true;
}

// A pixel that adds no node leaves the tree's shape and LeafCount alone and so triggers no
// reduction; only a reduction looks at the counts, and sums do not care about order. So a
// pixel whose path is known to exist (its cell holds its key) is only noted, and the notes are
// added along their paths before each reduction and at the end: the tree comes out exactly as
// if every pixel had been inserted in turn. A run of one colour is noted in one step.
bool OctQuant::BuildTree() {
    if (!StartTree()) {
        return false;
    }
    try {
        const std::size_t cells = std::size_t{1} << CellBits;
        CellKeys.assign(cells, NoKey);
        CellSums.assign(cells, PendingSums{});
        CellListed.assign(cells, 0);
        ListedCells.clear();
        ListedCells.reserve(cells);
    } catch (const std::bad_alloc&) {
        return Fail();
    }
    const std::uint32_t* const keys = CellKeys.data();
    PendingSums* const sums = CellSums.data();
    std::uint32_t mask = KeyMask(FLeafLevel);
    bool oneColor = OneColorCells(); // in a local, as the loop's calls could change the member
    if (Bitmap.Bits != nullptr) {
        for (std::int32_t r = 0; r < Height; ++r) {
            const std::uint8_t* p = Bitmap.Row(r);
            const std::uint8_t* const end = p + 3 * static_cast<std::ptrdiff_t>(std::max(Width, 0));
            while (p < end) {
                // One pixel, or a run of one colour, at a time.
                const std::uint8_t* q = p + 3;
                if (q < end && SameColor(q, p)) {
                    q = RunEnd<3>(p, end);
                }
                const std::int64_t n = (q - p) / 3;
                const std::uint32_t key = Packed(p) & mask;
                const std::size_t set = CellSet(key);
                const std::size_t cell = set + (keys[set] != key); // no guess which of the two
                if (keys[cell] == key) [[likely]] {
                    PendingSums& s = sums[cell];
                    if (s.Count == 0) {
                        ListCell(cell);
                    }
                    s.Count += n;
                    if (!oneColor) {
                        s.Red += p[2] * n;
                        s.Green += p[1] * n;
                        s.Blue += p[0] * n;
                    }
                } else {
                    if (!AddNewPixels(p, key, set, {n, p[2] * n, p[1] * n, p[0] * n})) {
                        return Fail();
                    }
                    mask = KeyMask(FLeafLevel);
                    oneColor = OneColorCells();
                }
                p = q;
            }
        }
    }
    FlushPending();
    std::vector<std::uint32_t>().swap(CellKeys);
    std::vector<PendingSums>().swap(CellSums);
    std::vector<std::uint8_t>().swap(CellListed);
    std::vector<std::uint32_t>().swap(ListedCells);
    return true;
}

bool OctQuant::BuildTreeStraight() {
    if (!StartTree()) {
        return false;
    }
    if (Bitmap.Bits == nullptr) {
        return true;
    }
    for (std::int32_t r = 0; r < Height; ++r) {
        const std::uint8_t* row = Bitmap.Row(r);
        for (std::int32_t c = 0; c < Width; ++c) {
            if (!AddPixel(row + 3 * static_cast<std::ptrdiff_t>(c))) {
                return Fail();
            }
        }
    }
    return true;
}

void OctQuant::ListCell(std::size_t Cell) {
    if (CellListed[Cell] == 0) {
        CellListed[Cell] = 1;
        ListedCells.push_back(static_cast<std::uint32_t>(Cell));
    }
}

// The first of the two cells where Key may be.
std::size_t OctQuant::CellSet(std::uint32_t Key) const {
    const std::size_t sets = CellKeys.size() / 2;
    return 2 * ((std::uint64_t{Key} * 0x9E3779B1u) >> (33 - CellBits) & (sets - 1));
}

void OctQuant::Pend(std::size_t Cell, const PendingSums& Run) {
    PendingSums& sums = CellSums[Cell];
    if (sums.Count == 0) {
        ListCell(Cell);
    }
    sums.Count += Run.Count;
    sums.Red += Run.Red;
    sums.Green += Run.Green;
    sums.Blue += Run.Blue;
}

// Pixels of the colour at Pixel, Key's cell unknown: the first is inserted in turn, and the cell
// it now has is kept for the rest. Cell is the first of the two where Key may go.
bool OctQuant::AddNewPixels(const std::uint8_t* Pixel, std::uint32_t Key, std::size_t Cell,
                            const PendingSums& Run) {
    if (CellSums[Cell + 1].Count < CellSums[Cell].Count) {
        ++Cell; // the one with fewer pixels waiting makes way
    }
    Flush(Cell);
    if (!InsertColor(Root, Pixel)) {
        return false;
    }
    if (FLeafCount > MaxColors) {
        FlushPending();
        const std::int32_t leafLevel = FLeafLevel;
        ReduceTree();
        if (FLeafLevel != leafLevel) {
            // Keys are now cut shorter, and an old key could pass for a new one of another
            // cell. The rest of the run still shares the first pixel's (shorter) path.
            std::fill(CellKeys.begin(), CellKeys.end(), NoKey);
            Key = Packed(Pixel) & KeyMask(FLeafLevel);
            Cell = CellSet(Key);
        }
    }
    CellKeys[Cell] = Key;
    if (Run.Count > 1) {
        Pend(Cell, {Run.Count - 1, Run.Red - Pixel[2], Run.Green - Pixel[1], Run.Blue - Pixel[0]});
    }
    return true;
}

void OctQuant::Flush(std::size_t Cell) {
    PendingSums& sums = CellSums[Cell];
    if (sums.Count != 0) {
        if (OneColorCells()) { // the sums follow from the count, and only it was kept
            const std::uint32_t key = CellKeys[Cell];
            sums.Red = (key >> 16) * sums.Count;
            sums.Green = (key >> 8 & 0xFF) * sums.Count;
            sums.Blue = (key & 0xFF) * sums.Count;
        }
        AddAlong(ColorCode(CellKeys[Cell]), sums);
        sums = PendingSums{};
    }
}

void OctQuant::FlushPending() {
    for (const std::uint32_t cell : ListedCells) {
        Flush(cell);
        CellListed[cell] = 0;
    }
    ListedCells.clear();
}

void OctQuant::AddAlong(std::uint32_t Code, const PendingSums& Sums) {
    for (NodeRef ref = Root; ref != 0;) {
        OctNode& node = Nodes[ref];
        node.PixelCount += Sums.Count;
        node.RedSum += Sums.Red;
        node.GreenSum += Sums.Green;
        node.BlueSum += Sums.Blue;
        if (IsTerminal(node)) {
            break;
        }
        ref = node.Children[(Code >> (21 - 3 * node.Level)) & 7];
    }
}

NodeRef OctQuant::CreateNode(std::int32_t Level) {
    NodeRef ref;
    if (FreeNodes != 0) {
        ref = FreeNodes;
        FreeNodes = Nodes[ref].NextReducible;
    } else if (FreshNodes < Nodes.size()) {
        ref = FreshNodes++;
    } else {
        return 0;
    }
    const bool leaf = Level >= FLeafLevel;
    Nodes[ref] = OctNode(Level, leaf);
    // Counted only once it exists, so a failed insertion leaves LeafCount true to the tree.
    if (leaf) {
        ++FLeafCount;
    }
    return ref;
}

bool OctQuant::InsertColor(NodeRef Ref, const std::uint8_t* Pixel) {
    for (;;) {
        OctNode& node = Nodes[Ref];
        node.AddColor(Pixel);
        if (node.IsLeaf || node.Level >= FLeafLevel) {
            return true;
        }
        NodeRef& child = node.Children[node.ChildIndex(Pixel)];
        if (child == 0) {
            child = CreateNode(node.Level + 1);
            if (child == 0) {
                return false;
            }
            ++node.ChildCount;
        }
        if (node.ChildCount > 1 && !node.InReducibleList) {
            MarkReducible(Ref);
        }
        Ref = child;
    }
}

void OctQuant::MarkReducible(NodeRef Ref) {
    OctNode& node = Nodes[Ref];
    NodeRef& head = ReducibleLists[node.Level];
    node.NextReducible = head;
    if (head != 0) {
        Nodes[head].PrevReducible = Ref;
    }
    head = Ref;
    node.InReducibleList = true;
}

NodeRef OctQuant::PickReducible() {
    int level = FLeafLevel - 1;
    while (level >= 0 && ReducibleLists[level] == 0) {
        --level;
    }
    if (level < 0) {
        return 0; // a single leaf: nothing to fold
    }
    // The fewest pixels; among equals the one nearest the head, the most recently listed.
    NodeRef best = ReducibleLists[level];
    for (NodeRef n = Nodes[best].NextReducible; n != 0; n = Nodes[n].NextReducible) {
        if (Nodes[n].PixelCount < Nodes[best].PixelCount) {
            best = n;
        }
    }
    OctNode& node = Nodes[best];
    if (node.PrevReducible == 0) {
        ReducibleLists[level] = node.NextReducible;
    } else {
        Nodes[node.PrevReducible].NextReducible = node.NextReducible;
    }
    if (node.NextReducible != 0) {
        Nodes[node.NextReducible].PrevReducible = node.PrevReducible;
    }
    node.NextReducible = 0;
    node.PrevReducible = 0;
    node.InReducibleList = false;
    return best;
}

void OctQuant::DeleteSubtree(NodeRef Ref) {
    if (Ref == 0) {
        return;
    }
    OctNode& node = Nodes[Ref];
    for (const NodeRef child : node.Children) {
        DeleteSubtree(child);
    }
    if (node.IsLeaf) {
        --FLeafCount;
    }
    node.NextReducible = FreeNodes;
    FreeNodes = Ref;
}

void OctQuant::ReduceTree() {
    const NodeRef ref = PickReducible();
    if (ref == 0) {
        return;
    }
    OctNode& n = Nodes[ref];
    for (NodeRef& child : n.Children) {
        if (child != 0) {
            DeleteSubtree(child);
            child = 0;
            --n.ChildCount;
        }
    }
    n.IsLeaf = true;
    ++FLeafCount;
    if (n.Level < FLeafLevel - 1) {
        FLeafLevel = n.Level + 1;
    }
}

void OctQuant::NumberLeaves(NodeRef Ref, std::int32_t& Counter) {
    if (Ref == 0) {
        return;
    }
    OctNode& node = Nodes[Ref];
    if (IsTerminal(node)) {
        if (Counter < static_cast<std::int32_t>(Palette.size())) {
            Palette[static_cast<std::size_t>(Counter)] = node.AverageColor();
        }
        node.ColorIndex = Counter;
        ++Counter;
        return;
    }
    for (const NodeRef child : node.Children) {
        NumberLeaves(child, Counter);
    }
}

void OctQuant::GetPalette(std::span<std::uint8_t, 768> Out) {
    std::int32_t counter = 0;
    NumberLeaves(Root, counter);
    for (std::int32_t i = 0; i < counter && i < 256; ++i) {
        const auto& bgr = Palette[static_cast<std::size_t>(i)];
        Out[3 * i] = bgr[2];
        Out[3 * i + 1] = bgr[1];
        Out[3 * i + 2] = bgr[0];
    }
    TopIndex.clear();
    if (Root == 0) {
        return;
    }
    try {
        TopIndex.resize(std::size_t{1} << 12);
    } catch (const std::bad_alloc&) {
        return; // PaletteIndex then walks from the root, to the same answers
    }
    for (std::uint32_t top = 0; top < TopIndex.size(); ++top) {
        const NodeRef end = Walk(Root, top << 12, 4);
        TopIndex[top] = end == 0 ? TopEntry
                        : IsTerminal(Nodes[end])
                            ? static_cast<NodeRef>(TopEntry | Nodes[end].ColorIndex)
                            : end;
    }
}

// Where the path of Code ends below Node: at a terminal node, or at level Depth, whichever
// comes first; 0 for a root that has seen no pixel. A colour the tree was not fed follows its
// own path as far as that exists, then the lowest-numbered child.
NodeRef OctQuant::Walk(NodeRef Ref, std::uint32_t Code, int Depth) const {
    const OctNode* node = &Nodes[Ref];
    const int stop = 21 - 3 * std::min(Depth, FLeafLevel);
    // The level follows from the step, so each step waits only for the child's number.
    for (int shift = 21 - 3 * node->Level; !node->IsLeaf && shift != stop; shift -= 3) {
        NodeRef next = node->Children[(Code >> shift) & 7];
        if (next == 0) {
            const auto& kids = node->Children;
            const auto found =
                std::find_if(kids.begin(), kids.end(), [](NodeRef N) { return N != 0; });
            if (found == kids.end()) {
                return 0;
            }
            next = *found;
        }
        Ref = next;
        node = &Nodes[next];
    }
    return Ref;
}

std::int32_t OctQuant::FindIndex(NodeRef Ref, const std::uint8_t* Pixel) const {
    if (Ref == 0) {
        return 0;
    }
    const NodeRef end = Walk(Ref, ColorCode(Pixel), 8);
    return end == 0 ? 0 : Nodes[end].ColorIndex;
}

std::int32_t OctQuant::PaletteIndex(const std::uint8_t* Pixel) const {
    if (TopIndex.empty()) {
        return FindIndex(Root, Pixel);
    }
    const std::uint32_t code = ColorCode(Pixel);
    const NodeRef top = TopIndex[code >> 12];
    if ((top & TopEntry) != 0) {
        return top & ~TopEntry;
    }
    const NodeRef end = Walk(top, code, 8);
    return end == 0 ? 0 : Nodes[end].ColorIndex;
}

void OctQuant::DeleteTree() {
    TopIndex.clear();
    DeleteSubtree(Root);
    Root = 0;
    ReducibleLists = {};
    FreeNodes = 0;
    FreshNodes = 1;
    std::vector<OctNode>().swap(Nodes);
}

} // namespace gif
