// Key to repaint in the real window: real key events from the X server (xdotool through XTest)
// reach the shown window, and the time runs from the key's arrival in the program to the end of
// the event-loop pass that repainted the preview. Run on an X display with a window manager;
// bench/key_to_repaint.sh starts Xvfb and openbox for it.
//   key_repaint_bench CASE [KEYS]    CASE: see key_repaint_bench --list
// A case types in one of three ways: "x" and BackSpace in turns at the end of the text, the end
// of one of its longest lines (its first key is the first that widens the picture after the
// load or the paste), the same at the start of the text (-start), or "x" at every key at the
// end of the text, which widens the picture at every key (-widen).
// Then it saves with the Save button, if a GIF file can hold the picture. Prints one line: the
// case, every key's time in milliseconds (comma-separated, in order), the picture, the peak
// memory before the Save, the picture's bytes and the peak memory after the Save, in KiB. The paste
// cases first paste their text with Ctrl+V from a second process that owns the clipboard, into the
// empty box, then type; the line also gives the time from the key to the repainted preview and the
// longest the window went without serving its event loop.

#include "Graphics.h"
#include "ImageView.h"
#include "MainForm.h"
#include "SaveEdit.h"
#include "Texts.h"

#include <GIFFilter.h>
#include <QApplication>
#include <QClipboard>
#include <QElapsedTimer>
#include <QProcess>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTextCursor>
#include <QTimer>
#include <algorithm>
#include <cstdio>
#include <functional>
#include <optional>
#include <string_view>
#include <sys/resource.h>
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

enum class Typing { AtEnd, AtStart, Widening };

struct Case {
    QString Name;
    std::function<QString()> Text; // made only for the case that runs
    int Points;
    Typing How;
    bool Pasted = false;
};

// Every page of the benchmark typed in each of the three ways; the other texts at their end.
std::vector<Case> Cases() {
    struct Page {
        const char* Name;
        std::function<QString()> Text;
        int Points;
        bool Pasted;
    };
    const Page pages[] = {
        {"page1000", [] { return Lines(1000, 80, false); }, 8, false},
        {"page3600", [] { return Lines(3600, 80, false); }, 8, false},
        {"cjk3600", [] { return Lines(3600, 50, true); }, 8, false},
        {"page72", [] { return Lines(630, 9, false); }, 72, false},
        {"cjk72", [] { return Lines(630, 6, true); }, 72, false},
        {"pastepage", [] { return Lines(3600, 80, false); }, 8, true},
        {"pastecjk", [] { return Lines(3600, 50, true); }, 8, true},
    };
    std::vector<Case> cases;
    for (const Page& page : pages) {
        const QString name = QString::fromLatin1(page.Name);
        cases.push_back({name, page.Text, page.Points, Typing::AtEnd, page.Pasted});
        cases.push_back({name + "-start", page.Text, page.Points, Typing::AtStart, page.Pasted});
        cases.push_back({name + "-widen", page.Text, page.Points, Typing::Widening, page.Pasted});
    }
    const auto line = [](qsizetype Length) { return [Length] { return QString(Length, u'x'); }; };
    cases.push_back({"lines100k", [] { return Lines(100000, 80, false); }, 8, Typing::AtStart});
    cases.push_back({"longline", line(480000), 8, Typing::AtEnd});
    cases.push_back({"letters5000", [] { return QStringLiteral("S\nc\nr\ni\nv\no\nl\nu\nx\n"); },
                     5000, Typing::AtEnd});
    cases.push_back({"pasteline", line(1000000), 8, Typing::AtEnd, true});
    cases.push_back({"pastejson", [] { return Json(); }, 8, Typing::AtEnd, true});
    cases.push_back({"pastejson350k", [] { return Json(350000); }, 8, Typing::AtEnd, true});
    cases.push_back({"pastebase64", Base64, 8, Typing::AtEnd, true});
    return cases;
}

} // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    const bool owner = argc > 2 && argv[1] == std::string_view("--own-clipboard");
    const QString name = QString::fromLocal8Bit(argc > 1 + owner ? argv[1 + owner] : "page1000");
    const int keys = !owner && argc > 2 ? std::atoi(argv[2]) : 11;
    if (name == QLatin1String("--list")) {
        for (const Case& c : Cases()) {
            std::printf("%s\n", qPrintable(c.Name));
        }
        return 0;
    }
    const std::vector<Case> cases = Cases();
    const auto found =
        std::find_if(cases.begin(), cases.end(), [&](const Case& C) { return name == C.Name; });
    if (found == cases.end()) {
        std::fprintf(stderr, "no case %s\n", qPrintable(name));
        return 2;
    }
    if (owner) {
        // Serves the text to whoever pastes it, until it is ended.
        QGuiApplication::clipboard()->setText(found->Text());
        std::puts("ready");
        std::fflush(stdout);
        return app.exec();
    }
    QProcess clipboardOwner;
    const qsizetype length = found->Pasted ? found->Text().size() : 0;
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
        form.Memo1()->setPlainText(found->Text());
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
        if (!pasted || form.Memo1()->document()->characterCount() <= length) {
            std::fprintf(stderr, "the paste did not arrive\n");
            return 1;
        }
    }
    QTextCursor cursor(form.Memo1()->document());
    // Every page's last line is one of its longest.
    cursor.movePosition(found->How == Typing::AtStart ? QTextCursor::Start : QTextCursor::End);
    form.Memo1()->setTextCursor(cursor);
    QTest::qWait(30);

    std::vector<double> times;
    for (int i = 0; i < keys; ++i) {
        const bool type = found->How == Typing::Widening || i % 2 == 0;
        const std::optional<double> time =
            press(type ? QStringLiteral("x") : QStringLiteral("BackSpace"));
        if (!time) {
            std::fprintf(stderr, "no repaint after key %d\n", i);
            return 1;
        }
        times.push_back(*time);
        QTest::qWait(30);
    }
    const platform::TBitmap& bitmap = form.GifImage()->Bitmap();
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    const long typed = usage.ru_maxrss;
    // Then the Save button, for a picture that a GIF file can hold.
    QTemporaryDir folder;
    if (bitmap.Width() <= gif::MaxSide && bitmap.Height() <= gif::MaxSide) {
        form.DirEdit()->setText(folder.path() + u'/');
        form.Button2()->click();
        QTest::qWait(30);
        getrusage(RUSAGE_SELF, &usage);
    }
    const QSize held = bitmap.HeldSize();
    std::printf("%s keys ", qPrintable(found->Name));
    for (std::size_t i = 0; i < times.size(); ++i) {
        std::printf("%s%.3f", i == 0 ? "" : ",", times[i]);
    }
    std::printf(" picture %d x %d peak_KiB %ld picture_KiB %lld saved_peak_KiB %ld", bitmap.Width(),
                bitmap.Height(), typed, 3LL * held.width() * held.height() / 1024, usage.ru_maxrss);
    if (pasted) {
        std::printf(" paste %.2f ms frozen %.2f ms", *pasted, frozen);
    }
    std::puts("");
    clipboardOwner.kill();
    clipboardOwner.waitForFinished();
    return 0;
}
