#pragma once
// The text box's lines as it displays them, kept paragraph by paragraph for the picture.

#include <QFont>
#include <QString>
#include <QTextOption>
#include <cstdint>
#include <functional>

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
