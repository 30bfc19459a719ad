#pragma once
// The image component: a 24-bit bitmap with a drawing surface, a preview of it at natural size
// from the top-left corner, and saving as a GIF file.

#include "Bitmap.h"
#include "GlyphRaster.h"
#include "Graphics.h"

#include <QHash>
#include <QImage>
#include <QWidget>
#include <climits>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace gif {
class OutStream;
}

namespace platform {

class TBitmap;
class TDragFolder;

struct TBrush {
    TColor Color = clWhite;
    bool Solid = true; // a solid brush fills a text cell before its glyphs are drawn
    bool operator==(const TBrush&) const = default;
};

// One drawing on a picture, kept so that the picture can be drawn again where it changes.
struct TDrawing {
    QString Text; // drawn with Font at (X, Y); empty for a fill of Area
    int X = 0, Y = 0;
    TFont Font;
    TBrush Brush;
    QRect Area; // the fill, or every pixel that the text's drawing can touch
    bool operator==(const TDrawing& Other) const {
        return X == Other.X && Y == Other.Y && Area == Other.Area && Brush == Other.Brush &&
               Text == Other.Text && Font.Color == Other.Font.Color && Font.Font == Other.Font.Font;
    }
};

// The drawing surface of a bitmap. Its font and brush belong to the surface, not to the
// picture, so they stay when the bitmap takes over another picture.
class TCanvas {
public:
    TFont Font;
    TBrush Brush;

    // Draws S with the font and its colour, the text cell's top-left corner at (X, Y); tabs
    // are drawn as the font's glyph for code 9, in place. With a solid brush the cell (the
    // string's advance by the font's ascent + descent) is filled first. Clipped to the picture.
    void TextOut(int X, int Y, const QString& S);
    // The advance of S as TextOut draws it.
    [[nodiscard]] int TextWidth(const QString& S);
    // How far right of X TextOut puts ink for S: its glyphs, italic overhang included, and
    // its underline or strike-out. The brush's fill of the cell does not count.
    [[nodiscard]] int DrawnWidth(const QString& S);
    void FillRect(const QRect& R);

private:
    friend class TBitmap;
    explicit TCanvas(TBitmap& Owner) : Owner_(Owner) {}

    // Draws D into Image, only inside Clip. Text that Glyphs_ can draw is drawn through it,
    // other text through QPainter.
    void Draw(const TDrawing& D, QImage& Image, const QRect& Clip);
    void DrawDirectly(const TDrawing& D, QImage& Image, const QRect& Clip);
    void DrawShaped(const TDrawing& D, QImage& Image, const QRect& Clip);
    // The pixels that drawing S at (X, Y) can touch.
    [[nodiscard]] QRect TextArea(int X, int Y, const QString& S);
    [[nodiscard]] int ShapedWidth(const QFont& F, const QString& S);
    // Text that needs shaping, drawn from (0, 0): its ink and its advance.
    struct ShapedExtent {
        QRect Ink;
        int Advance = 0;
    };
    [[nodiscard]] const ShapedExtent& Shaped(const QFont& F, const QString& S);
    [[nodiscard]] int TabAdvance(const QFont& F);

    TBitmap& Owner_;
    GlyphRaster Glyphs_;
    // For ShapedFont_: every rendering asks for every line's area, and shaping is slow.
    QHash<QString, ShapedExtent> Shaped_;
    QFont ShapedFont_;
};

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
        Settle();
        return Image_;
    }
    // The same image, made at least in the rows of Shown: what a view of that part needs.
    [[nodiscard]] const QImage& ImageFor(const QRect& Shown) const {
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
    // Takes Want_ as what the pixels show, with the rows in which they differ marked stale.
    void Follow() const;
    void MarkStale(const std::vector<QRect>& Bands) const;
    // Image_ of the held size on Store_, keeping the pixels both sizes share when Keep.
    void Reshape(QSize Size, bool Keep) const;
    void Make(const std::vector<QRect>& Areas) const;

    int Width_ = 0;
    int Height_ = 0;
    Recipe Want_;                        // the picture
    mutable std::optional<Recipe> Made_; // what the pixels show; none when they are the picture
    mutable bool Pending_ = false;       // Want_ changed since the pixels were made
    // Rows, first and last, whose pixels are yet to be made for Made_: a picture is made as
    // far as it is looked at, so a paste shows once the rows in view are drawn.
    mutable std::vector<std::pair<int, int>> Stale_;
    mutable std::shared_ptr<TPictureStore> Store_;
    mutable QImage Image_; // on Store_ unless someone shares it; null without pixels
    mutable TCanvas Canvas_;
};

class TImageView : public QWidget {
    Q_OBJECT

public:
    explicit TImageView(QWidget* parent = nullptr);
    ~TImageView() override;

    [[nodiscard]] TBitmap& Bitmap() { return Bitmap_; }
    [[nodiscard]] const TBitmap& Bitmap() const { return Bitmap_; }

    [[nodiscard]] TColor Background() const { return Background_; }
    void SetBackground(TColor Color);

    // 24 bits, the surface brush solid in Background, the current picture filled with it, and
    // a repaint requested. Rendering relies on the brush it leaves behind.
    void Clear();
    // Shows the picture the view now holds, painted at once where Clear only asks for a
    // repaint; Copy and the size that screen readers say follow the new picture.
    void Paint();

    // Writes the bitmap as a GIF with Background as the background colour (clNone reads as
    // white). Every GIF the view gives out, saved, copied or dragged, is written here.
    // Throws the writer's errors.
    void WriteGif(gif::OutStream& Stream, bool Interlaced, std::uint16_t Delay, bool Transparent,
                  std::int32_t Left, std::int32_t Top);
    // WriteGif into the file FileName.
    void SaveAsGif(const std::string& FileName, bool Interlaced, std::uint16_t Delay,
                   bool Transparent, std::int32_t Left, std::int32_t Top);

    // Copying and dragging hand out the GIF that Source writes (the owner's save, with its
    // arguments), with the picture as PNG and as an image. Without a source both are off.
    void SetGifSource(std::function<void(gif::OutStream&)> Source);
    // The context menu: Copy, also on the copy keys while the view has focus, enabled while
    // the picture has pixels; and Save, which the owner connects.
    [[nodiscard]] QAction* CopyAction() const { return Copy_; }
    [[nodiscard]] QAction* SaveAction() const { return Save_; }
    // An error goes to the default error handler and leaves the clipboard as it was.
    void CopyToClipboard();

protected:
    void paintEvent(QPaintEvent* Event) override;
    void mousePressEvent(QMouseEvent* Event) override;
    void mouseMoveEvent(QMouseEvent* Event) override;

private:
    [[nodiscard]] bool CanCopy() const;
    [[nodiscard]] std::vector<std::uint8_t> Gif();
    // A drag carries the clipboard's forms and the address of a file of the GIF in a private
    // folder that lasts as long as the view.
    void StartDrag(QPoint At);
    // Screen readers say the picture's size, which the view shows only by its extent.
    void DescribePicture();

    TBitmap Bitmap_;
    TColor Background_ = clNone;
    QAction* Copy_;
    QAction* Save_;
    std::function<void(gif::OutStream&)> GifSource_;
    std::optional<QPoint> PressedAt_; // where the left button went down, until a drag starts
    std::unique_ptr<TDragFolder> DragFolder_;
};

// The image component's cursor: a thin 32 x 32 cross through the whole cursor with a small
// square around the hot spot (16, 15).
[[nodiscard]] QCursor CrossHairCursor();

} // namespace platform
