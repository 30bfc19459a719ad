#include "BoxLayout.h"

#include "LineWrap.h"
#include "PictureMemory.h"

#include <QPlainTextEdit>
#include <QScopeGuard>
#include <QSignalBlocker>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextLayout>
#include <algorithm>
#include <climits>
#include <cmath>

namespace {

// A paragraph this long may hold a word whose scan costs more than its lines.
constexpr int LongParagraph = 1024;
// Characters; a paste of a megabyte is well below it.
constexpr qint64 BigChange = 1 << 21;

// Whether lines of Option are the line breaker's to lay out: they wrap, with no room for
// separators.
bool BreaksItself(const QTextOption& Option) {
    return Option.wrapMode() != QTextOption::NoWrap &&
           !(Option.flags() & QTextOption::AddSpaceForLineAndParagraphSeparators);
}

const QPlainTextEdit* BoxOf(const QTextDocument& Doc) {
    return qobject_cast<const QPlainTextEdit*>(Doc.parent());
}

// All of the document, from its top margin down: what Qt's own layout repaints where more
// than one paragraph may have moved.
QRectF WholeDocument(const QTextDocument& Doc) {
    return {0., -Doc.documentMargin(), 1000000000., 1000000000.};
}

} // namespace

TBoxLayout::TBoxLayout(QTextDocument* Document) : QPlainTextDocumentLayout(Document) {}

void TBoxLayout::Anywhere(const std::function<void()>& Layout) const {
    QTextDocument* doc = document();
    // Qt's signals during a layout may lay out other blocks, within this one.
    if (Option_ ||
        doc->defaultTextOption().wrapMode() != QTextOption::WrapAtWordBoundaryOrAnywhere) {
        Layout();
        return;
    }
    Option_ = doc->defaultTextOption();
    QTextOption anywhere = *Option_;
    anywhere.setWrapMode(QTextOption::WrapAnywhere);
    {
        // A view that heard of the layout now would lay out the paragraphs it shows, short ones
        // too, breaking anywhere; the callers tell of the layout once the option is back.
        const QSignalBlocker quiet(const_cast<TBoxLayout*>(this));
        // Setting the option reports the whole document changed, which documentChanged ignores.
        Switching_ = true;
        doc->setDefaultTextOption(anywhere);
        Switching_ = false;
        Layout();
        Switching_ = true;
        doc->setDefaultTextOption(*Option_);
        Switching_ = false;
    }
    Option_.reset();
}

qreal TBoxLayout::Relayout(const QTextBlock& Block, qreal Width) const {
    QTextDocument* doc = document();
    QTextLayout* layout = Block.layout();
    const qreal margin = doc->documentMargin();
    TLineWrapper wrapper(doc->defaultFont(), Option_ ? *Option_ : doc->defaultTextOption(), Width);
    qreal height = 0;
    qreal widest = 0;
    // The box draws its caret with data on every character of the paragraph (34 bytes each),
    // which a layout makes and then drops: the long paragraph with the caret keeps them from
    // its layout, instead of making them again at the next paint, where the first ones' room
    // in the heap may be taken by then.
    const QPlainTextEdit* box = BoxOf(*doc);
    layout->setCacheEnabled(Block.length() > LongParagraph && box && box->hasFocus() &&
                            box->textCursor().block() == Block);
    // Placed and measured as Qt places and measures the lines of a plain-text block.
    wrapper.LayOut(*layout, Block.text(), [&](QTextLine& Line) {
        Line.setLeadingIncluded(true);
        Line.setPosition(QPointF(margin, height));
        height += Line.height();
        if (Line.leading() < 0) {
            height += std::ceil(Line.leading());
        }
        widest = std::max(widest, Line.naturalTextWidth() + 2 * margin);
    });
    QTextBlock block = Block;
    block.setLineCount(block.isVisible() ? layout->lineCount() : 0);
    return widest;
}

std::optional<qreal> TBoxLayout::LineWidth() const {
    const QTextDocument* doc = document();
    const QPlainTextEdit* box = BoxOf(*doc);
    // A box that is not shown may not have heard of its last resize yet.
    if (!box || !box->isVisible() || box->lineWrapMode() != QPlainTextEdit::WidgetWidth ||
        !BreaksItself(doc->defaultTextOption())) {
        return std::nullopt;
    }
    const int width = box->viewport()->width();
    if (width <= 0) {
        return std::nullopt;
    }
    return width - 2 * doc->documentMargin();
}

QRectF TBoxLayout::blockBoundingRect(const QTextBlock& Block) const {
    if (Block.isValid() && Block.layout()->lineCount() == 0 && Block.length() > LongParagraph) {
        const int lines = document()->lineCount();
        // Qt keeps a line wider than the box as the document's width, for the scroll bar: such
        // a paragraph is laid out as Qt would.
        const std::optional<qreal> width = LineWidth();
        if (!width || Relayout(Block, *width) > *width + 2 * document()->documentMargin()) {
            Block.layout()->clearLayout();
            // Laid out by Qt breaking anywhere first, only for the width it gives the lines.
            Anywhere([&] { (void)QPlainTextDocumentLayout::blockBoundingRect(Block); });
            Relayout(Block, Block.layout()->lineAt(0).width());
        }
        if (document()->lineCount() != lines) {
            emit const_cast<TBoxLayout*>(this)->documentSizeChanged(documentSize());
        }
    }
    return QPlainTextDocumentLayout::blockBoundingRect(Block);
}

bool TBoxLayout::ChangedInPlace(const QTextBlock& Block) {
    QTextDocument* doc = document();
    // The paragraph keeps the lines it had before the change, at the width Qt lays out at.
    if (doc->blockCount() != BlockCount_ || !Block.isValid() || Block.length() == 0 ||
        Block.layout()->lineCount() == 0 || !BreaksItself(doc->defaultTextOption())) {
        return false;
    }
    const qreal lineWidth = Block.layout()->lineAt(0).width();
    const qreal width = lineWidth + 2 * doc->documentMargin();
    if (width <= 0 || width >= INT_MAX / 2 || documentSize().width() > width) {
        return false;
    }
    const qreal before = QPlainTextDocumentLayout::blockBoundingRect(Block).height();
    const int lines = doc->lineCount();
    // Qt keeps a line wider than the box as the document's width, for the scroll bar: such a
    // paragraph is laid out again as any other change.
    if (Relayout(Block, lineWidth) > width) {
        return false;
    }
    // The widest line, which Qt would have looked for, sets only the horizontal scroll bar, and
    // that has no range while every line fits the box.
    if (doc->lineCount() != lines) {
        emit documentSizeChanged(documentSize());
    }
    if (QPlainTextDocumentLayout::blockBoundingRect(Block).height() == before) {
        emit updateBlock(Block);
    } else {
        emit update(WholeDocument(*doc));
    }
    return true;
}

void TBoxLayout::documentChanged(int From, int CharsRemoved, int CharsAdded) {
    if (Switching_) {
        return;
    }
    // The document's buffers grow by moving, and the room they leave stays in the heap: after a
    // change of megabytes, what is free goes back to the system, before the picture is made.
    const auto giveBack = qScopeGuard([&] {
        if (static_cast<qint64>(CharsRemoved) + CharsAdded > BigChange) {
            platform::ReturnFreeMemory();
        }
    });
    QTextDocument* doc = document();
    const QTextBlock first = doc->findBlock(From);
    const QTextBlock last = doc->findBlock(std::max(0, From + CharsRemoved + CharsAdded - 1));
    if (first == last && ChangedInPlace(first)) {
        return;
    }
    std::vector<QTextBlock> longBlocks;
    for (QTextBlock b = first; b.isValid(); b = b.next()) {
        if (b.length() > LongParagraph) {
            longBlocks.push_back(b);
        }
        if (b == last) {
            break;
        }
    }
    if (longBlocks.empty()) {
        QPlainTextDocumentLayout::documentChanged(From, CharsRemoved, CharsAdded);
        BlockCount_ = doc->blockCount();
        return;
    }
    Anywhere([&] { QPlainTextDocumentLayout::documentChanged(From, CharsRemoved, CharsAdded); });
    BlockCount_ = doc->blockCount();
    // A block that Qt laid out at once gets its lines now; the others get them when they are
    // first looked at, in blockBoundingRect.
    for (const QTextBlock& b : longBlocks) {
        if (b.layout()->lineCount() > 0) {
            Relayout(b, b.layout()->lineAt(0).width());
        }
    }
    emit documentSizeChanged(documentSize());
    emit update(WholeDocument(*doc));
}
