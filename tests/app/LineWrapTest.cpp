// The line breaker against Qt's own layout of the whole paragraph, which is what the text box
// shows, on long paragraphs of many kinds.

#include "LineWrap.h"

#include "MainForm.h"

#include <QScrollBar>
#include <QTest>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextLayout>
#include <gtest/gtest.h>
#include <random>
#include <vector>

namespace {

// Wraps paragraphs twice and demands the same lines from both: once by the line breaker or the
// live text box, once by a plain QTextLayout, whose lines are collected here as start and length
// pairs. The font, the wrap options and, for the live box, the width are read from a form's own
// text box, so both sides work under the same settings. One test feeds whole paragraphs to the
// wrapper, another edits a shown box step by step and checks its blocks after each step, and the
// last covers short texts. Starts and lengths count UTF-16 units within one paragraph.
std::vector<TWrappedLine> AsTheBoxWraps(const QString& Text, const QFont& Font,
                                        const QTextOption& Option, qreal Width) {
    std::vector<TWrappedLine> lines;
    QTextLayout layout(Text, Font);
    layout.setTextOption(Option);
    layout.beginLayout();
    for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
        // The width has to be set before the line is measured: it decides where the line ends, and
        // createLine starts the next one there.
        line.setLineWidth(Width);
        lines.push_back({line.textStart(), line.textLength()});
    }
    layout.endLayout();
    return lines;
}

// Count pieces drawn at random from Pieces, joined without anything between them.
QString Mix(const std::vector<QString>& Pieces, int Count, unsigned Seed) {
    // A fixed seed gives the same text on each run, so a failure can be repeated; the callers pass
    // different seeds.
    std::mt19937 random(Seed);
    // Both ends are included, hence the minus one; an empty list would wrap round to a huge index,
    // so Pieces needs at least one entry.
    std::uniform_int_distribution<std::size_t> pick(0, Pieces.size() - 1);
    QString text;
    for (int i = 0; i < Count; ++i) {
        text += Pieces[pick(random)];
    }
    return text;
}

TEST(LineWrap, GivesTheLinesOfTheBoxOnLongParagraphs) {
    const TMainForm form{QStringList{}};
    const QTextDocument& doc = *form.Memo1()->document();
    const QString hebrew = QString::fromUtf8("\xD7\xA9\xD7\x9C\xD7\x95\xD7\x9D");
    const QString arabic = QString::fromUtf8("\xD9\x85\xD8\xB1\xD8\xAD\xD8\xA8\xD8\xA7");
    const QString devanagari = QString::fromUtf8("\xE0\xA4\xA8\xE0\xA4\xAE\xE0\xA4\xB8\xE0\xA5"
                                                 "\x8D\xE0\xA4\xA4\xE0\xA5\x87");
    const QString cjk = QString::fromUtf8("\xE6\xBC\xA2\xE5\xAD\x97\xE3\x81\x8B\xE3\x81\xAA");
    const QString emoji = QString::fromUtf8("\xF0\x9F\x98\x80");
    const QString zwsp = QString(QChar(0x200B)), zwj = QString(QChar(0x200D));
    struct Case {
        const char* Name;
        QString Text;
    };
    // The numbers given to Mix count pieces, not characters. Texts without spaces force breaks
    // inside a word, and the run of 3000 spaces tests blanks that reach past the end of a line.
    const Case cases[] = {
        {"words", Mix({"a ", "word ", "longer ", "Scrivolux ", "typed, ", "AVAT "}, 3000, 1)},
        {"tabs", Mix({"\t", "x\t", "tab ", "\t\t", "wide\t"}, 3000, 2)},
        {"no spaces", QString(20000, u'x')},
        {"no spaces, varied", Mix({"m", "i", "W", "AV", "To", "1", ".", "fi"}, 20000, 3)},
        {"a long word among short ones",
         "ab cd " + QString(9000, u'm') + " ef " + QString(9000, u'i') + QString(3000, u' ') + "g"},
        {"mixed scripts",
         Mix({"Latin ", hebrew, " ", arabic, arabic, devanagari, cjk, "x"}, 3000, 4)},
        {"mixed scripts, no spaces", Mix({hebrew, arabic, devanagari, cjk, "abc"}, 3000, 5)},
        {"zero-width characters",
         Mix({zwsp, zwj, QString(QChar(0xFEFF)), "e\u0301", "n", zwsp + zwsp}, 12000, 6)},
        {"only zero-width spaces", QString(12000, QChar(0x200B))},
        {"wide characters", Mix({cjk, emoji, "\xEF\xBC\xA1", emoji + emoji}, 5000, 7)},
    };
    for (const qreal width : {100.0, 657.0, 3000.0}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(c.Name);
            SCOPED_TRACE(width);
            TLineWrapper wrapper(doc.defaultFont(), doc.defaultTextOption(), width);
            const auto expected =
                AsTheBoxWraps(c.Text, doc.defaultFont(), doc.defaultTextOption(), width);
            const auto got = wrapper.Wrap(c.Text);
            // Only the part both lists share is walked, so neither index runs out and the first
            // line that differs is the one reported; the size check below catches a list that
            // merely stops early.
            for (std::size_t i = 0; i < std::min(got.size(), expected.size()); ++i) {
                ASSERT_TRUE(got[i] == expected[i])
                    << "line " << i << " of " << got.size() << ": " << got[i].Start << "+"
                    << got[i].Length << " instead of " << expected[i].Start << "+"
                    << expected[i].Length;
            }
            ASSERT_EQ(got.size(), expected.size());
        }
    }
}

TEST(LineWrap, TheBoxShowsLongParagraphsInTheLinesQtWouldGiveThem) {
    TMainForm form{QStringList{}};
    form.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
    QPlainTextEdit& box = *form.Memo1();
    const QTextDocument& doc = *box.document();
    // An ASSERT inside the lambda leaves only the lambda, so the steps after a failed check still
    // run.
    const auto expectQtsLines = [&] {
        int lines = 0;
        for (QTextBlock block = doc.begin(); block.isValid(); block = block.next()) {
            // Laid out, if it is not yet, the way the box asks for it.
            (void)doc.documentLayout()->blockBoundingRect(block);
            const QTextLayout* layout = block.layout();
            ASSERT_GT(layout->lineCount(), 0) << block.blockNumber();
            std::vector<TWrappedLine> got;
            for (int i = 0; i < layout->lineCount(); ++i) {
                got.push_back({layout->lineAt(i).textStart(), layout->lineAt(i).textLength()});
            }
            // The width Qt gives the lines of a plain-text box.
            const qreal width = box.viewport()->width() - 2 * doc.documentMargin();
            const auto expected =
                AsTheBoxWraps(block.text(), doc.defaultFont(), doc.defaultTextOption(), width);
            // With both ends given, mismatch stops at the end of the shorter list. If got holds 5
            // lines and expected the same 5 and one more, the first iterator is at its end and the
            // second is not, which still fails.
            const auto differ =
                std::mismatch(got.begin(), got.end(), expected.begin(), expected.end());
            EXPECT_TRUE(differ.first == got.end() && differ.second == expected.end())
                << "block " << block.blockNumber() << ", line " << differ.first - got.begin()
                << " of " << got.size() << " and " << expected.size();
            lines += layout->lineCount();
        }
        // The document keeps its own line total, which the vertical scroll bar depends on, so a
        // block laid out again without reporting its new count would show here.
        EXPECT_EQ(doc.lineCount(), lines);
    };
    // Pasted, edited inside (one block changes), split and joined (blocks come and go), and
    // laid out anew at another width.
    SCOPED_TRACE("pasted");
    // No piece holds a line break, so this is one single block, with words of 700 letters that
    // can't fit on a line.
    box.setPlainText(Mix({"word ", "Scrivolux ", QString(700, u'm'), "x"}, 400, 8));
    box.viewport()->repaint();
    expectQtsLines();
    QTextCursor cursor(box.document());
    SCOPED_TRACE("typed");
    cursor.setPosition(5000);
    cursor.insertText(QString(3000, u'w') + " typed ");
    expectQtsLines();
    SCOPED_TRACE("keystrokes");
    // Single characters typed and taken away inside the paragraph, the first line included:
    // a space that breaks the long word, the space taken away again, a letter joining a line
    // to the word before it.
    for (const auto& [at, typed] : std::vector<std::pair<int, QString>>{{2, "x"},
                                                                        {5100, " "},
                                                                        {-5100, {}},
                                                                        {5001, "  "},
                                                                        {-5001, {}},
                                                                        {-5001, {}},
                                                                        {0, "m"}}) {
        // A negative position means delete there, and zero still inserts. The x typed at 2 moves
        // the run of w from 5000 to 5001, so 5100 falls inside the run and 5001 right before it;
        // each space put in is taken out again by a negative entry with the same number.
        cursor.setPosition(std::abs(at));
        if (at < 0) {
            cursor.deleteChar();
        } else {
            cursor.insertText(typed);
        }
        box.viewport()->repaint();
        expectQtsLines();
    }
    SCOPED_TRACE("split");
    // The last keystroke left the cursor at position 1, so the first block keeps only its m, the
    // letters i form a block of their own and the rest follows as a third.
    cursor.insertText("\n" + QString(2000, u'i') + "\n");
    box.viewport()->repaint();
    expectQtsLines();
    SCOPED_TRACE("joined");
    cursor.setPosition(5000);
    cursor.setPosition(9000, QTextCursor::KeepAnchor);
    cursor.removeSelectedText();
    box.viewport()->repaint();
    expectQtsLines();
    SCOPED_TRACE("short paragraphs added to a long one");
    // Laid out while the change's long paragraph is, and broken at word boundaries all the same.
    cursor.movePosition(QTextCursor::End);
    cursor.insertText("\n" + QString("short words ").repeated(30) + "\nend");
    box.viewport()->repaint();
    expectQtsLines();
    SCOPED_TRACE("narrower");
    box.resize(box.width() - 100, box.height());
    box.viewport()->repaint();
    expectQtsLines();
    // Short paragraphs, one of several lines changed inside (made wider, then narrower than the
    // widest line): laid out, placed and scrolled as in a box given the whole text at once.
    SCOPED_TRACE("typed in a short paragraph");
    TMainForm fresh{QStringList{}};
    fresh.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&fresh));
    QPlainTextEdit& other = *fresh.Memo1();
    other.resize(box.size());
    const auto expectAsInAFreshBox = [&] {
        other.setPlainText(box.toPlainText());
        ASSERT_EQ(other.viewport()->width(), box.viewport()->width());
        for (QTextBlock a = doc.begin(), b = other.document()->begin(); a.isValid();
             a = a.next(), b = b.next()) {
            // Asking for the rectangle also lays the block out, so it has to come before the line
            // counts are read.
            EXPECT_EQ(doc.documentLayout()->blockBoundingRect(a),
                      other.document()->documentLayout()->blockBoundingRect(b))
                << a.blockNumber();
            const QTextLayout& la = *a.layout();
            const QTextLayout& lb = *b.layout();
            ASSERT_EQ(la.lineCount(), lb.lineCount()) << a.blockNumber();
            for (int i = 0; i < la.lineCount(); ++i) {
                EXPECT_EQ(la.lineAt(i).textStart(), lb.lineAt(i).textStart());
                EXPECT_EQ(la.lineAt(i).textLength(), lb.lineAt(i).textLength());
                EXPECT_EQ(la.lineAt(i).position(), lb.lineAt(i).position());
                EXPECT_EQ(la.lineAt(i).width(), lb.lineAt(i).width());
            }
        }
        EXPECT_EQ(doc.lineCount(), other.document()->lineCount());
        EXPECT_EQ(box.verticalScrollBar()->maximum(), other.verticalScrollBar()->maximum());
        EXPECT_EQ(box.horizontalScrollBar()->maximum(), other.horizontalScrollBar()->maximum());
    };
    box.setPlainText("first\n" + QString("short words ").repeated(30) + "\nend");
    box.viewport()->repaint();
    // setPlainText replaced the whole text, so the cursor is made again; blocks count from zero,
    // and number 1 is the long middle one.
    cursor = QTextCursor(box.document()->findBlockByNumber(1));
    cursor.movePosition(QTextCursor::EndOfBlock);
    cursor.insertText(QString("typed ").repeated(9));
    expectAsInAFreshBox();
    // Takes away 40 of the 54 characters just added, leaving 14, so the widest line may shrink and
    // the horizontal scroll range with it.
    for (int i = 0; i < 40; ++i) {
        cursor.deletePreviousChar();
    }
    expectAsInAFreshBox();
}

TEST(LineWrap, ShortPlainTextIsOneLineWithoutALayout) {
    const TMainForm form{QStringList{}};
    const QTextDocument& doc = *form.Memo1()->document();
    // One wrapper takes all the texts in turn, so a result must not depend on the text before it.
    TLineWrapper wrapper(doc.defaultFont(), doc.defaultTextOption(), 657);
    const QString cjk = QString::fromUtf8("\xE6\xBC\xA2\xE5\xAD\x97\xE3\x81\x8B\xED\x95\x9C");
    for (const QString& text : {QString("line"), QString("two words  "), QString(),
                                QString(120, u'x'), QString("iiii ").repeated(40), cjk.repeated(12),
                                "ab " + cjk.repeated(13), cjk.repeated(14)}) {
        SCOPED_TRACE(text.toStdString());
        EXPECT_EQ(wrapper.Wrap(text),
                  AsTheBoxWraps(text, doc.defaultFont(), doc.defaultTextOption(), 657));
    }
}

} // namespace
