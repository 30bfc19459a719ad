#include "FormChecks.h"

#include <QFontMetricsF>
#include <QLabel>
#include <QTextLayout>
#include <gtest/gtest.h>

void scxtest::ExpectEveryLabelFits(const QWidget& Form) {
    for (const QLabel* label : Form.findChildren<QLabel*>()) {
        if (label->text().isEmpty())
            continue;
        SCOPED_TRACE(label->objectName().toStdString());
        // Laid out as the label draws it: fractional advances, and its own word wrapping, which
        // would push a last word onto a line the label has no room for.
        const qreal room = label->contentsRect().width();
        const QStringList lines = label->text().split(u'\n');
        for (const QString& line : lines) {
            QTextLayout layout(line, label->font());
            QTextOption option;
            option.setWrapMode(label->wordWrap() ? QTextOption::WordWrap : QTextOption::NoWrap);
            layout.setTextOption(option);
            layout.beginLayout();
            for (QTextLine l = layout.createLine(); l.isValid(); l = layout.createLine())
                l.setLineWidth(room);
            layout.endLayout();
            EXPECT_EQ(layout.lineCount(), 1) << line.toStdString();
            EXPECT_LE(layout.lineAt(0).naturalTextWidth(), room) << line.toStdString();
        }
        EXPECT_LE(QFontMetricsF(label->font()).height() * lines.size(), label->height() + 2);
        EXPECT_GE(label->font().stretch() == QFont::AnyStretch ? 100 : label->font().stretch(), 60);
        EXPECT_EQ(label->font().family(), "MS Sans Serif");
    }
}
