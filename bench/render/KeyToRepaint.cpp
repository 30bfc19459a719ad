// Key to repaint in the real window: real key events from the X server (xdotool through XTest)
// reach the shown window, and the time runs from the key's arrival in the program to the end of
// the event-loop pass that repainted the preview. Run on an X display with a window manager;
// bench/key_to_repaint.sh starts Xvfb and openbox for it.
//   key_repaint_bench CASE [KEYS]    CASE: page1000 page3600 cjk3600 page72 cjk72 lines100k
//                                          longline letters5000 pasteline pastejson pastebase64
// Prints one line: the case, the median and the largest time in milliseconds, the picture.
// The paste cases first paste their text with Ctrl+V from a second process that owns the
// clipboard, into the empty box, then type at its end; the line also gives the time from the
// key to the repainted preview and the longest the window went without serving its event loop.

#include "Graphics.h"
#include "ImageView.h"
#include "MainForm.h"
#include "Texts.h"

#include <QApplication>
#include <QClipboard>
#include <QElapsedTimer>
#include <QProcess>
#include <QTest>
#include <QTextCursor>
#include <QTimer>
#include <algorithm>
#include <cstdio>
#include <optional>
#include <string_view>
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

// The longest stretch between two passes of the event loop while it runs: how long the window
// could not have answered.
class Heartbeat : public QObject {
public:
    explicit Heartbeat(const QElapsedTimer& Clock) : Clock_(Clock) { startTimer(1); }
    void Restart() {
        Last_ = Clock_.nsecsElapsed();
        Longest = 0;
    }
    qint64 Longest = 0;

protected:
    void timerEvent(QTimerEvent*) override {
        const qint64 now = Clock_.nsecsElapsed();
        Longest = std::max(Longest, now - Last_);
        Last_ = now;
    }

private:
    const QElapsedTimer& Clock_;
    qint64 Last_ = 0;
};

struct Case {
    const char* Name;
    QString Text;
    int Points;
    bool AtEnd;
    bool Pasted = false;
};

} // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    const bool owner = argc > 2 && argv[1] == std::string_view("--own-clipboard");
    const QString name = QString::fromLocal8Bit(argc > 1 + owner ? argv[1 + owner] : "page1000");
    const int keys = !owner && argc > 2 ? std::atoi(argv[2]) : 11;
    const Case cases[] = {
        {"page1000", Lines(1000, 80, false), 8, true},
        {"page3600", Lines(3600, 80, false), 8, true},
        {"cjk3600", Lines(3600, 50, true), 8, true},
        {"page72", Lines(630, 9, false), 72, true},
        {"cjk72", Lines(630, 6, true), 72, true},
        {"lines100k", Lines(100000, 80, false), 8, false},
        {"longline", QString(480000, u'x'), 8, true},
        {"letters5000", QStringLiteral("S\nc\nr\ni\nv\no\nl\nu\nx\n"), 5000, true},
        {"pasteline", QString(1000000, u'x'), 8, true, true},
        {"pastejson", Json(), 8, true, true},
        {"pastebase64", Base64(), 8, true, true},
    };
    const auto found = std::find_if(std::begin(cases), std::end(cases),
                                    [&](const Case& C) { return name == QLatin1String(C.Name); });
    if (found == std::end(cases)) {
        std::fprintf(stderr, "no case %s\n", qPrintable(name));
        return 2;
    }
    if (owner) {
        // Serves the text to whoever pastes it, until it is ended.
        QGuiApplication::clipboard()->setText(found->Text);
        std::puts("ready");
        std::fflush(stdout);
        return app.exec();
    }
    QProcess clipboardOwner;
    if (found->Pasted) {
        clipboardOwner.start(QCoreApplication::applicationFilePath(),
                             {QStringLiteral("--own-clipboard"), name});
        if (!clipboardOwner.waitForReadyRead(30000)) {
            std::fprintf(stderr, "the clipboard's owner did not start\n");
            return 1;
        }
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
    if (!found->Pasted) {
        form.Memo1()->setPlainText(found->Text);
    }
    form.Memo1()->setFocus();
    QTest::qWait(200);

    Watch watch;
    watch.Preview = form.GifImage();
    watch.Clock.start();
    app.installEventFilter(&watch);
    // The time from Key to the end of the pass that repainted the preview after it.
    const auto press = [&](const QString& Key) -> std::optional<double> {
        watch.KeyAt = watch.PaintedAt = -1;
        QProcess xdotool;
        xdotool.start(QStringLiteral("xdotool"), {QStringLiteral("key"), Key});
        QElapsedTimer waited;
        waited.start();
        while (watch.PaintedAt < 0 && waited.elapsed() < 30000) {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        }
        xdotool.waitForFinished();
        if (watch.PaintedAt < 0) {
            return std::nullopt;
        }
        return static_cast<double>(watch.PaintedAt - watch.KeyAt) / 1e6;
    };
    std::optional<double> pasted;
    double frozen = 0;
    if (found->Pasted) {
        Heartbeat heartbeat(watch.Clock);
        heartbeat.Restart();
        pasted = press(QStringLiteral("ctrl+v"));
        // What the paste leaves for later passes counts too.
        QTest::qWait(500);
        frozen = static_cast<double>(heartbeat.Longest) / 1e6;
        if (!pasted || form.Memo1()->document()->characterCount() <= found->Text.size()) {
            std::fprintf(stderr, "the paste did not arrive\n");
            return 1;
        }
    }
    QTextCursor cursor(form.Memo1()->document());
    cursor.movePosition(found->AtEnd ? QTextCursor::End : QTextCursor::EndOfBlock);
    form.Memo1()->setTextCursor(cursor);
    QTest::qWait(30);

    std::vector<double> times;
    for (int i = 0; i < keys; ++i) {
        const std::optional<double> time =
            press(i % 2 == 0 ? QStringLiteral("x") : QStringLiteral("BackSpace"));
        if (!time) {
            std::fprintf(stderr, "no repaint after key %d\n", i);
            return 1;
        }
        times.push_back(*time);
        QTest::qWait(30);
    }
    std::vector<double> sorted = times;
    std::sort(sorted.begin(), sorted.end());
    const platform::TBitmap& bitmap = form.GifImage()->Bitmap();
    std::printf("%-12s median %8.2f ms  max %8.2f ms  picture %d x %d", found->Name,
                sorted[sorted.size() / 2], sorted.back(), bitmap.Width(), bitmap.Height());
    if (pasted) {
        std::printf("  paste %.2f ms  frozen %.2f ms", *pasted, frozen);
    }
    std::puts("");
    clipboardOwner.kill();
    clipboardOwner.waitForFinished();
    return 0;
}
