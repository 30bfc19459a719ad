#include "ColorQuant.h"

#include <algorithm>
#include <cstring>
#include <new>

namespace gif {

namespace {

[[nodiscard]] bool SameColor(const std::uint8_t* a, const std::uint8_t* b) {
    return a[0] == b[0] && a[1] == b[1] && a[2] == b[2];
}

[[nodiscard]] std::uint64_t Load64(const std::uint8_t* p) {
    std::uint64_t v;
    std::memcpy(&v, p, sizeof v);
    return v;
}

// End of the run of pixels equal to the one at p, within [p, end). The pixels are equal as long
// as every byte equals the byte three before it, which can be tested eight bytes at a time.
[[nodiscard]] const std::uint8_t* RunEnd(const std::uint8_t* p, const std::uint8_t* end) {
    const std::uint8_t* q = p + 3;
    while (end - q >= 8 && Load64(q) == Load64(q - 3)) {
        q += 8;
    }
    while (q < end && *q == q[-3]) {
        ++q;
    }
    return p + (q - p) / 3 * 3;
}

} // namespace

void OctNode::AddColor(const std::uint8_t* Pixel) {
    RedSum += Pixel[2];
    GreenSum += Pixel[1];
    BlueSum += Pixel[0];
    PixelCount += 1;
}

void OctNode::AddColors(const std::uint8_t* Pixel, std::int64_t Count) {
    RedSum += Pixel[2] * Count;
    GreenSum += Pixel[1] * Count;
    BlueSum += Pixel[0] * Count;
    PixelCount += Count;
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
        Nodes.reserve(NodeLimit);
    } catch (const std::bad_alloc&) {
        return false;
    }
    Root = CreateNode(0);
    return Root != nullptr || Fail();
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

// The pixels of a run after its first follow a path that exists and ends in a terminal node:
// they add no node, list none and leave LeafCount alone, so they only add to the sums.
void OctQuant::AddRun(const std::uint8_t* Pixel, std::int64_t Count) {
    for (OctNode* node = Root; node != nullptr; node = node->Children[node->ChildIndex(Pixel)]) {
        node->AddColors(Pixel, Count);
        if (IsTerminal(*node)) {
            break;
        }
    }
}

bool OctQuant::BuildTree() {
    if (!StartTree()) {
        return false;
    }
    if (Bitmap.Bits == nullptr) {
        return true;
    }
    const std::uint8_t* runPixel = nullptr; // first pixel of the current run of one colour
    std::int64_t runRest = 0;               // its further pixels, not yet added
    for (std::int32_t r = 0; r < Height; ++r) {
        const std::uint8_t* p = Bitmap.Row(r);
        const std::uint8_t* const end = p + 3 * static_cast<std::ptrdiff_t>(std::max(Width, 0));
        while (p < end) {
            if (runPixel != nullptr && SameColor(p, runPixel)) {
                const std::uint8_t* q = RunEnd(p, end);
                runRest += (q - p) / 3;
                p = q;
                continue;
            }
            if (runRest != 0) {
                AddRun(runPixel, runRest);
                runRest = 0;
            }
            if (!AddPixel(p)) {
                return Fail();
            }
            runPixel = p;
            p += 3;
        }
    }
    if (runRest != 0) {
        AddRun(runPixel, runRest);
    }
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

OctNode* OctQuant::CreateNode(std::int32_t Level) {
    const bool leaf = Level >= FLeafLevel;
    OctNode* node;
    if (FreeNodes != nullptr) {
        node = FreeNodes;
        FreeNodes = node->NextReducible;
        *node = OctNode(Level, leaf);
    } else if (Nodes.size() < NodeLimit && Nodes.size() < Nodes.capacity()) {
        node = &Nodes.emplace_back(Level, leaf); // within the reserved size: nothing moves
    } else {
        return nullptr;
    }
    // Counted only once it exists, so a failed insertion leaves LeafCount true to the tree.
    if (leaf) {
        ++FLeafCount;
    }
    return node;
}

bool OctQuant::InsertColor(OctNode* Node, const std::uint8_t* Pixel) {
    for (;;) {
        Node->AddColor(Pixel);
        if (Node->IsLeaf || Node->Level >= FLeafLevel) {
            return true;
        }
        OctNode*& child = Node->Children[Node->ChildIndex(Pixel)];
        if (child == nullptr) {
            child = CreateNode(Node->Level + 1);
            if (child == nullptr) {
                return false;
            }
            ++Node->ChildCount;
        }
        if (Node->ChildCount > 1 && !Node->InReducibleList) {
            MarkReducible(Node);
        }
        Node = child;
    }
}

void OctQuant::MarkReducible(OctNode* Node) {
    OctNode*& head = ReducibleLists[Node->Level];
    Node->NextReducible = head;
    if (head != nullptr) {
        head->PrevReducible = Node;
    }
    head = Node;
    Node->InReducibleList = true;
}

OctNode* OctQuant::PickReducible() {
    int level = FLeafLevel - 1;
    while (level >= 0 && ReducibleLists[level] == nullptr) {
        --level;
    }
    if (level < 0) {
        return nullptr; // a single leaf: nothing to fold
    }
    // The fewest pixels; among equals the one nearest the head, the most recently listed.
    OctNode* best = ReducibleLists[level];
    for (OctNode* n = best->NextReducible; n != nullptr; n = n->NextReducible) {
        if (n->PixelCount < best->PixelCount) {
            best = n;
        }
    }
    if (best->PrevReducible == nullptr) {
        ReducibleLists[level] = best->NextReducible;
    } else {
        best->PrevReducible->NextReducible = best->NextReducible;
    }
    if (best->NextReducible != nullptr) {
        best->NextReducible->PrevReducible = best->PrevReducible;
    }
    best->NextReducible = nullptr;
    best->PrevReducible = nullptr;
    best->InReducibleList = false;
    return best;
}

void OctQuant::DeleteSubtree(OctNode* Node) {
    if (Node == nullptr) {
        return;
    }
    for (OctNode* child : Node->Children) {
        DeleteSubtree(child);
    }
    if (Node->IsLeaf) {
        --FLeafCount;
    }
    Node->NextReducible = FreeNodes;
    FreeNodes = Node;
}

void OctQuant::ReduceTree() {
    OctNode* n = PickReducible();
    if (n == nullptr) {
        return;
    }
    for (OctNode*& child : n->Children) {
        if (child != nullptr) {
            DeleteSubtree(child);
            child = nullptr;
            --n->ChildCount;
        }
    }
    n->IsLeaf = true;
    ++FLeafCount;
    if (n->Level < FLeafLevel - 1) {
        FLeafLevel = n->Level + 1;
    }
}

void OctQuant::NumberLeaves(OctNode* Node, std::int32_t& Counter) {
    if (Node == nullptr) {
        return;
    }
    if (IsTerminal(*Node)) {
        if (Counter < static_cast<std::int32_t>(Palette.size())) {
            Palette[static_cast<std::size_t>(Counter)] = Node->AverageColor();
        }
        Node->ColorIndex = Counter;
        ++Counter;
        return;
    }
    for (OctNode* child : Node->Children) {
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
}

std::int32_t OctQuant::FindIndex(const OctNode* Node, const std::uint8_t* Pixel) const {
    if (Node == nullptr) {
        return 0;
    }
    while (!IsTerminal(*Node)) {
        const OctNode* next = Node->Children[Node->ChildIndex(Pixel)];
        if (next == nullptr) {
            // A colour the tree was not fed: its path ends here.
            const auto& kids = Node->Children;
            const auto found = std::find_if(kids.begin(), kids.end(),
                                            [](const OctNode* n) { return n != nullptr; });
            if (found == kids.end()) {
                return 0; // a root that has seen no pixel
            }
            next = *found;
        }
        Node = next;
    }
    return Node->ColorIndex;
}

std::int32_t OctQuant::PaletteIndex(const std::uint8_t* Pixel) const {
    return FindIndex(Root, Pixel);
}

void OctQuant::DeleteTree() {
    DeleteSubtree(Root);
    Root = nullptr;
    ReducibleLists = {};
    FreeNodes = nullptr;
    std::vector<OctNode>().swap(Nodes);
}

} // namespace gif
