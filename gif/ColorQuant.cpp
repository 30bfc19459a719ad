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
    : Height_(Bitmap.Height), Width_(Bitmap.Width), MaxColors_(std::clamp(MaxColors, 1, 256)),
      Bitmap_(Bitmap) {
    // Every node lies on the path from the root to some leaf, and a pixel adds at most one
    // leaf (with up to eight nodes) before its reduction, so the tree never needs more.
    NodeLimit_ = 1 + 8 * static_cast<std::size_t>(MaxColors_ + 1);
}

OctQuant::~OctQuant() = default;

bool OctQuant::StartTree() {
    DeleteTree();
    LeafLevel_ = 8;
    try {
        Nodes_.resize(NodeLimit_ + 1); // node 0 is never used: its number means none
    } catch (const std::bad_alloc&) {
        return false;
    }
    Root_ = CreateNode(0);
    return Root_ != 0 || Fail();
}

bool OctQuant::Fail() {
    DeleteTree();
    return false;
}

bool OctQuant::AddPixel(const std::uint8_t* Pixel) {
    if (!InsertColor(Root_, Pixel)) {
        return false;
    }
    if (LeafCount_ > MaxColors_) {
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
        const std::size_t cells = std::size_t{1} << CellBits_;
        CellKeys_.assign(cells, NoKey);
        CellSums_.assign(cells, PendingSums{});
        CellListed_.assign(cells, 0);
        ListedCells_.clear();
        ListedCells_.reserve(cells);
    } catch (const std::bad_alloc&) {
        return Fail();
    }
    const std::uint32_t* const keys = CellKeys_.data();
    PendingSums* const sums = CellSums_.data();
    std::uint32_t mask = KeyMask(LeafLevel_);
    bool oneColor = OneColorCells(); // in a local, as the loop's calls could change the member
    if (Bitmap_.Bits != nullptr) {
        for (std::int32_t r = 0; r < Height_; ++r) {
            const std::uint8_t* p = Bitmap_.Row(r);
            const std::uint8_t* const end =
                p + 3 * static_cast<std::ptrdiff_t>(std::max(Width_, 0));
            while (p < end) {
                // One pixel, or a run of one colour, at a time.
                const std::uint8_t* q = p + 3;
                if (q < end && SameColor(q, p)) {
                    q = RunEnd<3>(p, end);
                }
                const std::int64_t n = (q - p) / 3;
                const std::uint32_t key = Packed(p) & mask;
                const std::size_t first = FirstCellFor(key);
                const std::size_t cell = first + (keys[first] != key); // no guess which of the two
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
                    if (!AddNewPixels(p, key, first, {n, p[2] * n, p[1] * n, p[0] * n})) {
                        return Fail();
                    }
                    mask = KeyMask(LeafLevel_);
                    oneColor = OneColorCells();
                }
                p = q;
            }
        }
    }
    AddAllPending();
    std::vector<std::uint32_t>().swap(CellKeys_);
    std::vector<PendingSums>().swap(CellSums_);
    std::vector<std::uint8_t>().swap(CellListed_);
    std::vector<std::uint32_t>().swap(ListedCells_);
    return true;
}

void OctQuant::ListCell(std::size_t Cell) {
    if (CellListed_[Cell] == 0) {
        CellListed_[Cell] = 1;
        ListedCells_.push_back(static_cast<std::uint32_t>(Cell));
    }
}

// The first of the two cells where Key may be.
std::size_t OctQuant::FirstCellFor(std::uint32_t Key) const {
    const std::size_t sets = CellKeys_.size() / 2;
    return 2 * ((std::uint64_t{Key} * 0x9E3779B1u) >> (33 - CellBits_) & (sets - 1));
}

void OctQuant::Pend(std::size_t Cell, const PendingSums& Run) {
    PendingSums& sums = CellSums_[Cell];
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
    if (CellSums_[Cell + 1].Count < CellSums_[Cell].Count) {
        ++Cell; // the one with fewer pixels waiting makes way
    }
    AddPendingCell(Cell);
    if (!InsertColor(Root_, Pixel)) {
        return false;
    }
    if (LeafCount_ > MaxColors_) {
        AddAllPending();
        const std::int32_t leafLevel = LeafLevel_;
        ReduceTree();
        if (LeafLevel_ != leafLevel) {
            // Keys are now cut shorter, and an old key could pass for a new one of another
            // cell. The rest of the run still shares the first pixel's (shorter) path.
            std::fill(CellKeys_.begin(), CellKeys_.end(), NoKey);
            Key = Packed(Pixel) & KeyMask(LeafLevel_);
            Cell = FirstCellFor(Key);
        }
    }
    CellKeys_[Cell] = Key;
    if (Run.Count > 1) {
        Pend(Cell, {Run.Count - 1, Run.Red - Pixel[2], Run.Green - Pixel[1], Run.Blue - Pixel[0]});
    }
    return true;
}

// The pixels waiting in Cell go along their path into the tree, and the cell is empty again.
void OctQuant::AddPendingCell(std::size_t Cell) {
    PendingSums& sums = CellSums_[Cell];
    if (sums.Count != 0) {
        if (OneColorCells()) { // the sums follow from the count, and only it was kept
            const std::uint32_t key = CellKeys_[Cell];
            sums.Red = (key >> 16) * sums.Count;
            sums.Green = (key >> 8 & 0xFF) * sums.Count;
            sums.Blue = (key & 0xFF) * sums.Count;
        }
        AddAlong(ColorCode(CellKeys_[Cell]), sums);
        sums = PendingSums{};
    }
}

// Every cell that holds waiting pixels, as a reduction or the end of the picture needs.
void OctQuant::AddAllPending() {
    for (const std::uint32_t cell : ListedCells_) {
        AddPendingCell(cell);
        CellListed_[cell] = 0;
    }
    ListedCells_.clear();
}

void OctQuant::AddAlong(std::uint32_t Code, const PendingSums& Sums) {
    for (NodeRef ref = Root_; ref != 0;) {
        OctNode& node = Nodes_[ref];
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
    if (FreeNodes_ != 0) {
        ref = FreeNodes_;
        FreeNodes_ = Nodes_[ref].NextReducible;
    } else if (FreshNodes_ < Nodes_.size()) {
        ref = FreshNodes_++;
    } else {
        return 0;
    }
    const bool leaf = Level >= LeafLevel_;
    Nodes_[ref] = OctNode(Level, leaf);
    // Counted only once it exists, so a failed insertion leaves LeafCount true to the tree.
    if (leaf) {
        ++LeafCount_;
    }
    return ref;
}

bool OctQuant::InsertColor(NodeRef Ref, const std::uint8_t* Pixel) {
    for (;;) {
        OctNode& node = Nodes_[Ref];
        node.AddColor(Pixel);
        if (node.IsLeaf || node.Level >= LeafLevel_) {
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
    OctNode& node = Nodes_[Ref];
    NodeRef& head = ReducibleLists_[node.Level];
    node.NextReducible = head;
    if (head != 0) {
        Nodes_[head].PrevReducible = Ref;
    }
    head = Ref;
    node.InReducibleList = true;
}

NodeRef OctQuant::PickReducible() {
    int level = LeafLevel_ - 1;
    while (level >= 0 && ReducibleLists_[level] == 0) {
        --level;
    }
    if (level < 0) {
        return 0; // a single leaf: nothing to fold
    }
    // The fewest pixels; among equals the one nearest the head, the most recently listed.
    NodeRef best = ReducibleLists_[level];
    for (NodeRef n = Nodes_[best].NextReducible; n != 0; n = Nodes_[n].NextReducible) {
        if (Nodes_[n].PixelCount < Nodes_[best].PixelCount) {
            best = n;
        }
    }
    OctNode& node = Nodes_[best];
    if (node.PrevReducible == 0) {
        ReducibleLists_[level] = node.NextReducible;
    } else {
        Nodes_[node.PrevReducible].NextReducible = node.NextReducible;
    }
    if (node.NextReducible != 0) {
        Nodes_[node.NextReducible].PrevReducible = node.PrevReducible;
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
    OctNode& node = Nodes_[Ref];
    for (const NodeRef child : node.Children) {
        DeleteSubtree(child);
    }
    if (node.IsLeaf) {
        --LeafCount_;
    }
    node.NextReducible = FreeNodes_;
    FreeNodes_ = Ref;
}

void OctQuant::ReduceTree() {
    const NodeRef ref = PickReducible();
    if (ref == 0) {
        return;
    }
    OctNode& n = Nodes_[ref];
    for (NodeRef& child : n.Children) {
        if (child != 0) {
            DeleteSubtree(child);
            child = 0;
            --n.ChildCount;
        }
    }
    n.IsLeaf = true;
    ++LeafCount_;
    if (n.Level < LeafLevel_ - 1) {
        LeafLevel_ = n.Level + 1;
    }
}

void OctQuant::NumberLeaves(NodeRef Ref, std::int32_t& Counter) {
    if (Ref == 0) {
        return;
    }
    OctNode& node = Nodes_[Ref];
    if (IsTerminal(node)) {
        if (Counter < static_cast<std::int32_t>(Palette_.size())) {
            Palette_[static_cast<std::size_t>(Counter)] = node.AverageColor();
        }
        node.ColorIndex = Counter;
        ++Counter;
        return;
    }
    for (const NodeRef child : node.Children) {
        NumberLeaves(child, Counter);
    }
}

void OctQuant::GetPalette(std::span<std::uint8_t, PaletteBytes> Palette) {
    std::int32_t counter = 0;
    NumberLeaves(Root_, counter);
    for (std::int32_t i = 0; i < counter && i < 256; ++i) {
        const auto& bgr = Palette_[static_cast<std::size_t>(i)];
        Palette[3 * i] = bgr[2];
        Palette[3 * i + 1] = bgr[1];
        Palette[3 * i + 2] = bgr[0];
    }
    TopIndex_.clear();
    if (Root_ == 0) {
        return;
    }
    try {
        TopIndex_.resize(std::size_t{1} << 12);
    } catch (const std::bad_alloc&) {
        return; // PaletteIndex then walks from the root, to the same answers
    }
    for (std::uint32_t top = 0; top < TopIndex_.size(); ++top) {
        const NodeRef end = Walk(Root_, top << 12, 4);
        TopIndex_[top] = end == 0 ? TopEntry
                         : IsTerminal(Nodes_[end])
                             ? static_cast<NodeRef>(TopEntry | Nodes_[end].ColorIndex)
                             : end;
    }
}

// Where the path of Code ends below Node: at a terminal node, or at level Depth, whichever
// comes first; 0 for a root that has seen no pixel. A colour the tree was not fed follows its
// own path as far as that exists, then the lowest-numbered child.
NodeRef OctQuant::Walk(NodeRef Ref, std::uint32_t Code, int Depth) const {
    const OctNode* node = &Nodes_[Ref];
    const int stop = 21 - 3 * std::min(Depth, LeafLevel_);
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
        node = &Nodes_[next];
    }
    return Ref;
}

std::int32_t OctQuant::FindIndex(NodeRef Ref, const std::uint8_t* Pixel) const {
    if (Ref == 0) {
        return 0;
    }
    const NodeRef end = Walk(Ref, ColorCode(Pixel), 8);
    return end == 0 ? 0 : Nodes_[end].ColorIndex;
}

std::int32_t OctQuant::PaletteIndex(const std::uint8_t* Pixel) const {
    if (TopIndex_.empty()) {
        return FindIndex(Root_, Pixel);
    }
    const std::uint32_t code = ColorCode(Pixel);
    const NodeRef top = TopIndex_[code >> 12];
    if ((top & TopEntry) != 0) {
        return top & ~TopEntry;
    }
    const NodeRef end = Walk(top, code, 8);
    return end == 0 ? 0 : Nodes_[end].ColorIndex;
}

void OctQuant::DeleteTree() {
    TopIndex_.clear();
    DeleteSubtree(Root_);
    Root_ = 0;
    ReducibleLists_ = {};
    FreeNodes_ = 0;
    FreshNodes_ = 1;
    std::vector<OctNode>().swap(Nodes_);
}

} // namespace gif
