// Key to repaint in the real window: real key events from the X server (xdotool through XTest)
// reach the shown window, and the time runs from the key's arrival in the program to the end of
// the event-loop pass that repainted the preview. Run on an X display with a window manager;
// bench/key_to_repaint.sh starts Xvfb and openbox for it.
//   key_repaint_bench CASE [KEYS]    CASE: page1000 page3600 cjk3600 page72 cjk72 lines100k
//                                          longline letters5000
// Prints one line: the case, the median and the largest time in milliseconds, the picture.

#include "Graphics.h"
#include "ImageView.h"
#include "MainForm.h"
#include "Texts.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QProcess>
#include <QTest>
#include <QTextCursor>
#include <QTimer>
#include <algorithm>
#include <cstdio>
#include <vector>

namespace {

// Notes when a key reaches the box and when the preview has been painted after it.
class Watch : public QObject {
public:
    QElapsedTimer Clock;
    qint64 KeyAt = -1, PaintedAt = -1;
    QWidget* Preview = nullptr;

    bool eventFilter(QObject* Object, QEvent* Event) override {
        if (Event->type() == QEvent::KeyPress && KeyAt < 0) {
            KeyAt = Clock.nsecsElapsed();
        } else if (Event->type() == QEvent::Paint && Object == Preview && KeyAt >= 0 &&
                   PaintedAt < 0) {
            // The end of the pass that paints it: the box's own repaint and the flush included.
            QTimer::singleShot(0, this, [this] {
                if (PaintedAt < 0) {
                    PaintedAt = Clock.nsecsElapsed();
                }
            });
        }
        return false;
    }
};

} // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    const QString name = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral("page1000");
    const int keys = argc > 2 ? std::atoi(argv[2]) : 11;
    struct Case {
        const char* Name;
        QString Text;
        int Points;
        bool AtEnd;
    };
    const Case cases[] = {
        {"page1000", Lines(1000, 80, false), 8, true},
        {"page3600", Lines(3600, 80, false), 8, true},
        {"cjk3600", Lines(3600, 50, true), 8, true},
        {"page72", Lines(630, 9, false), 72, true},
        {"cjk72", Lines(630, 6, true), 72, true},
        {"lines100k", Lines(100000, 80, false), 8, false},
        {"longline", QString(480000, u'x'), 8, true},
        {"letters5000", QStringLiteral("S\nc\nr\ni\nv\no\nl\nu\nx\n"), 5000, true},
    };
    const auto found = std::find_if(std::begin(cases), std::end(cases),
                                    [&](const Case& C) { return name == QLatin1String(C.Name); });
    if (found == std::end(cases)) {
        std::fprintf(stderr, "no case %s\n", qPrintable(name));
        return 2;
    }

    TMainForm form{QStringList{}};
    QFont font = platform::DefaultFont();
    platform::SetFontHeight(font, -qRound(found->Points * 96.0 / 72));
    form.Memo1()->setFont(font);
    form.GifImage()->Bitmap().Canvas().Font = {font, platform::clWindowText};
    form.show();
    if (!QTest::qWaitForWindowActive(&form)) {
        std::fprintf(stderr, "the window did not become active\n");
        return 1;
    }
    form.Memo1()->setPlainText(found->Text);
    QTextCursor cursor(form.Memo1()->document());
    cursor.movePosition(found->AtEnd ? QTextCursor::End : QTextCursor::EndOfBlock);
    form.Memo1()->setTextCursor(cursor);
    form.Memo1()->setFocus();
    QTest::qWait(200);

    Watch watch;
    watch.Preview = form.GifImage();
    watch.Clock.start();
    app.installEventFilter(&watch);
    std::vector<double> times;
    for (int i = 0; i < keys; ++i) {
        watch.KeyAt = watch.PaintedAt = -1;
        QProcess xdotool;
        xdotool.start(QStringLiteral("xdotool"),
                      {QStringLiteral("key"),
                       i % 2 == 0 ? QStringLiteral("x") : QStringLiteral("BackSpace")});
        QElapsedTimer waited;
        waited.start();
        while (watch.PaintedAt < 0 && waited.elapsed() < 30000) {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        }
        xdotool.waitForFinished();
        if (watch.PaintedAt < 0) {
            std::fprintf(stderr, "no repaint after key %d\n", i);
            return 1;
        }
        times.push_back(static_cast<double>(watch.PaintedAt - watch.KeyAt) / 1e6);
        QTest::qWait(30);
    }
    std::vector<double> sorted = times;
    std::sort(sorted.begin(), sorted.end());
    const platform::TBitmap& bitmap = form.GifImage()->Bitmap();
    std::printf("%-12s median %8.2f ms  max %8.2f ms  picture %d x %d\n", found->Name,
                sorted[sorted.size() / 2], sorted.back(), bitmap.Width(), bitmap.Height());
    return 0;
}
