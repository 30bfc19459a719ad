#include "LineWrap.h"

#include "Canvas.h"

#include <QFontMetricsF>
#include <QPlainTextEdit>
#include <QTextBlock>
#include <QTextBoundaryFinder>
#include <QTextDocument>
#include <QTextLayout>
#include <algorithm>
#include <climits>
#include <memory>
#include <optional>

namespace {

// A first word this short is left to Qt: its scan costs no more than the line.
constexpr qsizetype ShortWord = 256;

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

std::optional<qreal> TLineWrapper::SummedAdvance(QStringView Text) {
    if (!Plain_) {
        return std::nullopt;
    }
    const QFontMetricsF metrics(Font_);
    qreal width = 0;
    for (const QChar c : Text) {
        const char16_t u = c.unicode();
        if (IsIdeographic(u)) {
            width += IdeographAdvance(c, metrics);
            continue;
        }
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
    return width;
}

bool TLineWrapper::SurelyFits(QStringView Text) {
    if (!Plain_) {
        return false;
    }
    const QFontMetricsF metrics(Font_);
    // A pixel a character more than the advances leaves room for kerning and bearings.
    qreal width = 1 + static_cast<qreal>(Text.size());
    for (const QChar c : Text) {
        const char16_t u = c.unicode();
        if (IsIdeographic(u)) {
            width += IdeographAdvance(c, metrics);
            if (width > Width_) {
                return false;
            }
            continue;
        }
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

std::vector<TWrappedLine> TLineWrapper::Wrap(const QString& Text) {
    std::vector<TWrappedLine> lines;
    const qsizetype size = Text.size();
    if (size == 0 || SurelyFits(Text)) {
        lines.push_back({0, static_cast<int>(size)});
        return lines;
    }
    QTextLayout layout(Text, Font_);
    layout.setTextOption(Option_);
    LayOut(layout, Text, [&](QTextLine& Line) {
        lines.push_back({Line.textStart(), Line.textLength()});
    });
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

namespace {

// The text box hands out at most this many characters (code points) of a line.
constexpr qsizetype MaxLineLength = 4096;

// The first MaxLineLength characters of S; a surrogate pair is one character, never split.
QStringView LineAsRead(QStringView S) {
    if (S.size() <= MaxLineLength) {
        return S;
    }
    qsizetype units = 0;
    for (qsizetype count = 0; count < MaxLineLength && units < S.size(); ++count) {
        units += S[units].isHighSurrogate() && units + 1 < S.size() && S[units + 1].isLowSurrogate()
                     ? 2
                     : 1;
    }
    return S.first(units);
}

// Line lengths count bytes of the locale's encoding, UTF-8, as QString::toUtf8 writes them (a
// lone surrogate as one '?'). Counted in place: a rendering reads every line of the text.
int EncodedLength(QStringView S) {
    int bytes = 0;
    for (qsizetype i = 0; i < S.size(); ++i) {
        const char16_t c = S[i].unicode();
        if (c < 0x80) {
            bytes += 1;
        } else if (c < 0x800) {
            bytes += 2;
        } else if (QChar::isHighSurrogate(c) && i + 1 < S.size() && S[i + 1].isLowSurrogate()) {
            bytes += 4;
            ++i;
        } else if (QChar::isSurrogate(c)) {
            bytes += 1;
        } else {
            bytes += 3;
        }
    }
    return bytes;
}

// A paragraph of several displayed lines, kept with it by the document until it changes.
// A line's length as read, and where its ink lies around its pen.
struct TLineFigures {
    int Length = 0;
    platform::TCanvas::Ink Ink;
};

struct TParagraph final : QTextBlockUserData {
    int Longest = 0;
    int Widest = 0;
    // Ink outside the paragraph's bands, which are as wide as the picture: columns left of
    // them, rows above the first and below the last.
    int Left = 0;
    int Above = 0;
    int Below = 0;
    std::vector<TWrappedLine> Lines; // none for one line whose figures the state cannot hold
    // Each line's figures: a keystroke in a long paragraph changes the text of few of its lines.
    std::vector<TLineFigures> Figures;
    // Where its text changed since it was measured; its lines that end before are as they were.
    std::optional<qsizetype> ChangedFrom;
};

// A paragraph of one line, most of any text, keeps its two figures in the block's own state
// instead: no allocation for each of 100,000 lines. None is -1, the state of a new block.
constexpr int LongestBits = 15; // a line as read has at most 4 * 4096 bytes
constexpr int NoState = -1;

int ClampedRows(qint64 Rows) {
    return static_cast<int>(std::clamp<qint64>(Rows, 0, INT_MAX));
}

std::optional<int> Packed(int Longest, int Widest) {
    if (Longest < 0 || Longest >= (1 << LongestBits) || Widest < 0 ||
        Widest >= (1 << (31 - LongestBits))) {
        return std::nullopt;
    }
    return Longest | (Widest << LongestBits);
}

} // namespace

TBoxLines::TBoxLines(QPlainTextEdit& Box) : Box_(Box) {
    // A change drops the kept lines of the paragraphs it touches, those it makes included, but
    // for the first: its text before the change is as it was.
    QObject::connect(Box.document(), &QTextDocument::contentsChange, Box.document(),
                     [doc = Box.document()](int From, int, int Added) {
                         const QTextBlock first = doc->findBlock(From);
                         const QTextBlock last = doc->findBlock(From + Added);
                         for (QTextBlock b = first; b.isValid(); b = b.next()) {
                             auto* kept = static_cast<TParagraph*>(b.userData());
                             if (b == first && kept) {
                                 kept->ChangedFrom =
                                     std::min(kept->ChangedFrom.value_or(From - b.position()),
                                              qsizetype{From - b.position()});
                             } else {
                                 b.setUserData(nullptr);
                             }
                             b.setUserState(NoState);
                             if (b == last) {
                                 break;
                             }
                         }
                     });
}

TBoxLines::Summary TBoxLines::Update(platform::TCanvas& Canvas, int Pitch) {
    QTextDocument* doc = Box_.document();
    const qreal width = Box_.viewport()->width() - 2 * doc->documentMargin();
    const QTextOption option = doc->defaultTextOption();
    if (doc->defaultFont() != BoxFont_ || Canvas.Font.Font != DrawingFont_ || width != Width_ ||
        option.wrapMode() != Mode_ || Pitch != Pitch_) {
        BoxFont_ = doc->defaultFont();
        DrawingFont_ = Canvas.Font.Font;
        Width_ = width;
        Pitch_ = Pitch;
        Mode_ = option.wrapMode();
        ++Generation_;
    }
    // What the paragraphs keep is for the generation of the last whole update: after a change of
    // generation, or an update cut short, every paragraph is measured again.
    const bool all = Measured_ != Generation_;
    // The box lays its text out only while it is shown, and only as far as it shows it. The
    // other paragraphs (all of them before the window first opens, in command-line mode) are
    // wrapped here the way the box wraps them.
    const bool shown =
        qobject_cast<QPlainTextDocumentLayout*>(doc->documentLayout()) && Box_.isVisible();
    TLineWrapper wrapper(BoxFont_, option, width);
    Summary summary;
    // The highest ink's row and the row below the lowest ink, from the top of the first line.
    qint64 top = 0, bottom = 0;
    const auto add = [&](qint64 Lines, int Longest, int Widest) {
        summary.Count += std::max<qint64>(1, Lines);
        summary.Longest = std::max(summary.Longest, Longest);
        summary.Widest = std::max(summary.Widest, Widest);
    };
    const auto addOutside = [&](const TParagraph& P) {
        const qint64 lines = std::max<qint64>(1, static_cast<qint64>(P.Lines.size()));
        summary.Left = std::max(summary.Left, P.Left);
        top = std::min(top, summary.Count * Pitch - P.Above);
        bottom = std::max(bottom, (summary.Count + lines) * Pitch + P.Below);
    };
    for (QTextBlock block = doc->begin(); block.isValid(); block = block.next()) {
        if (block.length() == 1 && !block.next().isValid()) {
            break;
        }
        if (!all) {
            if (const int state = block.userState(); state != NoState) {
                add(1, state & ((1 << LongestBits) - 1), state >> LongestBits);
                continue;
            }
            if (const auto* kept = static_cast<const TParagraph*>(block.userData());
                kept && !kept->ChangedFrom) {
                addOutside(*kept);
                add(static_cast<qint64>(kept->Lines.size()), kept->Longest, kept->Widest);
                continue;
            }
        }
        // The lines of the paragraph as it was measured that are still the same.
        const auto* was = all ? nullptr : static_cast<const TParagraph*>(block.userData());
        TParagraph measured;
        const QString text = block.text();
        // A long paragraph that the box has laid out already costs no second layout.
        const QTextLayout* layout = shown && text.size() > ShortWord ? block.layout() : nullptr;
        if (layout && layout->lineCount() > 0) {
            for (int i = 0; i < layout->lineCount(); ++i) {
                const QTextLine line = layout->lineAt(i);
                measured.Lines.push_back({line.textStart(), line.textLength()});
            }
        } else {
            measured.Lines = wrapper.Wrap(text);
        }
        qint64 lineTop = 0, above = 0, below = 0;
        for (std::size_t i = 0; i < measured.Lines.size(); ++i) {
            const TWrappedLine& line = measured.Lines[i];
            TLineFigures figures;
            if (was && i < was->Figures.size() && was->Lines[i] == line &&
                line.Start + line.Length <= was->ChangedFrom.value_or(0)) {
                figures = was->Figures[i];
            } else {
                const QStringView read =
                    LineAsRead(QStringView(text).sliced(line.Start, line.Length));
                figures = {EncodedLength(read), Canvas.InkOf(read.toString())};
            }
            measured.Longest = std::max(measured.Longest, figures.Length);
            measured.Widest = std::max(measured.Widest, figures.Ink.Right);
            measured.Left = std::max(measured.Left, -figures.Ink.Left);
            above = std::max(above, -(lineTop + figures.Ink.Top));
            below = std::max(below, lineTop + figures.Ink.Bottom);
            lineTop += Pitch;
            measured.Figures.push_back(figures);
        }
        measured.Above = ClampedRows(above);
        measured.Below = ClampedRows(below - lineTop);
        addOutside(measured);
        add(static_cast<qint64>(measured.Lines.size()), measured.Longest, measured.Widest);
        const bool inside = measured.Left == 0 && measured.Above == 0 && measured.Below == 0;
        const std::optional<int> packed = measured.Lines.size() == 1 && inside
                                              ? Packed(measured.Longest, measured.Widest)
                                              : std::nullopt;
        block.setUserState(packed.value_or(NoState));
        if (packed) {
            block.setUserData(nullptr);
            continue;
        }
        if (measured.Lines.size() == 1) {
            measured.Lines = {};
            measured.Figures = {};
        }
        block.setUserData(
            std::make_unique<TParagraph>(std::move(measured)).release()); // the document owns it
    }
    Measured_ = Generation_;
    summary.Above = ClampedRows(-top);
    summary.Below = ClampedRows(bottom - summary.Count * Pitch);
    return summary;
}

void TBoxLines::ForEach(qint64 Limit,
                        const std::function<void(const QString&, qint64)>& Each) const {
    QTextDocument* doc = Box_.document();
    qint64 index = 0;
    for (QTextBlock block = doc->begin(); block.isValid() && index < Limit; block = block.next()) {
        if (block.length() == 1 && !block.next().isValid()) {
            break;
        }
        const auto* kept = static_cast<const TParagraph*>(block.userData());
        const QString text = block.text();
        if (!kept || kept->Lines.empty()) {
            Each(LineAsRead(text).toString(), index++);
            continue;
        }
        for (const TWrappedLine& line : kept->Lines) {
            if (index >= Limit) {
                break;
            }
            Each(LineAsRead(QStringView(text).sliced(line.Start, line.Length)).toString(), index++);
        }
    }
}
