#pragma once
// The image component's bitmap: a 24-bit picture kept as what was drawn on it, whose pixels are
// made where and when they are looked at.

#include "Bitmap.h" // the encoder's view of a picture
#include "Canvas.h"
#include "Graphics.h"

#include <QImage>
#include <QSize>
#include <climits>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

namespace platform {

class TPictureStore;

class TBitmap {
public:
    TBitmap();
    ~TBitmap();
    TBitmap(const TBitmap&) = delete;
    TBitmap& operator=(const TBitmap&) = delete;

    [[nodiscard]] int Width() const { return Width_; }
    [[nodiscard]] int Height() const { return Height_; }
    // A newly sized picture is white. A size of which either number is 0 holds no pixels but
    // still reports both numbers. A picture wider or taller than a GIF file can be holds only
    // its top-left part, at most HeldSide pixels each way, and still reports its whole size.
    void SetSize(int Width, int Height);
    static constexpr int HeldSide = 2048;
    // The part that has pixels: the whole picture but for one too large for a GIF file.
    [[nodiscard]] QSize HeldSize() const { return Want_.Held; }
    void SetWidth(int Width) { SetSize(Width, Height_); }
    void SetHeight(int Height) { SetSize(Width_, Height); }

    // Takes over Source's picture (size and pixels); the drawing surface stays.
    void Assign(const TBitmap& Source);

    // Pixels are kept at 24 bits throughout; this only makes sure of it.
    void SetPixelFormat24();

    // Fills the whole picture.
    void FillAll(TColor Color);

    TCanvas& Canvas() { return Canvas_; }
    // Rows top down, three bytes a pixel in the order blue, green, red. The picture is made
    // when it is looked at: only where it differs from the one made last, whose pixels are
    // kept. Whoever writes into the image makes its pixels the picture.
    [[nodiscard]] const QImage& Image() const {
        SettleAll();
        return Image_;
    }
    // The same image, made at least in the rows of Shown: what a view of that part needs.
    [[nodiscard]] const QImage& ImageFor(const QRect& Shown) const {
        Shown_ = {Shown.top(), Shown.bottom()};
        Settle(Shown.top(), Shown.bottom());
        return Image_;
    }
    [[nodiscard]] QImage& Image();
    // The picture as the GIF writer reads it; throws the writer's size error for a picture
    // too large for a GIF file, of which only a part is held.
    [[nodiscard]] gif::BitmapView View() const;

private:
    friend class TCanvas;
    // A picture as a start colour and what was drawn on it since, in order.
    struct Recipe {
        QSize Held;
        TColor Start = clWhite;
        std::vector<TDrawing> Drawings;
    };
    void Add(TDrawing D);
    // Makes the pixels follow Want_ in the rows from Top to Bottom.
    void Settle(int Top = 0, int Bottom = INT_MAX) const;
    void SettleAll() const;
    // Takes Want_ as what the pixels show, with the rows in which they differ marked stale.
    void Follow() const;
    void MarkStale(const std::vector<QRect>& Bands) const;
    // The rows above Height whose pixels are made, first and last: those not in Stale_.
    [[nodiscard]] std::vector<std::pair<int, int>> MadeRows(int Height) const;
    // Image_ of the held size on Store_, keeping the pixels both sizes share when Keep.
    void Reshape(QSize Size, bool Keep) const;
    // Image_ with no room between its rows.
    void Tighten() const;
    void Wrap(QSize Size, qsizetype Stride) const;
    void Make(const std::vector<QRect>& Areas) const;

    int Width_ = 0;
    int Height_ = 0;
    Recipe Want_;                        // the picture
    mutable std::optional<Recipe> Made_; // what the pixels show; none when they are the picture
    mutable bool Pending_ = false;       // Want_ changed since the pixels were made
    // Rows, first and last, whose pixels are yet to be made for Made_: a picture is made as
    // far as it is looked at, so a paste shows once the rows in view are drawn.
    mutable std::vector<std::pair<int, int>> Stale_;
    // Rows, first and last, that a view looked at last: those worth moving when the rows
    // widen. None at first.
    mutable std::pair<int, int> Shown_{0, -1};
    mutable std::shared_ptr<TPictureStore> Store_;
    mutable QImage Image_; // on Store_ unless someone shares it; null without pixels
    mutable TCanvas Canvas_;
};

} // namespace platform
