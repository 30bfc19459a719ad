#include "ImageBitmap.h"

#include "PictureMemory.h"

#include <GIFFilter.h>
#include <algorithm>
#include <cstring>

namespace platform {

namespace {

// The most memory that the spare room of widened rows may hold.
constexpr qsizetype MostRoom = qsizetype{16} << 20;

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

// The rows from 0 to Height - 1 outside Spans (rows first and last, in order), likewise.
std::vector<std::pair<int, int>> Gaps(const std::vector<std::pair<int, int>>& Spans, int Height) {
    std::vector<std::pair<int, int>> gaps;
    int next = 0;
    for (const auto& [top, bottom] : Spans) {
        if (top >= Height) {
            break;
        }
        if (top > next) {
            gaps.emplace_back(next, top - 1);
        }
        next = std::max(next, bottom + 1);
    }
    if (next < Height) {
        gaps.emplace_back(next, Height - 1);
    }
    return gaps;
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
    SettleAll();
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
    const auto wrap = [&](qsizetype Stride) { Wrap(Size, Stride); };
    if (own && Keep && stride > 0) {
        const auto rows = static_cast<qsizetype>(Store_->Size()) / stride;
        if (need <= stride && h <= rows) {
            wrap(stride);
            return;
        }
        // Grown in place: the rows made and in view move apart from the bottom up; the others
        // are made where they land once they are looked at, so their pages stay untouched. Rows
        // grow by half their width, as far as MostRoom allows (the room lies between rows, so
        // it is held wherever rows are made; a whole picture is made without it), so that
        // typing along the longest line widens them seldom; more rows cost nothing until drawn.
        const qsizetype byRows = MostRoom / (3 * static_cast<qsizetype>(std::max(1, h)));
        const int room = static_cast<int>(
            std::min<qsizetype>(std::max(32, w / 2), std::max<qsizetype>(1, byRows)));
        const qsizetype wider = need <= stride ? stride : RowBytes(w + room);
        const qsizetype height = std::max<qsizetype>(h + h / 2 + 16, rows);
        Image_ = QImage();
        Store_->Resize(static_cast<std::size_t>(wider * height));
        if (wider != stride) {
            // Any other rows made (by a save) are made again if they are looked at, rather
            // than moved at a keystroke.
            const int kept = std::min(old.height(), h);
            std::vector<std::pair<int, int>> moved;
            for (const auto& [top, bottom] : MadeRows(kept)) {
                const int from = std::max(top, Shown_.first), to = std::min(bottom, Shown_.second);
                if (from <= to) {
                    moved.emplace_back(from, to);
                }
            }
            std::uint8_t* data = Store_->Data();
            const std::size_t bytes = static_cast<std::size_t>(3 * std::min(old.width(), w));
            for (auto span = moved.rbegin(); span != moved.rend(); ++span) {
                for (qsizetype r = span->second; r >= span->first; --r) {
                    std::memmove(data + r * wider, data + r * stride, bytes);
                }
            }
            Stale_ = Gaps(moved, kept);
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

void TBitmap::Tighten() const {
    const bool own =
        Store_ && !Image_.isNull() && Image_.isDetached() && Image_.constBits() == Store_->Data();
    const int w = Image_.width(), h = Image_.height();
    const qsizetype stride = own ? Image_.bytesPerLine() : 0, need = RowBytes(w);
    if (stride <= need) {
        return;
    }
    // Top down, each row to a place before its own.
    const std::vector<std::pair<int, int>> made = MadeRows(h);
    Image_ = QImage();
    std::uint8_t* data = Store_->Data();
    for (const auto& [top, bottom] : made) {
        for (qsizetype r = top; r <= bottom; ++r) {
            std::memmove(data + r * need, data + r * stride, static_cast<std::size_t>(3 * w));
        }
    }
    Store_->Resize(static_cast<std::size_t>(need * h));
    Wrap(QSize(w, h), need);
}

void TBitmap::Wrap(QSize Size, qsizetype Stride) const {
    // QImage deletes the holder with its last copy, and the store with the last holder.
    auto holder = std::make_unique<std::shared_ptr<TPictureStore>>(Store_);
    Image_ = QImage(
        Store_->Data(), Size.width(), Size.height(), Stride, QImage::Format_BGR888,
        [](void* Holder) { delete static_cast<std::shared_ptr<TPictureStore>*>(Holder); },
        holder.release());
}

std::vector<std::pair<int, int>> TBitmap::MadeRows(int Height) const {
    return Gaps(Stale_, Height);
}

void TBitmap::Make(const std::vector<QRect>& Areas) const {
    const QColor start = ToQColor(Want_.Start);
    for (const QRect& area : Areas) {
        const QRect r = area & Image_.rect();
        if (r.isEmpty()) {
            continue;
        }
        TCanvas::FillRect24(Image_, r, start);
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

void TBitmap::SettleAll() const {
    if (Pending_) {
        Pending_ = false;
        Follow();
    }
    // Made whole, as for a save: without room between the rows, which would be held as well.
    Tighten();
    Settle();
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
    // Rows below the picture are gone.
    for (auto& [top, bottom] : Stale_) {
        bottom = std::min(bottom, size.height() - 1);
    }
    std::erase_if(Stale_, [](const auto& Row) { return Row.second < Row.first; });
    MarkStale(Bands(std::move(changed), picture));
    if (size.width() > old.width()) {
        // The new part of the rows already made is made at once, being thin; rows yet to be
        // made are made whole when looked at.
        std::vector<QRect> columns;
        for (const auto& [top, bottom] : MadeRows(std::min(old.height(), size.height()))) {
            columns.emplace_back(old.width(), top, size.width() - old.width(), bottom - top + 1);
        }
        Make(columns);
    }
    Made_ = Want_;
}

gif::BitmapView TBitmap::View() const {
    gif::CheckGifSize(Width_, Height_);
    SettleAll();
    if (Image_.isNull()) {
        return {Width_, Height_, nullptr, 0};
    }
    return {Width_, Height_, Image_.constBits(), Image_.bytesPerLine()};
}

} // namespace platform
