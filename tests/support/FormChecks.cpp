#include "FormChecks.h"

#include <QApplication>
#include <QFontMetricsF>
#include <QLabel>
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
        EXPECT_LE(QFontMetricsF(label->font()).height() * lines.size(), label->height() + 2);
        EXPECT_GE(label->font().stretch() == QFont::AnyStretch ? 100 : label->font().stretch(), 60);
        EXPECT_EQ(label->font().family(), "MS Sans Serif");
    }
}

void scxtest::OnNextModal(std::function<void(QWidget*)> Action) {
    auto* timer = new QTimer(qApp);
    timer->setInterval(10);
    QObject::connect(timer, &QTimer::timeout, [timer, Action] {
        if (QWidget* modal = QApplication::activeModalWidget()) {
            timer->stop();
            timer->deleteLater();
            Action(modal);
        }
    });
    timer->start();
}
