/*
 * Checks that the texts of a form fit their widgets, and lets a test act on a modal window. Both
 * checks visit the form's children at any depth, measure each text with the widget's own font and
 * compare it with the room the widget has. Misfits are reported as non-fatal gtest expectations,
 * so one run lists them all, each traced to its object name.
 */
#include "FormChecks.h"

#include <QApplication>
#include <QFontMetricsF>
#include <QLabel>
#include <QPushButton>
#include <QStyle>
#include <QStyleOptionButton>
#include <QTextLayout>
#include <QTimer>
#include <gtest/gtest.h>

void scxtest::ExpectEveryLabelFits(const QWidget& Form) {
    for (const QLabel* label : Form.findChildren<QLabel*>()) {
        if (label->text().isEmpty()) {
            continue;
        }
        SCOPED_TRACE(label->objectName().toStdString());
        // Laid out as the label draws it: fractional advances, and its own word wrapping, which
        // would push a last word onto a line the label has no room for.
        const qreal room = label->contentsRect().width();
        // Each written line gets its own layout, so a two-line text passes, while a line that word
        // wrap breaks gives a lineCount of 2 and fails.
        const QStringList lines = label->text().split(u'\n');
        for (const QString& line : lines) {
            QTextLayout layout(line, label->font());
            QTextOption option;
            option.setWrapMode(label->wordWrap() ? QTextOption::WordWrap : QTextOption::NoWrap);
            layout.setTextOption(option);
            layout.beginLayout();
            for (QTextLine l = layout.createLine(); l.isValid(); l = layout.createLine()) {
                l.setLineWidth(room);
            }
            layout.endLayout();
            EXPECT_EQ(layout.lineCount(), 1) << line.toStdString();
            EXPECT_LE(layout.lineAt(0).naturalTextWidth(), room) << line.toStdString();
        }
        // Two pixels of overlap are tolerated: two lines of 13 pixels need 26 and still pass in a
        // label 24 high.
        EXPECT_LE(QFontMetricsF(label->font()).height() * lines.size(), label->height() + 2);
        // AnyStretch is 0 and means no stretch was asked for, so it counts as the normal 100.
        EXPECT_GE(label->font().stretch() == QFont::AnyStretch ? 100 : label->font().stretch(), 60);
        EXPECT_EQ(label->font().family(), "MS Sans Serif");
    }
}

void scxtest::ExpectEveryButtonFits(const QWidget& Form) {
    for (const QPushButton* button : Form.findChildren<QPushButton*>()) {
        SCOPED_TRACE(button->objectName().toStdString());
        QStyleOptionButton option;
        option.initFrom(button);
        option.text = button->text();
        option.icon = button->icon();
        option.iconSize = button->iconSize();
        const QRect room =
            button->style()->subElementRect(QStyle::SE_PushButtonContents, &option, button);
        // The style puts 4 pixels between glyph and text.
        const int glyph = button->icon().isNull() ? 0 : button->iconSize().width() + 4;
        // TextShowMnemonic leaves the ampersand that marks a shortcut out of the width, as it is
        // not drawn.
        const int text = button->fontMetrics()
                             .boundingRect(QRect(), Qt::TextShowMnemonic, button->text())
                             .width();
        EXPECT_LE(glyph + text, room.width()) << button->text().toStdString();
        EXPECT_LE(button->fontMetrics().height(), room.height()) << button->text().toStdString();
        EXPECT_GE(button->font().stretch() == QFont::AnyStretch ? 100 : button->font().stretch(),
                  60);
    }
}

// Call this before opening the window: a modal exec() blocks the caller, but its event loop still
// fires this timer.
void scxtest::OnNextModal(std::function<void(QWidget*)> Action) {
    auto* timer = new QTimer(qApp);
    timer->setInterval(10);
    QObject::connect(timer, &QTimer::timeout, [timer, Action] {
        if (QWidget* modal = QApplication::activeModalWidget()) {
            // Stopped before Action runs, since Action may spin an event loop in which another
            // tick would call it again.
            timer->stop();
            timer->deleteLater();
            Action(modal);
        }
    });
    timer->start();
}
