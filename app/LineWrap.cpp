#include "LineWrap.h"

#include <QFontMetricsF>
#include <QTextLayout>
#include <algorithm>

namespace {

// Characters laid out at once; a stretch grows while no line ends inside it.
constexpr qsizetype kStretch = 1024;
// A line that ends this close to the end of its stretch may end elsewhere in the whole text:
// whether a character may break a line, and how it is shaped, depends on the ones after it.
constexpr qsizetype kLookAhead = 64;

// Lays out Text[From, To) and appends to Lines those lines that start at or after Next and end
// no later than Limit. The lines before Next are context; false when they do not end where
// Lines says they do.
bool LayOutStretch(QStringView Text, const QFont& Font, const QTextOption& Option, qreal Width,
                   qsizetype From, qsizetype To, qsizetype Limit, qsizetype Next,
                   std::vector<TWrappedLine>& Lines) {
    QTextLayout layout(Text.sliced(From, To - From).toString(), Font);
    layout.setTextOption(Option);
    layout.beginLayout();
    bool agrees = true;
    for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
        line.setLineWidth(Width);
        const qsizetype start = From + line.textStart();
        const qsizetype end = start + line.textLength();
        if (start < Next) {
            if (end > Next) {
                agrees = false;
                break;
            }
            continue;
        }
        if (end > Limit)
            break;
        Lines.push_back({static_cast<int>(start), static_cast<int>(end - start)});
    }
    layout.endLayout();
    return agrees;
}

} // namespace

TLineWrapper::TLineWrapper(const QFont& Font, const QTextOption& Option, qreal Width)
    : Font_(Font), Option_(Option), Width_(Width),
      Plain_(Font.letterSpacing() == 0 && Font.wordSpacing() == 0 &&
             Font.capitalization() == QFont::MixedCase) {}

bool TLineWrapper::SurelyFits(QStringView Text) {
    if (!Plain_)
        return false;
    const QFontMetricsF metrics(Font_);
    // A pixel a character more than the advances leaves room for kerning and bearings.
    qreal width = 1 + static_cast<qreal>(Text.size());
    for (const QChar c : Text) {
        const char16_t u = c.unicode();
        if (u < 0x20 || u >= 0x7F)
            return false;
        if (!Known_[u]) {
            Advance_[u] = metrics.inFont(c) ? metrics.horizontalAdvance(c) : -1;
            Known_[u] = true;
        }
        if (Advance_[u] < 0)
            return false;
        width += Advance_[u];
        if (width > Width_)
            return false;
    }
    return true;
}

std::vector<TWrappedLine> TLineWrapper::Wrap(QStringView Text) {
    const QFont& Font = Font_;
    const QTextOption& Option = Option_;
    const qreal Width = Width_;
    std::vector<TWrappedLine> lines;
    const qsizetype size = Text.size();
    if (size == 0 || SurelyFits(Text)) {
        lines.push_back({0, static_cast<int>(size)});
        return lines;
    }
    if (size <= kStretch) {
        LayOutStretch(Text, Font, Option, Width, 0, size, size, 0, lines);
        return lines;
    }
    // Each stretch lays its text out in the direction of the whole paragraph.
    QTextOption option = Option;
    if (option.textDirection() == Qt::LayoutDirectionAuto)
        option.setTextDirection(Text.isRightToLeft() ? Qt::RightToLeft : Qt::LeftToRight);

    qsizetype stretch = kStretch;
    while (true) {
        const qsizetype next = lines.empty() ? 0 : lines.back().Start + lines.back().Length;
        if (next >= size)
            break;
        // The line before is laid out again, so that the first characters of the next one are
        // shaped as in the whole text; should it end elsewhere, more lines before come along.
        std::size_t context = lines.empty() ? 0 : 1;
        while (true) {
            const qsizetype from = context == 0 ? 0 : lines[lines.size() - context].Start;
            const qsizetype to = std::min(size, next + stretch);
            const qsizetype limit = to == size ? size : to - kLookAhead;
            const std::size_t before = lines.size();
            if (LayOutStretch(Text, Font, option, Width, from, to, limit, next, lines)) {
                if (lines.size() == before)
                    stretch *= 2; // no line ended inside this stretch
                else
                    stretch = std::max(kStretch, 4 * static_cast<qsizetype>(lines.back().Length));
                break;
            }
            if (context == before) {
                // Even from the start the lines differ: the whole text at once, as the box does.
                lines.clear();
                LayOutStretch(Text, Font, Option, Width, 0, size, size, 0, lines);
                return lines;
            }
            context = std::min(before, 2 * context);
        }
    }
    return lines;
}
