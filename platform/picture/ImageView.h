#pragma once
// The image component: a 24-bit bitmap with a drawing surface, a preview of it at natural size
// from the top-left corner, and saving as a GIF file.

#include "Graphics.h"
#include "ImageBitmap.h"

#include <QPoint>
#include <QWidget>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class QAction;

namespace gif {
class OutStream;
}

namespace platform {

class TDragFolder;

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
    // The same GIF as the file FileName, written by the writer's one way of saving a file.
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
    // The bitmap at 24 bits, as the writer reads it; the conversion stays.
    [[nodiscard]] gif::BitmapView Bitmap24();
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

} // namespace platform
