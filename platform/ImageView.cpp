#include "ImageView.h"

#include "ErrorHandler.h"
#include "Exceptions.h"
#include "PictureData.h"

#include <GIFFilter.h>
#include <QAction>
#include <QApplication>
#include <QBitmap>
#include <QClipboard>
#include <QCursor>
#include <QDrag>
#include <QFontMetrics>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>
#include <algorithm>
#include <cstring>
#include <utility>

namespace platform {

namespace {

constexpr int GifMaxSide = 65535;

void FillRect24(QImage& Dest, const QRect& Rect, QColor Color) {
    const QRect r = Rect & Dest.rect();
    if (r.isEmpty()) {
        return;
    }
    const uchar bgr[3] = {static_cast<uchar>(Color.blue()), static_cast<uchar>(Color.green()),
                          static_cast<uchar>(Color.red())};
    const bool uniform = bgr[0] == bgr[1] && bgr[1] == bgr[2];
    uchar* bits = Dest.bits();
    const qsizetype stride = Dest.bytesPerLine();
    for (int y = r.top(); y <= r.bottom(); ++y) {
        uchar* px = bits + y * stride + 3 * r.left();
        if (uniform) {
            std::memset(px, bgr[0], static_cast<std::size_t>(3 * r.width()));
            continue;
        }
        for (int x = 0; x < r.width(); ++x, px += 3) {
            std::memcpy(px, bgr, 3);
        }
    }
}

// A file made only when its first byte comes: a picture the writer refuses leaves every file
// as it was, and a file that cannot be made is reported as before.
class LateFileStream final : public gif::OutStream {
public:
    explicit LateFileStream(std::string FileName) : FileName_(std::move(FileName)) {}
    void Write(std::span<const std::uint8_t> Data) override { File().Write(Data); }
    void Commit() { File().Commit(); }

private:
    gif::FileStream& File() {
        if (!File_) {
            File_ = std::make_unique<gif::FileStream>(FileName_);
        }
        return *File_;
    }
    std::string FileName_;
    std::unique_ptr<gif::FileStream> File_;
};

} // namespace

// --- TCanvas ---------------------------------------------------------------------------------

int TCanvas::TabAdvance() {
    if (Glyphs_.Prepare(Font.Font)) {
        return Glyphs_.Advance(u'\t');
    }
    return QFontMetrics(Font.Font).horizontalAdvance(u' ');
}

int TCanvas::ShapedWidth(const QString& S) {
    const QFontMetrics fm(GlyphFont(Font.Font));
    int width = 0;
    const QStringList pieces = S.split(u'\t');
    for (qsizetype i = 0; i < pieces.size(); ++i) {
        if (i > 0) {
            width += TabAdvance();
        }
        width += fm.horizontalAdvance(pieces[i]);
    }
    return width;
}

int TCanvas::TextWidth(const QString& S) {
    if (Glyphs_.Prepare(Font.Font) && Glyphs_.CanDraw(S)) {
        return Glyphs_.Measure(0, S).Width;
    }
    return ShapedWidth(S);
}

int TCanvas::ShapedDrawnWidth(const QString& S) {
    const QFont font = GlyphFont(Font.Font);
    const QFontMetrics fm(font);
    const int tab = TabAdvance();
    int pen = 0, right = 0;
    const QStringList pieces = S.split(u'\t');
    for (qsizetype i = 0; i < pieces.size(); ++i) {
        if (i > 0) {
            pen += tab;
        }
        if (!pieces[i].isEmpty()) {
            // Covers at least every pixel the piece inks, fallback faces included.
            const QRect ink = fm.boundingRect(pieces[i]);
            if (!ink.isEmpty()) {
                right = std::max(right, pen + ink.right() + 1);
            }
        }
        pen += fm.horizontalAdvance(pieces[i]);
    }
    return right;
}

int TCanvas::DrawnWidth(const QString& S) {
    const bool lines = Font.Font.underline() || Font.Font.strikeOut();
    if (Glyphs_.Prepare(Font.Font) && Glyphs_.CanDraw(S)) {
        const GlyphRaster::Extent extent = Glyphs_.Measure(0, S);
        return lines ? std::max(extent.Right, extent.Width) : extent.Right;
    }
    const int right = ShapedDrawnWidth(S);
    return lines ? std::max(right, ShapedWidth(S)) : right;
}

void TCanvas::FillRect(const QRect& R) {
    const QColor color = ToQColor(Brush.Color);
    QRect r = R;
    // White over rows that are still to be made white changes nothing.
    if (color == Qt::white && Owner_.WhiteFrom(r.top())) {
        return;
    }
    while (color == Qt::white && r.height() > 0 && Owner_.WhiteFrom(r.bottom())) {
        r.setBottom(r.bottom() - 1);
    }
    FillRect24(Owner_.Pixels(r.bottom() + 1), r, color);
}

void TCanvas::DrawDirectly(int X, int Y, const QString& S) {
    const int baseline = Y + Glyphs_.Ascent();
    const int cellHeight = Glyphs_.CellHeight();
    const GlyphRaster::Extent extent = Glyphs_.Measure(baseline, S);
    const int width = extent.Width;
    // Decoration lines may lie just below the cell.
    const int bottom = std::max(Y + cellHeight + 2, extent.Bottom);
    if (Brush.Solid) {
        FillRect(QRect(X, Y, width, cellHeight));
    }

    QImage& image = Owner_.Pixels(bottom);
    const QColor color = ToQColor(Font.Color);
    Glyphs_.Draw(image, X, baseline, S, color);

    if (Font.Font.underline() || Font.Font.strikeOut()) {
        const QFontMetrics fm(Font.Font);
        const int line = std::max(1, fm.lineWidth());
        if (Font.Font.underline()) {
            FillRect24(image, QRect(X, baseline + fm.underlinePos(), width, line), color);
        }
        if (Font.Font.strikeOut()) {
            FillRect24(image, QRect(X, baseline - fm.strikeOutPos(), width, line), color);
        }
    }
}

void TCanvas::DrawShaped(int X, int Y, const QString& S) {
    QImage& image = Owner_.Image();
    const QFontMetrics fm(Font.Font);
    if (Brush.Solid) {
        FillRect(QRect(X, Y, ShapedWidth(S), fm.ascent() + fm.descent()));
    }
    QPainter p(&image);
    QFont font = Font.Font;
    font.setKerning(false);
    p.setFont(font);
    p.setPen(ToQColor(Font.Color));
    // Qt would move a tab to the next tab stop; here it keeps its place like any glyph.
    const int tab = TabAdvance();
    int pen = X;
    const QStringList pieces = S.split(u'\t');
    for (qsizetype i = 0; i < pieces.size(); ++i) {
        if (i > 0) {
            pen += tab;
        }
        p.drawText(QPointF(pen, Y + fm.ascent()), pieces[i]);
        pen += QFontMetrics(GlyphFont(Font.Font)).horizontalAdvance(pieces[i]);
    }
}

void TCanvas::TextOut(int X, int Y, const QString& S) {
    if (std::as_const(Owner_).Image().isNull() || S.isEmpty()) {
        return;
    }
    if (Glyphs_.Prepare(Font.Font) && Glyphs_.CanDraw(S)) {
        DrawDirectly(X, Y, S);
    } else {
        DrawShaped(X, Y, S);
    }
}

// --- TBitmap ---------------------------------------------------------------------------------

TBitmap::TBitmap() : Canvas_(*this) {
    Canvas_.Font.Font = DefaultFont();
}

void TBitmap::SetSize(int Width, int Height) {
    PendingFill_.reset();
    Width_ = std::max(0, Width);
    Height_ = std::max(0, Height);
    if (Width_ == 0 || Height_ == 0) {
        Image_ = QImage();
        return;
    }
    // No picture of a size that no GIF can hold is ever made; the part the preview can show is.
    const bool tooLarge = Width_ > GifMaxSide || Height_ > GifMaxSide;
    QImage image(tooLarge ? std::min(Width_, HeldSide) : Width_,
                 tooLarge ? std::min(Height_, HeldSide) : Height_, QImage::Format_BGR888);
    if (image.isNull()) {
        throw Exception("Out of system resources");
    }
    Image_ = std::move(image);
    PendingFill_ = clWhite;
    FilledTo_ = 0;
}

void TBitmap::Assign(const TBitmap& Source) {
    // A fill still to be made comes along: the picture is the same either way.
    PendingFill_ = Source.PendingFill_;
    FilledTo_ = Source.FilledTo_;
    Width_ = Source.Width_;
    Height_ = Source.Height_;
    Image_ = Source.Image_; // shared until either side writes
}

void TBitmap::SetPixelFormat24() {
    Settle();
    if (!Image_.isNull() && Image_.format() != QImage::Format_BGR888) {
        Image_.convertTo(QImage::Format_BGR888);
    }
}

void TBitmap::FillAll(TColor Color) {
    if (Image_.isNull()) {
        return;
    }
    PendingFill_ = Color;
    FilledTo_ = 0;
}

bool TBitmap::WhiteFrom(int Row) const {
    return PendingFill_ && Row >= FilledTo_ && ToQColor(*PendingFill_) == Qt::white;
}

QImage& TBitmap::Pixels(int DrawnBottom) {
    if (PendingFill_) {
        const int height = Image_.height();
        const int to = std::clamp(DrawnBottom, FilledTo_, height);
        FillRect24(Image_, QRect(0, FilledTo_, Image_.width(), to - FilledTo_),
                   ToQColor(*PendingFill_));
        FilledTo_ = to;
        if (FilledTo_ >= height) {
            PendingFill_.reset();
        }
    }
    return Image_;
}

void TBitmap::Settle() const {
    if (!PendingFill_) {
        return;
    }
    FillRect24(Image_, QRect(0, FilledTo_, Image_.width(), Image_.height() - FilledTo_),
               ToQColor(*PendingFill_));
    PendingFill_.reset();
}

gif::BitmapView TBitmap::View() const {
    gif::CheckGifSize(Width_, Height_);
    Settle();
    if (Image_.isNull()) {
        return {Width_, Height_, nullptr, 0};
    }
    return {Width_, Height_, Image_.constBits(), Image_.bytesPerLine()};
}

// --- TImageView ------------------------------------------------------------------------------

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
    const QString text =
        QStringLiteral("%1 by %2 pixels").arg(Bitmap_.Width()).arg(Bitmap_.Height());
    if (text != accessibleDescription()) {
        setAccessibleDescription(text);
    }
}

void TImageView::WriteGif(gif::OutStream& Stream, bool Interlaced, std::uint16_t Delay,
                          bool Transparent, std::int32_t Left, std::int32_t Top) {
    // The view always holds a bitmap; one without pixels is written as an empty image.
    Bitmap_.SetPixelFormat24();
    gif::WriteGif(Stream, Bitmap_.View(), Interlaced, Delay, Transparent, PackRGB(Background_),
                  Left, Top);
}

void TImageView::SaveAsGif(const std::string& FileName, bool Interlaced, std::uint16_t Delay,
                           bool Transparent, std::int32_t Left, std::int32_t Top) {
    LateFileStream file(FileName);
    WriteGif(file, Interlaced, Delay, Transparent, Left, Top);
    file.Commit();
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
        QGuiApplication::clipboard()->setMimeData(PictureMimeData(gif, Bitmap_.Image()).release());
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
        data = DragMimeData(gif, Bitmap_.Image(), *DragFolder_);
    });
    if (!data) {
        return;
    }
    // Deleted by Qt once the drag is over.
    auto* drag = new QDrag(this);
    drag->setMimeData(data.release());
    // The piece of the picture around the pointer goes along with it.
    const QImage& image = Bitmap_.Image();
    const QRect piece = QRect(At - QPoint(120, 40), QSize(240, 80)) & image.rect();
    if (!piece.isEmpty()) {
        drag->setPixmap(QPixmap::fromImage(image.copy(piece)));
        drag->setHotSpot(At - piece.topLeft());
    }
    drag->exec(Qt::CopyAction);
}

void TImageView::paintEvent(QPaintEvent* Event) {
    QPainter p(this);
    const QImage& image = Bitmap_.Image();
    const QRect picture = image.isNull() ? QRect() : image.rect();
    const QRegion uncovered = QRegion(Event->rect()).subtracted(picture);
    for (const QRect& r : uncovered) {
        p.fillRect(r, ToQColor(Background_));
    }
    // Only the part in view is converted for the screen, however tall the picture is.
    const QRect shown = Event->rect() & picture;
    if (!shown.isEmpty()) {
        p.drawImage(shown.topLeft(), image, shown);
    }
    // A dotted frame, as thin as it can be: the style's own focus frame would tint the picture.
    if (hasFocus()) {
        p.setPen(QPen(palette().color(QPalette::Highlight), 1, Qt::DotLine));
        p.drawRect(rect().adjusted(0, 0, -1, -1));
    }
}

QCursor CrossHairCursor() {
    constexpr int size = 32, hotX = 16, hotY = 15;
    bool ink[size][size] = {};
    for (int i = 0; i < size; ++i) {
        ink[i][hotX] = true;
        ink[hotY][i] = true;
    }
    for (int i = -3; i <= 3; ++i) {
        ink[hotY - 3][hotX + i] = ink[hotY + 3][hotX + i] = true;
        ink[hotY + i][hotX - 3] = ink[hotY + i][hotX + 3] = true;
    }
    // X11 cursors cannot invert the screen, so the cross is black with a white edge, which
    // shows on every background.
    QImage bits(size, size, QImage::Format_Mono), mask(size, size, QImage::Format_Mono);
    for (QImage* img : {&bits, &mask}) {
        img->setColorCount(2);
        img->setColor(0, qRgb(255, 255, 255));
        img->setColor(1, qRgb(0, 0, 0));
        img->fill(0);
    }
    for (int y = 0; y < size; ++y) {
        for (int x = 0; x < size; ++x) {
            if (ink[y][x]) {
                bits.setPixel(x, y, 1);
                mask.setPixel(x, y, 1);
                continue;
            }
            for (int dy = -1; dy <= 1; ++dy) {
                for (int dx = -1; dx <= 1; ++dx) {
                    const int nx = x + dx, ny = y + dy;
                    if (nx >= 0 && ny >= 0 && nx < size && ny < size && ink[ny][nx]) {
                        mask.setPixel(x, y, 1);
                    }
                }
            }
        }
    }
    return QCursor(QBitmap::fromImage(bits), QBitmap::fromImage(mask), hotX, hotY);
}

} // namespace platform
