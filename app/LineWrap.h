#pragma once
// Word wrap as the text box does it, in time proportional to the length of the text.

#include <QFont>
#include <QFontMetricsF>
#include <QHash>
#include <QStringView>
#include <QTextOption>
#include <array>
#include <functional>
#include <optional>
#include <vector>

class QTextLayout;
class QTextLine;

// A first word this short is left to Qt: its scan costs no more than the line.
constexpr qsizetype ShortWord = 256;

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
    // From and the advances of Text's characters added up, where each is plain ASCII or
    // ideographic and the sum stays within Limit.
    [[nodiscard]] std::optional<qreal> SummedAdvance(QStringView Text, qreal From = 0,
                                                     std::optional<qreal> Limit = std::nullopt);
    [[nodiscard]] qreal IdeographAdvance(QChar C, const QFontMetricsF& Metrics);

    QFont Font_;
    QTextOption Option_;
    qreal Width_;
    bool Plain_;                       // no spacing that the advances below leave out
    std::array<qreal, 128> Advance_{}; // of each printable ASCII character; -1 not in the font
    std::array<bool, 128> Known_{};
    QHash<char16_t, qreal> Wide_; // advances of ideographic characters, from fallback faces too
};
