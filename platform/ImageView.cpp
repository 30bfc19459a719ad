#include "ImageView.h"

#include "ErrorHandler.h"
#include "Exceptions.h"
#include "ImageViewAccessible.h"
#include "PictureData.h"
#include "PictureMemory.h"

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

namespace {

// Room around what a measure says a string inks, for the rounding of glyph positions.
constexpr int AreaMargin = 3;

} // namespace

int TCanvas::TabAdvance(const QFont& F) {
    if (Glyphs_.Prepare(F)) {
        return Glyphs_.Advance(u'\t');
    }
    return QFontMetrics(F).horizontalAdvance(u' ');
}

int TCanvas::ShapedWidth(const QFont& F, const QString& S) {
    const QFontMetrics fm(GlyphFont(F));
    int width = 0;
    const QStringList pieces = S.split(u'\t');
    for (qsizetype i = 0; i < pieces.size(); ++i) {
        if (i > 0) {
            width += TabAdvance(F);
        }
        width += fm.horizontalAdvance(pieces[i]);
    }
    return width;
}

int TCanvas::TextWidth(const QString& S) {
    if (Glyphs_.Prepare(Font.Font) && Glyphs_.CanDraw(S)) {
        return Glyphs_.Measure(0, S).Width;
    }
    return ShapedWidth(Font.Font, S);
}

const TCanvas::ShapedExtent& TCanvas::Shaped(const QFont& F, const QString& S) {
    if (ShapedFont_ != F || Shaped_.size() > 200000) {
        Shaped_.clear();
        ShapedFont_ = F;
    }
    const auto found = Shaped_.constFind(S);
    if (found != Shaped_.cend()) {
        return *found;
    }
    const QFontMetrics fm(F);
    const QFontMetrics glyphs(GlyphFont(F));
    const int baseline = fm.ascent();
    const int tab = TabAdvance(F);
    ShapedExtent extent;
    QRect& ink = extent.Ink;
    int pen = 0;
    const QStringList pieces = S.split(u'\t');
    for (qsizetype i = 0; i < pieces.size(); ++i) {
        if (i > 0) {
            pen += tab;
        }
        if (!pieces[i].isEmpty()) {
            // Covers at least every pixel the piece inks, fallback faces included.
            const QRect piece = glyphs.boundingRect(pieces[i]).translated(pen, baseline);
            if (!piece.isEmpty()) {
                ink |= piece;
            }
        }
        pen += glyphs.horizontalAdvance(pieces[i]);
    }
    extent.Advance = pen;
    return *Shaped_.insert(S, extent);
}

int TCanvas::DrawnWidth(const QString& S) {
    const bool lines = Font.Font.underline() || Font.Font.strikeOut();
    if (Glyphs_.Prepare(Font.Font) && Glyphs_.CanDraw(S)) {
        const GlyphRaster::Extent extent = Glyphs_.Measure(0, S);
        return lines ? std::max(extent.Right, extent.Width) : extent.Right;
    }
    const ShapedExtent& extent = Shaped(Font.Font, S);
    const int right = extent.Ink.isEmpty() ? 0 : extent.Ink.right() + 1;
    return lines ? std::max(right, extent.Advance) : right;
}

QRect TCanvas::TextArea(int X, int Y, const QString& S) {
    const QFontMetrics fm(Font.Font);
    const int cell = fm.ascent() + fm.descent();
    const int baseline = Y + fm.ascent();
    int left = X, right = X, top = Y, bottom = Y + cell + 2; // lines may lie just below the cell
    if (Glyphs_.Prepare(Font.Font) && Glyphs_.CanDraw(S)) {
        const GlyphRaster::Extent extent = Glyphs_.Measure(Glyphs_.Ascent() + Y, S);
        left = std::min(left, X + extent.Left);
        right = std::max({right, X + extent.Width, X + extent.Right});
        top = std::min(top, extent.Top);
        bottom = std::max(bottom, extent.Bottom);
    } else {
        const ShapedExtent& extent = Shaped(Font.Font, S);
        right = std::max(right, X + extent.Advance);
        if (!extent.Ink.isEmpty()) {
            const QRect ink = extent.Ink.translated(X, Y);
            left = std::min(left, ink.left());
            right = std::max(right, ink.right() + 1);
            top = std::min(top, ink.top());
            bottom = std::max(bottom, ink.bottom() + 1);
        }
    }
    if (Font.Font.underline()) {
        bottom = std::max(bottom, baseline + fm.underlinePos() + std::max(1, fm.lineWidth()));
    }
    return QRect(QPoint(left - AreaMargin, top - AreaMargin),
                 QPoint(right + AreaMargin, bottom + AreaMargin));
}

void TCanvas::FillRect(const QRect& R) {
    Owner_.Add({QString(), 0, 0, Font, Brush, R});
}

void TCanvas::TextOut(int X, int Y, const QString& S) {
    if (Owner_.HeldSize().isEmpty() || S.isEmpty()) {
        return;
    }
    Owner_.Add({S, X, Y, Font, Brush, TextArea(X, Y, S)});
}

void TCanvas::Draw(const TDrawing& D, QImage& Image, const QRect& Clip) {
    if (D.Text.isEmpty()) {
        FillRect24(Image, D.Area & Clip, ToQColor(D.Brush.Color));
    } else if (Glyphs_.Prepare(D.Font.Font) && Glyphs_.CanDraw(D.Text)) {
        DrawDirectly(D, Image, Clip);
    } else {
        DrawShaped(D, Image, Clip);
    }
}

void TCanvas::DrawDirectly(const TDrawing& D, QImage& Image, const QRect& Clip) {
    const int baseline = D.Y + Glyphs_.Ascent();
    const int width = Glyphs_.Measure(baseline, D.Text).Width;
    if (D.Brush.Solid) {
        FillRect24(Image, QRect(D.X, D.Y, width, Glyphs_.CellHeight()) & Clip,
                   ToQColor(D.Brush.Color));
    }
    const QColor color = ToQColor(D.Font.Color);
    Glyphs_.Draw(Image, D.X, baseline, D.Text, color, Clip);

    const QFont& font = D.Font.Font;
    if (font.underline() || font.strikeOut()) {
        const QFontMetrics fm(font);
        const int line = std::max(1, fm.lineWidth());
        if (font.underline()) {
            FillRect24(Image, QRect(D.X, baseline + fm.underlinePos(), width, line) & Clip, color);
        }
        if (font.strikeOut()) {
            FillRect24(Image, QRect(D.X, baseline - fm.strikeOutPos(), width, line) & Clip, color);
        }
    }
}

void TCanvas::DrawShaped(const TDrawing& D, QImage& Image, const QRect& Clip) {
    const QFontMetrics fm(D.Font.Font);
    if (D.Brush.Solid) {
        FillRect24(
            Image,
            QRect(D.X, D.Y, Shaped(D.Font.Font, D.Text).Advance, fm.ascent() + fm.descent()) & Clip,
            ToQColor(D.Brush.Color));
    }
    QPainter p(&Image);
    p.setClipRect(Clip);
    QFont font = D.Font.Font;
    font.setKerning(false);
    p.setFont(font);
    p.setPen(ToQColor(D.Font.Color));
    // Qt would move a tab to the next tab stop; here it keeps its place like any glyph.
    const QStringList pieces = D.Text.split(u'\t');
    int pen = D.X;
    for (qsizetype i = 0; i < pieces.size(); ++i) {
        if (i > 0) {
            pen += TabAdvance(D.Font.Font) +
                   QFontMetrics(GlyphFont(D.Font.Font)).horizontalAdvance(pieces[i - 1]);
        }
        p.drawText(QPointF(pen, D.Y + fm.ascent()), pieces[i]);
    }
}

// --- TBitmap ---------------------------------------------------------------------------------

namespace {

// Bytes of a row of Width pixels, rounded up as QImage rounds them.
qsizetype RowBytes(qsizetype Width) {
    return (3 * Width + 3) & ~qsizetype{3};
}

// Merged into bands of whole rows, as few as drawing them again is cheap for.
std::vector<QRect> Bands(std::vector<QRect> Areas, const QRect& Picture) {
    std::vector<QRect> rows;
    for (const QRect& a : Areas) {
        const QRect r = QRect(Picture.left(), a.top(), Picture.width(), a.height()) & Picture;
        if (!r.isEmpty() && !a.isEmpty()) {
            rows.push_back(r);
        }
    }
    std::sort(rows.begin(), rows.end(),
              [](const QRect& A, const QRect& B) { return A.top() < B.top(); });
    std::vector<QRect> bands;
    for (const QRect& r : rows) {
        if (!bands.empty() && r.top() <= bands.back().bottom() + 1) {
            bands.back().setBottom(std::max(bands.back().bottom(), r.bottom()));
        } else {
            bands.push_back(r);
        }
    }
    constexpr std::size_t MostBands = 32;
    if (bands.size() > MostBands) {
        bands = {QRect(QPoint(Picture.left(), bands.front().top()),
                       QPoint(Picture.right(), bands.back().bottom()))};
    }
    return bands;
}

} // namespace

TBitmap::TBitmap() : Made_(Recipe{}), Canvas_(*this) {
    Canvas_.Font.Font = DefaultFont();
}

TBitmap::~TBitmap() = default;

void TBitmap::SetSize(int Width, int Height) {
    Width_ = std::max(0, Width);
    Height_ = std::max(0, Height);
    // No picture of a size that no GIF can hold is ever made; the part the preview can show is.
    const bool tooLarge = Width_ > gif::MaxSide || Height_ > gif::MaxSide;
    const QSize held = Width_ == 0 || Height_ == 0 ? QSize()
                       : tooLarge ? QSize(std::min(Width_, HeldSide), std::min(Height_, HeldSide))
                                  : QSize(Width_, Height_);
    Want_ = {held, clWhite, {}};
    Pending_ = true;
}

void TBitmap::Assign(const TBitmap& Source) {
    Width_ = Source.Width_;
    Height_ = Source.Height_;
    Want_ = Source.Want_;
    if (!Source.Made_ && !Source.Pending_) {
        // Source's pixels are its picture: take them, shared until either side writes.
        Image_ = Source.Image_;
        Made_.reset();
        Stale_.clear();
        Pending_ = false;
        return;
    }
    Pending_ = true;
}

void TBitmap::SetPixelFormat24() {
    // Every picture is made at 24 bits.
}

void TBitmap::FillAll(TColor Color) {
    if (Want_.Held.isEmpty()) {
        return;
    }
    Want_ = {Want_.Held, Color, {}};
    Pending_ = true;
}

void TBitmap::Add(TDrawing D) {
    if (!D.Area.intersects(QRect(QPoint(), Want_.Held))) {
        return;
    }
    if (!Made_ && !Pending_) {
        // The pixels are the picture: draw on them.
        Canvas_.Draw(D, Image_, Image_.rect());
        return;
    }
    Want_.Drawings.push_back(std::move(D));
    Pending_ = true;
}

QImage& TBitmap::Image() {
    Settle();
    Made_.reset(); // whoever holds this may write
    return Image_;
}

void TBitmap::Reshape(QSize Size, bool Keep) const {
    const int w = Size.width(), h = Size.height();
    const qsizetype need = RowBytes(w);
    // The store may be reused only while no copy of the image shares it.
    const bool own =
        Store_ && (Image_.isNull() ? Store_.use_count() == 1
                                   : Image_.isDetached() && Image_.constBits() == Store_->Data());
    const QSize old = own ? Image_.size() : QSize();
    const qsizetype stride = own && !Image_.isNull() ? Image_.bytesPerLine() : 0;
    const auto wrap = [&](qsizetype Stride) {
        // QImage deletes the holder with its last copy, and the store with the last holder.
        auto holder = std::make_unique<std::shared_ptr<TPictureStore>>(Store_);
        Image_ = QImage(
            Store_->Data(), w, h, Stride, QImage::Format_BGR888,
            [](void* Holder) { delete static_cast<std::shared_ptr<TPictureStore>*>(Holder); },
            holder.release());
    };
    if (own && Keep && stride > 0) {
        const auto rows = static_cast<qsizetype>(Store_->Size()) / stride;
        if (need <= stride && h <= rows) {
            wrap(stride);
            return;
        }
        // Grown in place: wider rows move apart from the bottom up. Rows get room for a few
        // more characters, at most an eighth more memory; more rows cost nothing until drawn.
        const int room = std::min(std::max(32, 2 * (w - old.width())), std::max(32, w / 8));
        const qsizetype wider = need <= stride ? stride : RowBytes(w + room);
        const qsizetype height = std::max<qsizetype>(h + h / 2 + 16, rows);
        Image_ = QImage();
        Store_->Resize(static_cast<std::size_t>(wider * height));
        if (wider != stride) {
            std::uint8_t* data = Store_->Data();
            const std::size_t bytes = static_cast<std::size_t>(3 * std::min(old.width(), w));
            for (qsizetype r = std::min(old.height(), h) - 1; r >= 0; --r) {
                std::memmove(data + r * wider, data + r * stride, bytes);
            }
        }
        wrap(wider);
        return;
    }
    const std::size_t bytes = static_cast<std::size_t>(need) * static_cast<std::size_t>(h);
    // A store much larger than the picture gives its memory back.
    if (own && Store_->Size() >= bytes && Store_->Size() / 4 <= bytes) {
        wrap(need);
        return;
    }
    Image_ = QImage();
    Store_.reset();
    Store_ = std::make_shared<TPictureStore>(bytes);
    wrap(need);
}

void TBitmap::Make(const std::vector<QRect>& Areas) const {
    const QColor start = ToQColor(Want_.Start);
    for (const QRect& area : Areas) {
        const QRect r = area & Image_.rect();
        if (r.isEmpty()) {
            continue;
        }
        FillRect24(Image_, r, start);
        for (const TDrawing& d : Want_.Drawings) {
            if (d.Area.intersects(r)) {
                Canvas_.Draw(d, Image_, r);
            }
        }
    }
}

void TBitmap::Settle(int Top, int Bottom) const {
    if (Pending_) {
        Pending_ = false;
        Follow();
    }
    // The rows asked for that are still to be made; the others wait until they are looked at.
    std::vector<std::pair<int, int>> left;
    std::vector<QRect> areas;
    for (const auto& [top, bottom] : Stale_) {
        if (bottom < Top || top > Bottom) {
            left.emplace_back(top, bottom);
            continue;
        }
        const int from = std::max(top, Top), to = std::min(bottom, Bottom);
        areas.push_back(QRect(0, from, Want_.Held.width(), to - from + 1));
        if (top < from) {
            left.emplace_back(top, from - 1);
        }
        if (to < bottom) {
            left.emplace_back(to + 1, bottom);
        }
    }
    Stale_ = std::move(left);
    Make(areas);
}

void TBitmap::MarkStale(const std::vector<QRect>& Bands) const {
    for (const QRect& band : Bands) {
        Stale_.emplace_back(band.top(), band.bottom());
    }
    std::sort(Stale_.begin(), Stale_.end());
    std::vector<std::pair<int, int>> merged;
    for (const auto& row : Stale_) {
        if (!merged.empty() && row.first <= merged.back().second + 1) {
            merged.back().second = std::max(merged.back().second, row.second);
        } else {
            merged.push_back(row);
        }
    }
    constexpr std::size_t MostBands = 64;
    if (merged.size() > MostBands) {
        merged = {{merged.front().first, merged.back().second}};
    }
    Stale_ = std::move(merged);
}

void TBitmap::Follow() const {
    const QSize size = Want_.Held;
    if (size.isEmpty()) {
        Image_ = QImage();
        Store_.reset();
        Stale_.clear();
        Made_ = Want_;
        return;
    }
    const QRect picture(QPoint(), size);
    const bool keep = Made_ && Made_->Start == Want_.Start && !Made_->Held.isEmpty() && Store_ &&
                      !Image_.isNull() && Image_.isDetached() &&
                      Image_.constBits() == Store_->Data();
    const QSize old = keep ? Made_->Held : QSize();
    Reshape(size, keep);
    if (!keep) {
        Stale_.clear();
        MarkStale({picture});
        Made_ = Want_;
        return;
    }
    // What changed: the drawings between the common start and the common end of both lists,
    // and the part that the old picture did not cover.
    const std::vector<TDrawing>& was = Made_->Drawings;
    const std::vector<TDrawing>& is = Want_.Drawings;
    std::size_t first = 0;
    while (first < was.size() && first < is.size() && was[first] == is[first]) {
        ++first;
    }
    std::size_t last = 0;
    while (last < was.size() - first && last < is.size() - first &&
           was[was.size() - 1 - last] == is[is.size() - 1 - last]) {
        ++last;
    }
    std::vector<QRect> changed;
    for (std::size_t i = first; i < was.size() - last; ++i) {
        changed.push_back(was[i].Area);
    }
    for (std::size_t i = first; i < is.size() - last; ++i) {
        changed.push_back(is[i].Area);
    }
    if (size.height() > old.height()) {
        changed.push_back(QRect(0, old.height(), size.width(), size.height() - old.height()));
    }
    // Rows below the picture are gone; the new part of wider rows is made at once, being thin.
    for (auto& [top, bottom] : Stale_) {
        bottom = std::min(bottom, size.height() - 1);
    }
    std::erase_if(Stale_, [](const auto& Row) { return Row.second < Row.first; });
    MarkStale(Bands(std::move(changed), picture));
    if (size.width() > old.width()) {
        Make({QRect(old.width(), 0, size.width() - old.width(),
                    std::min(old.height(), size.height()))});
    }
    Made_ = Want_;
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
    const QImage& image = Bitmap_.ImageFor(Event->rect());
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
