#include "BoxLines.h"

#include "Canvas.h"
#include "LineWrap.h"

#include <QPlainTextDocumentLayout>
#include <QPlainTextEdit>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextLayout>
#include <algorithm>
#include <climits>
#include <memory>
#include <optional>
#include <vector>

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
