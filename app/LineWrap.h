#pragma once
// Word wrap as the text box does it, in time proportional to the length of the text.

#include <QFont>
#include <QFontMetricsF>
#include <QHash>
#include <QStringView>
#include <QTextOption>
#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

class QTextLayout;
class QTextLine;

// One displayed line: its first character and its length, in UTF-16 units of the text,
// trailing spaces included.
struct TWrappedLine {
    int Start = 0;
    int Length = 0;
    bool operator==(const TWrappedLine&) const = default;
};

// Breaks paragraphs into the lines that a text layout with Font and Option makes of them at
// Width: the lines the text box shows for them.
//
// Wrapping at word boundaries or anywhere, Qt lays each line out at word boundaries first and,
// when the line's first word alone is too wide, once more breaking anywhere. Finding the end of
// that word scans all of it, so a line of n characters without a place to break takes time in
// n squared. Where the first word is known to be far too wide, its line is laid out breaking
// anywhere straight away: the same line, without the scan.
class TLineWrapper {
public:
    TLineWrapper(const QFont& Font, const QTextOption& Option, qreal Width);

    [[nodiscard]] std::vector<TWrappedLine> Wrap(const QString& Text);
    // Lays out Layout, whose text is Text, in the same lines; Placed sees each line once its
    // width is set. Layout's text option is Option when it returns. Text is let go before the
    // layout begins, which makes a copy of its own: a paragraph may be a megabyte long.
    void LayOut(QTextLayout& Layout, QString Text, const std::function<void(QTextLine&)>& Placed);

private:
    // True when Text is plain ASCII or ideographic text that is surely narrower than Width:
    // one line, and no layout needed to know it (a rendering wraps every changed paragraph).
    [[nodiscard]] bool SurelyFits(QStringView Text);
    // The advances of Text's characters added up, where each is plain ASCII or ideographic.
    [[nodiscard]] std::optional<qreal> SummedAdvance(QStringView Text);
    [[nodiscard]] qreal IdeographAdvance(QChar C, const QFontMetricsF& Metrics);

    QFont Font_;
    QTextOption Option_;
    qreal Width_;
    bool Plain_;                       // no spacing that the advances below leave out
    std::array<qreal, 128> Advance_{}; // of each printable ASCII character; -1 not in the font
    std::array<bool, 128> Known_{};
    QHash<char16_t, qreal> Wide_; // advances of ideographic characters, from fallback faces too
};

class QPlainTextEdit;
namespace platform {
class TCanvas;
}

// The lines of the text box as it displays them, each paragraph's kept with it until its text,
// the box's font or width, or the drawing font changes: a keystroke changes one paragraph, and
// a rendering reads them all.
class TBoxLines {
public:
    explicit TBoxLines(QPlainTextEdit& Box);

    // Where the lines' ink lies, each line drawn by Canvas at x = 0 and y = its index x Pitch.
    struct Summary {
        qint64 Count = 0; // lines, without the empty one after a final line break
        int Longest = 0;  // the largest length in bytes of the locale's encoding
        int Widest = 0;   // the column after the rightmost ink
        int Left = 0;     // columns of ink left of x = 0
        int Above = 0;    // rows of ink above y = 0
        int Below = 0;    // rows of ink below y = Count x Pitch
    };
    // Brings every paragraph up to date; lines are measured with Canvas's font.
    [[nodiscard]] Summary Update(platform::TCanvas& Canvas, int Pitch);
    // Each line from the first while its index is below Limit, as the box hands it out (at
    // most 4096 characters).
    void ForEach(qint64 Limit, const std::function<void(const QString&, qint64)>& Each) const;

private:
    QPlainTextEdit& Box_;
    std::uint64_t Generation_ = 1; // of the font, width and wrapping the kept lines are for
    std::uint64_t Measured_ = 0;   // the generation of the last whole update
    QFont BoxFont_, DrawingFont_;
    qreal Width_ = -1;
    int Pitch_ = 0;
    QTextOption::WrapMode Mode_ = QTextOption::NoWrap;
};
