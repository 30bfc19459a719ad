#include "FormChecks.h"

#include <QApplication>
#include <QFontMetrics>
#include <QLabel>
#include <QTimer>
#include <gtest/gtest.h>

void scxtest::ExpectEveryLabelFits(const QWidget& Form) {
    for (const QLabel* label : Form.findChildren<QLabel*>()) {
        if (label->text().isEmpty())
            continue;
        SCOPED_TRACE(label->objectName().toStdString());
        const QFontMetrics metrics(label->font());
        const QStringList lines = label->text().split(u'\n');
        for (const QString& line : lines)
            EXPECT_LE(metrics.horizontalAdvance(line), label->contentsRect().width())
                << line.toStdString();
        EXPECT_LE(metrics.height() * lines.size(), label->height() + 2);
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
