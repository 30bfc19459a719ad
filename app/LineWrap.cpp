#include "LineWrap.h"

#include <QFontMetricsF>
#include <QTextBoundaryFinder>
#include <QTextLayout>
#include <algorithm>

namespace {

// A first word this short is left to Qt: its scan costs no more than the line.
constexpr qsizetype ShortWord = 256;

// A space at which a line may end (a no-break space is part of its word).
bool IsBreakingSpace(QChar C) {
    return C.isSpace() && C.decompositionTag() != QChar::NoBreak;
}

// Where the words of a paragraph end: at each place to break a line and at each space.
class WordEnds {
public:
    WordEnds() = default; // no words: for the wrap modes that never ask
    explicit WordEnds(QStringView Text) {
        QTextBoundaryFinder finder(QTextBoundaryFinder::Line, Text.data(), Text.size());
        for (qsizetype at = finder.toNextBoundary(); at != -1; at = finder.toNextBoundary()) {
            Breaks_.push_back(at);
        }
        for (qsizetype i = 0; i < Text.size(); ++i) {
            if (IsBreakingSpace(Text[i])) {
                Spaces_.push_back(i);
            }
        }
    }
    // The first position after From where a word ends.
    [[nodiscard]] qsizetype After(qsizetype From, qsizetype Size) const {
        return std::min(Next(Breaks_, From, Size), Next(Spaces_, From, Size));
    }

private:
    static qsizetype Next(const std::vector<qsizetype>& Sorted, qsizetype From, qsizetype Size) {
        const auto at = std::upper_bound(Sorted.begin(), Sorted.end(), From);
        return at == Sorted.end() ? Size : *at;
    }
    std::vector<qsizetype> Breaks_;
    std::vector<qsizetype> Spaces_;
};

} // namespace

TLineWrapper::TLineWrapper(const QFont& Font, const QTextOption& Option, qreal Width)
    : Font_(Font), Option_(Option), Width_(Width),
      Plain_(Font.letterSpacing() == 0 && Font.wordSpacing() == 0 &&
             Font.capitalization() == QFont::MixedCase) {}

bool TLineWrapper::SurelyFits(QStringView Text) {
    if (!Plain_) {
        return false;
    }
    const QFontMetricsF metrics(Font_);
    // A pixel a character more than the advances leaves room for kerning and bearings.
    qreal width = 1 + static_cast<qreal>(Text.size());
    for (const QChar c : Text) {
        const char16_t u = c.unicode();
        if (u < 0x20 || u >= 0x7F) {
            return false;
        }
        if (!Known_[u]) {
            Advance_[u] = metrics.inFont(c) ? metrics.horizontalAdvance(c) : -1;
            Known_[u] = true;
        }
        if (Advance_[u] < 0) {
            return false;
        }
        width += Advance_[u];
        if (width > Width_) {
            return false;
        }
    }
    return true;
}

std::vector<TWrappedLine> TLineWrapper::Wrap(QStringView Text) {
    std::vector<TWrappedLine> lines;
    const qsizetype size = Text.size();
    if (size == 0 || SurelyFits(Text)) {
        lines.push_back({0, static_cast<int>(size)});
        return lines;
    }
    QTextLayout layout(Text.toString(), Font_);
    layout.setTextOption(Option_);
    // Only the mode that falls back to breaking anywhere scans words it then gives up.
    const bool fallsBack =
        Option_.wrapMode() == QTextOption::WrapAtWordBoundaryOrAnywhere && size > ShortWord;
    const WordEnds wordEnds = fallsBack ? WordEnds(Text) : WordEnds();
    QTextOption anywhere = Option_;
    anywhere.setWrapMode(QTextOption::WrapAnywhere);
    const QFontMetricsF metrics(Font_);
    qsizetype lastLength = 0;

    // True when the line from Start begins with a word far wider than the line: Qt would lay
    // it out breaking anywhere in the end.
    const auto firstWordTooWide = [&](qsizetype Start) {
        qsizetype from = Start;
        while (from < size && IsBreakingSpace(Text[from])) {
            ++from;
        }
        const qsizetype word = wordEnds.After(from, size) - from;
        if (word <= ShortWord) {
            return false;
        }
        // Measuring the word's beginning is enough, and keeps the measure as short as a line.
        for (qsizetype part = std::min(word, 2 * lastLength + 16);;
             part = std::min(word, 4 * part)) {
            if (metrics.horizontalAdvance(Text.sliced(from, part).toString()) > 2 * Width_) {
                return true;
            }
            if (part == word) {
                return false;
            }
        }
    };

    layout.beginLayout();
    for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
        if (fallsBack) {
            layout.setTextOption(firstWordTooWide(line.textStart()) ? anywhere : Option_);
        }
        line.setLineWidth(Width_);
        lines.push_back({line.textStart(), line.textLength()});
        lastLength = line.textLength();
    }
    layout.endLayout();
    return lines;
}
