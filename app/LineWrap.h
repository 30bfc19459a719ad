#pragma once
// Word wrap as the text box does it, in time proportional to the length of the text.

#include <QFont>
#include <QString>
#include <QTextOption>
#include <array>
#include <vector>

// One displayed line: its first character and its length, in UTF-16 units of the text,
// trailing spaces included.
struct TWrappedLine {
    int Start = 0;
    int Length = 0;
    bool operator==(const TWrappedLine&) const = default;
};

// Breaks paragraphs into the lines that a text layout with Font and Option makes of them at
// Width: the lines the text box shows for them. Qt's layout spends time that grows with the
// square of a line's length when the line has no place to break; this lays out short stretches
// of the text in turn, each with the line before it for context, and gives the same lines.
class TLineWrapper {
public:
    TLineWrapper(const QFont& Font, const QTextOption& Option, qreal Width);

    [[nodiscard]] std::vector<TWrappedLine> Wrap(QStringView Text);

private:
    // True when Text is plain ASCII that is surely narrower than Width: one line, and no
    // layout needed to know it (a rendering wraps every paragraph of the box).
    [[nodiscard]] bool SurelyFits(QStringView Text);

    QFont Font_;
    QTextOption Option_;
    qreal Width_;
    bool Plain_;                       // no spacing that the advances below leave out
    std::array<qreal, 128> Advance_{}; // of each printable ASCII character; -1 not in the font
    std::array<bool, 128> Known_{};
};
