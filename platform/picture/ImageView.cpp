#include "ImageView.h"

#include "CrossHairCursor.h"
#include "ErrorHandler.h"
#include "ImageViewAccessible.h"
#include "PictureData.h"

#include <GIFFilter.h>
#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QDrag>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>
#include <algorithm>
#include <cmath>
#include <utility>

namespace platform {

TImageView::TImageView(QWidget* parent)
    : QWidget(parent), Copy_(new QAction(tr("Copy"), this)), Save_(new QAction(tr("Save"), this)) {
    setAttribute(Qt::WA_OpaquePaintEvent);
    setCursor(CrossHairCursor());
    // Focus by click and by Tab, so that the copy keys reach the view.
    setFocusPolicy(Qt::StrongFocus);
    setContextMenuPolicy(Qt::ActionsContextMenu);
    Copy_->setShortcuts(QKeySequence::Copy);
    Copy_->setShortcutContext(Qt::WidgetShortcut);
    connect(Copy_, &QAction::triggered, this, &TImageView::CopyToClipboard);
    addAction(Copy_);
    addAction(Save_);
    Copy_->setEnabled(false);
    InstallImageViewAccessible();
    DescribePicture();
}

TImageView::~TImageView() = default;

void TImageView::SetBackground(TColor Color) {
    Background_ = Color;
    update();
}

void TImageView::Clear() {
    Bitmap_.SetPixelFormat24();
    TCanvas& canvas = Bitmap_.Canvas();
    canvas.Brush.Color = Background_;
    canvas.Brush.Solid = true;
    Bitmap_.FillAll(canvas.Brush.Color);
    update();
}

void TImageView::Paint() {
    Copy_->setEnabled(CanCopy());
    DescribePicture();
    repaint();
}

void TImageView::DescribePicture() {
    const QString text = tr("%1 by %2 pixels").arg(Bitmap_.Width()).arg(Bitmap_.Height());
    if (text != accessibleDescription()) {
        setAccessibleDescription(text);
    }
}

gif::BitmapView TImageView::Bitmap24() {
    // The view always holds a bitmap; one without pixels is written as an empty image.
    Bitmap_.SetPixelFormat24();
    return Bitmap_.View();
}

void TImageView::WriteGif(gif::OutStream& Stream, bool Interlaced, std::uint16_t Delay,
                          bool Transparent, std::int32_t Left, std::int32_t Top) {
    gif::WriteGif(Stream, Bitmap24(), Interlaced, Delay, Transparent, PackRGB(Background_), Left,
                  Top);
}

void TImageView::SaveAsGif(const std::string& FileName, bool Interlaced, std::uint16_t Delay,
                           bool Transparent, std::int32_t Left, std::int32_t Top) {
    gif::WriteGifFile(FileName, Bitmap24(), Interlaced, Delay, Transparent, PackRGB(Background_),
                      Left, Top);
}

void TImageView::SetGifSource(std::function<void(gif::OutStream&)> Source) {
    GifSource_ = std::move(Source);
    Copy_->setEnabled(CanCopy());
}

bool TImageView::CanCopy() const {
    return GifSource_ && Bitmap_.Width() > 0 && Bitmap_.Height() > 0;
}

std::vector<std::uint8_t> TImageView::Gif() {
    gif::MemoryStream gif;
    GifSource_(gif);
    return gif.Bytes();
}

void TImageView::CopyToClipboard() {
    if (!CanCopy()) {
        return;
    }
    HandleErrors([this] {
        // The GIF first: its size check must fail before anything else is made.
        const std::vector<std::uint8_t> gif = Gif();
        QGuiApplication::clipboard()->setMimeData(
            PictureMimeData(gif, std::as_const(Bitmap_).Image()).release());
    });
}

void TImageView::mousePressEvent(QMouseEvent* Event) {
    if (Event->button() == Qt::LeftButton) {
        PressedAt_ = Event->position().toPoint();
    }
    QWidget::mousePressEvent(Event);
}

void TImageView::mouseMoveEvent(QMouseEvent* Event) {
    if (PressedAt_ && Event->buttons() & Qt::LeftButton &&
        (Event->position().toPoint() - *PressedAt_).manhattanLength() >=
            QApplication::startDragDistance()) {
        const QPoint at = *PressedAt_;
        PressedAt_.reset();
        StartDrag(at);
        return;
    }
    QWidget::mouseMoveEvent(Event);
}

void TImageView::StartDrag(QPoint At) {
    if (!CanCopy()) {
        return;
    }
    std::unique_ptr<QMimeData> data;
    HandleErrors([&] {
        const std::vector<std::uint8_t> gif = Gif();
        if (!DragFolder_) {
            DragFolder_ = std::make_unique<TDragFolder>();
        }
        data = DragMimeData(gif, std::as_const(Bitmap_).Image(), *DragFolder_);
    });
    if (!data) {
        return;
    }
    // Deleted by Qt once the drag is over.
    auto* drag = new QDrag(this);
    drag->setMimeData(data.release());
    // The piece of the picture around the pointer goes along with it.
    const QImage& image = std::as_const(Bitmap_).Image();
    const QRect piece = QRect(At - QPoint(120, 40), QSize(240, 80)) & image.rect();
    if (!piece.isEmpty()) {
        drag->setPixmap(QPixmap::fromImage(image.copy(piece)));
        drag->setHotSpot(At - piece.topLeft());
    }
    drag->exec(Qt::CopyAction);
}

void TImageView::paintEvent(QPaintEvent* Event) {
    QPainter p(this);
    // The picture keeps its pixels crisp on every screen: each of its pixels covers a whole
    // number of device pixels, as many as the screen's ratio holds (two at 2, one at 1.5, where
    // a scaled picture would blur or show pixels of two sizes), from a device pixel's corner.
    const QTransform toDevice = p.deviceTransform();
    const qreal ratio = toDevice.m11();
    const int whole = std::max(1, static_cast<int>(std::floor(ratio + 0.01)));
    const QPointF origin = toDevice.map(QPointF(0, 0));
    const QTransform toPicture =
        QTransform::fromTranslate(-std::round(origin.x()), -std::round(origin.y())) *
        QTransform::fromScale(1.0 / whole, 1.0 / whole);
    const QTransform fromPicture = toPicture.inverted() * toDevice.inverted();

    const QRect inView = toPicture.mapRect(toDevice.mapRect(QRectF(Event->rect()))).toAlignedRect();
    const QImage& image = Bitmap_.ImageFor(inView);
    const QRect picture = image.isNull() ? QRect() : image.rect();
    // Background where the picture does not cover the view; the picture is drawn over it.
    const QRectF covered = fromPicture.mapRect(QRectF(picture));
    const QRect inside(QPoint(static_cast<int>(std::ceil(covered.left())),
                              static_cast<int>(std::ceil(covered.top()))),
                       QPoint(static_cast<int>(std::floor(covered.right())) - 1,
                              static_cast<int>(std::floor(covered.bottom())) - 1));
    for (const QRect& r : QRegion(Event->rect()).subtracted(picture.isEmpty() ? QRect() : inside)) {
        p.fillRect(r, ToQColor(Background_));
    }
    // Only the part in view is converted for the screen, however tall the picture is.
    const QRect shown = inView & picture;
    if (!shown.isEmpty()) {
        p.setWorldTransform(fromPicture, true);
        p.drawImage(shown.topLeft(), image, shown);
        p.resetTransform();
    }
    // A dotted frame, as thin as it can be: the style's own focus frame would tint the picture.
    if (hasFocus()) {
        p.setPen(QPen(palette().color(QPalette::Highlight), 1, Qt::DotLine));
        p.drawRect(rect().adjusted(0, 0, -1, -1));
    }
}

} // namespace platform
