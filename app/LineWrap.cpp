#include "LineWrap.h"

#include <QFontMetricsF>
#include <QTextBoundaryFinder>
#include <QTextLayout>
#include <algorithm>
#include <optional>

namespace {

// A space at which a line may end (a no-break space is part of its word).
bool IsBreakingSpace(QChar C) {
    return C.isSpace() && C.decompositionTag() != QChar::NoBreak;
}

// The words of a paragraph longer than ShortWord, all that its layout needs to know of its
// text: a word ends at each place to break a line and at each space. They are kept with their
// text instead of the whole paragraph's, of which the layout holds a copy of its own.
class LongWords {
public:
    explicit LongWords(QStringView Text) {
        const qsizetype size = Text.size();
        const auto spaceFrom = [&](qsizetype From) {
            while (From < size && !IsBreakingSpace(Text[From])) {
                ++From;
            }
            return From;
        };
        QTextBoundaryFinder finder(QTextBoundaryFinder::Line, Text.data(), size);
        qsizetype brk = finder.toNextBoundary();
        qsizetype space = spaceFrom(1);
        qsizetype length = 0; // of the long words' text
        for (qsizetype end = 0; end < size;) {
            while (brk != -1 && brk <= end) {
                brk = finder.toNextBoundary();
            }
            if (space <= end) {
                space = spaceFrom(end + 1);
            }
            const qsizetype next = std::min(brk == -1 ? size : brk, space);
            if (next - end > ShortWord) {
                // Only its first character can be a space, as each space ends a word.
                Word word{end, IsBreakingSpace(Text[end]) ? end + 1 : end, next, length};
                while (word.Spaces > 0 && IsBreakingSpace(Text[word.Spaces - 1])) {
                    --word.Spaces;
                }
                length += word.End - word.First;
                Words_.push_back(word);
            }
            end = next;
        }
        Text_.reserve(length);
        for (const Word& word : Words_) {
            Text_ += Text.sliced(word.First, word.End - word.First);
        }
    }

    // The rest of the word that a line from Start begins with, after its spaces, where that is
    // longer than ShortWord.
    [[nodiscard]] std::optional<QStringView> At(qsizetype Start) const {
        const auto word = std::upper_bound(Words_.begin(), Words_.end(), Start,
                                           [](qsizetype S, const Word& W) { return S < W.End; });
        if (word == Words_.end() || Start < word->Spaces) {
            return std::nullopt;
        }
        const qsizetype from = std::max(Start, word->First);
        if (word->End - from <= ShortWord) {
            return std::nullopt;
        }
        return QStringView(Text_).sliced(word->Text + from - word->First, word->End - from);
    }

private:
    struct Word {
        qsizetype Spaces; // where the spaces before it begin
        qsizetype First;  // its first character that is not a space
        qsizetype End;
        qsizetype Text; // where its characters from First are in Text_
    };
    std::vector<Word> Words_;
    QString Text_;
};

// Kana, CJK ideographs, Hangul syllables and full-width forms: each is one glyph of its own
// advance, whatever stands next to it.
bool IsIdeographic(char16_t C) {
    return (C >= 0x3040 && C <= 0x30FF) || (C >= 0x3400 && C <= 0x4DBF) ||
           (C >= 0x4E00 && C <= 0x9FFF) || (C >= 0xAC00 && C <= 0xD7A3) ||
           (C >= 0xFF01 && C <= 0xFF60);
}

} // namespace

TLineWrapper::TLineWrapper(const QFont& Font, const QTextOption& Option, qreal Width)
    : Font_(Font), Option_(Option), Width_(Width),
      Plain_(Font.letterSpacing() == 0 && Font.wordSpacing() == 0 &&
             Font.capitalization() == QFont::MixedCase) {}

// Fallback faces draw these, so each is measured once, as Qt lays it out.
qreal TLineWrapper::IdeographAdvance(QChar C, const QFontMetricsF& Metrics) {
    auto found = Wide_.constFind(C.unicode());
    if (found == Wide_.cend()) {
        found = Wide_.insert(C.unicode(), Metrics.horizontalAdvance(C));
    }
    return *found;
}

std::optional<qreal> TLineWrapper::SummedAdvance(QStringView Text, qreal From,
                                                 std::optional<qreal> Limit) {
    if (!Plain_) {
        return std::nullopt;
    }
    const QFontMetricsF metrics(Font_);
    qreal width = From;
    for (const QChar c : Text) {
        const char16_t u = c.unicode();
        if (IsIdeographic(u)) {
            width += IdeographAdvance(c, metrics);
        } else {
            if (u < 0x20 || u >= 0x7F) {
                return std::nullopt;
            }
            if (!Known_[u]) {
                Advance_[u] = metrics.inFont(c) ? metrics.horizontalAdvance(c) : -1;
                Known_[u] = true;
            }
            if (Advance_[u] < 0) {
                return std::nullopt;
            }
            width += Advance_[u];
        }
        if (Limit && width > *Limit) {
            return std::nullopt;
        }
    }
    return width;
}

bool TLineWrapper::SurelyFits(QStringView Text) {
    // A pixel a character more than the advances leaves room for kerning and bearings.
    return SummedAdvance(Text, 1 + static_cast<qreal>(Text.size()), Width_).has_value();
}

std::vector<TWrappedLine> TLineWrapper::Wrap(const QString& Text) {
    std::vector<TWrappedLine> lines;
    const qsizetype size = Text.size();
    if (size == 0 || SurelyFits(Text)) {
        lines.push_back({0, static_cast<int>(size)});
        return lines;
    }
    QTextLayout layout(Text, Font_);
    layout.setTextOption(Option_);
    const auto keep = [&](QTextLine& Line) {
        lines.push_back({Line.textStart(), Line.textLength()});
    };
    LayOut(layout, Text, keep);
    return lines;
}

void TLineWrapper::LayOut(QTextLayout& Layout, QString Text,
                          const std::function<void(QTextLine&)>& Placed) {
    // Only the mode that falls back to breaking anywhere scans words it then gives up.
    const bool fallsBack =
        Option_.wrapMode() == QTextOption::WrapAtWordBoundaryOrAnywhere && Text.size() > ShortWord;
    std::optional<LongWords> longWords;
    if (fallsBack) {
        longWords.emplace(Text);
    }
    Text = QString();
    QTextOption anywhere = Option_;
    anywhere.setWrapMode(QTextOption::WrapAnywhere);
    const QFontMetricsF metrics(Font_);
    qsizetype lastLength = 0;

    // True when the line from Start begins with a word far wider than the line: Qt would lay
    // it out breaking anywhere in the end.
    const auto firstWordTooWide = [&](qsizetype Start) {
        const std::optional<QStringView> word = longWords->At(Start);
        if (!word) {
            return false;
        }
        // Measuring the word's beginning is enough, and keeps the measure as short as a line.
        // Characters of their own advance are added up; shaping the piece costs more than
        // laying the line out.
        for (qsizetype part = std::min(word->size(), 2 * lastLength + 16);;
             part = std::min(word->size(), 4 * part)) {
            const QStringView piece = word->first(part);
            const std::optional<qreal> summed = SummedAdvance(piece);
            // Not value_or: its argument, the costly shaping, would be measured every time.
            const qreal width = summed ? *summed : metrics.horizontalAdvance(piece.toString());
            if (width > 2 * Width_) {
                return true;
            }
            if (part == word->size()) {
                return false;
            }
        }
    };

    Layout.setTextOption(Option_);
    Layout.beginLayout();
    for (QTextLine line = Layout.createLine(); line.isValid(); line = Layout.createLine()) {
        if (fallsBack) {
            Layout.setTextOption(firstWordTooWide(line.textStart()) ? anywhere : Option_);
        }
        line.setLineWidth(Width_);
        Placed(line);
        lastLength = line.textLength();
    }
    Layout.endLayout();
    Layout.setTextOption(Option_);
}
