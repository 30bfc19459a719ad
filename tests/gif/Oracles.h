#pragma once
// The quantizer's plain reference path, which its fast path must equal: the tree fed pixel by
// pixel and checked after each. For the tests only; the program never calls it.

#include "ColorQuant.h"

#include <cstddef>
#include <cstdint>
#include <set>
#include <string>

namespace gif {

// Reaches into the tree: feeds it pixel by pixel and checks what must hold after every pixel.
struct OctQuantProbe {
    // The tree built by inserting one pixel after another, without BuildTree's shortcuts.
    // BuildTree must give exactly this result.
    [[nodiscard]] static bool BuildTreeStraight(OctQuant& Q) {
        if (!Q.StartTree()) {
            return false;
        }
        if (Q.Bitmap_.Bits == nullptr) {
            return true;
        }
        for (std::int32_t r = 0; r < Q.Height_; ++r) {
            const std::uint8_t* row = Q.Bitmap_.Row(r);
            for (std::int32_t c = 0; c < Q.Width_; ++c) {
                if (!Q.AddPixel(row + 3 * static_cast<std::ptrdiff_t>(c))) {
                    return Q.Fail();
                }
            }
        }
        return true;
    }
    static bool Start(OctQuant& Q) { return Q.StartTree(); }
    static bool Add(OctQuant& Q, const std::uint8_t* Pixel) { return Q.AddPixel(Pixel); }
    static void SetNodeLimit(OctQuant& Q, std::size_t Limit) { Q.NodeLimit_ = Limit; }
    static std::size_t NodeLimit(const OctQuant& Q) { return Q.NodeLimit_; }
    static void SetCellBits(OctQuant& Q, int Bits) { Q.CellBits_ = Bits; }
    // The answer of the walk from the root, without the flattened top levels.
    static std::int32_t WalkIndex(const OctQuant& Q, const std::uint8_t* Pixel) {
        return Q.FindIndex(Q.Root_, Pixel);
    }
    static std::int64_t RootPixels(const OctQuant& Q) {
        return Q.Root_ != 0 ? Q.Nodes_[Q.Root_].PixelCount : -1;
    }

    // Empty when every invariant holds, otherwise the first one found broken.
    static std::string Check(const OctQuant& Q, std::int64_t PixelsFed) {
        if (Q.Root_ == 0) {
            return "no root";
        }
        Walk w(Q);
        w.Visit(Q.Root_, 0, false);
        if (!w.Error.empty()) {
            return w.Error;
        }
        if (Q.Nodes_[Q.Root_].PixelCount != PixelsFed) {
            return "root counts " + std::to_string(Q.Nodes_[Q.Root_].PixelCount) + " pixels";
        }
        if (Q.LeafCount_ != w.Leaves || Q.LeafCount_ != w.Terminals) {
            return "LeafCount " + std::to_string(Q.LeafCount_) + ", leaves " +
                   std::to_string(w.Leaves) + ", terminals " + std::to_string(w.Terminals);
        }
        if (Q.LeafCount_ > Q.MaxColors_) {
            return "more leaves than MaxColors";
        }
        if (Q.LeafLevel_ < 1 || Q.LeafLevel_ > 8) {
            return "LeafLevel out of range";
        }
        std::size_t listed = 0;
        for (int level = 0; level < 8; ++level) {
            NodeRef prev = 0;
            for (NodeRef r = Q.ReducibleLists_[level]; r != 0; r = Q.Nodes_[r].NextReducible) {
                const OctNode& n = Q.Nodes_[r];
                if (n.PrevReducible != prev || n.Level != level || !n.InReducibleList ||
                    !w.Nodes.contains(r) || ++listed > w.Flagged) {
                    return "reducible list of level " + std::to_string(level) + " is broken";
                }
                prev = r;
            }
        }
        if (listed != w.Flagged) {
            return "a flagged node is missing from its list";
        }
        return {};
    }

private:
    struct Walk {
        explicit Walk(const OctQuant& Quant) : Q(Quant) {}

        const OctQuant& Q;
        std::set<NodeRef> Nodes;
        std::size_t Flagged = 0;
        int Leaves = 0;
        int Terminals = 0;
        std::string Error;

        void Fault(const OctNode& N, const std::string& What) {
            if (Error.empty()) {
                Error = "node at level " + std::to_string(N.Level) + ": " + What;
            }
        }

        void Visit(NodeRef Ref, int Level, bool BelowTerminal) {
            const OctNode& n = Q.Nodes_[Ref];
            if (!Nodes.insert(Ref).second) {
                return Fault(n, "reached twice");
            }
            const bool emptyRoot = Ref == Q.Root_ && n.PixelCount == 0;
            const bool terminal = !BelowTerminal && (n.IsLeaf || n.Level == Q.LeafLevel_);
            int kids = 0;
            std::int64_t count = 0, red = 0, green = 0, blue = 0;
            for (const NodeRef c : n.Children) {
                if (c != 0) {
                    ++kids;
                    count += Q.Nodes_[c].PixelCount;
                    red += Q.Nodes_[c].RedSum;
                    green += Q.Nodes_[c].GreenSum;
                    blue += Q.Nodes_[c].BlueSum;
                }
            }
            if (n.Level != Level) {
                Fault(n, "wrong Level");
            }
            if (n.ChildCount != kids) {
                Fault(n, "ChildCount differs from its children");
            }
            if (n.IsLeaf ? kids != 0 : (kids == 0 && !emptyRoot)) {
                Fault(n, n.IsLeaf ? "leaf with children" : "interior node without children");
            }
            if (n.PixelCount < 1 && !emptyRoot) {
                Fault(n, "no pixels");
            }
            if (n.InReducibleList != (!n.IsLeaf && kids >= 2)) {
                Fault(n, "InReducibleList wrong");
            }
            if (n.InReducibleList && n.Level >= Q.LeafLevel_) {
                Fault(n, "listed at or below LeafLevel");
            }
            if (n.Level >= Q.LeafLevel_ && kids > 1) {
                Fault(n, "branches at or below LeafLevel");
            }
            const bool exact = !n.IsLeaf && n.Level < Q.LeafLevel_;
            if (exact ? (count != n.PixelCount || red != n.RedSum || green != n.GreenSum ||
                         blue != n.BlueSum)
                      : count > n.PixelCount) {
                Fault(n, "sums do not cover its children");
            }
            Leaves += n.IsLeaf ? 1 : 0;
            Terminals += terminal ? 1 : 0;
            Flagged += n.InReducibleList ? 1 : 0;
            for (const NodeRef c : n.Children) {
                if (c != 0) {
                    Visit(c, Level + 1, BelowTerminal || terminal);
                }
            }
        }
    };
};

} // namespace gif
