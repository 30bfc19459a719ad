#pragma once
// The text box's layout: Qt's plain-text layout, with long paragraphs broken by TLineWrapper.

#include <QPlainTextDocumentLayout>
#include <QTextOption>
#include <functional>
#include <optional>

// The text box's layout: Qt's own, but for long paragraphs, which TLineWrapper breaks into the
// same lines without Qt's scan of long words. A pasted line of a million characters without a
// space would otherwise hold the window for seconds at each change.
class TBoxLayout : public QPlainTextDocumentLayout {
    Q_OBJECT

public:
    explicit TBoxLayout(QTextDocument* Document);

    [[nodiscard]] QRectF blockBoundingRect(const QTextBlock& Block) const override;

protected:
    void documentChanged(int From, int CharsRemoved, int CharsAdded) override;

private:
    // Runs Layout with the document breaking anywhere, which Qt does in linear time, and with
    // no relayout of the whole document for the option's change.
    void Anywhere(const std::function<void()>& Layout) const;
    // The width Qt lays out lines at, where the box tells it without a layout: the viewport's,
    // which the box gives its layout at every resize. Without it, a paragraph that has no
    // lines yet is laid out by Qt first, only to learn the width.
    [[nodiscard]] std::optional<qreal> LineWidth() const;
    // Breaks Block's lines again as Qt would at word boundaries, each line Width wide, and
    // gives the widest line's width as Qt counts it.
    qreal Relayout(const QTextBlock& Block, qreal Width) const;
    // Lays out a change inside one paragraph that has its lines, as Qt would but once, and
    // without Qt's search of every paragraph for the widest when the widest narrows (that
    // makes a layout for each, 29 MB for 100,000 lines; the widest matters only for a line
    // wider than the box). False where Qt's own handling is needed.
    bool ChangedInPlace(const QTextBlock& Block);
    mutable bool Switching_ = false;
    mutable std::optional<QTextOption> Option_; // the document's own, while it breaks anywhere
    int BlockCount_ = -1;                       // the blocks Qt's own layout knows of
};
