// Re-rendering after a keystroke: one character is typed (or taken away again) and the change
// handler renders the picture and repaints the preview, as in the program; and a paste into
// the empty box, until the window has taken every event it caused. Each case reports the
// median, 95th percentile and largest time of its keystrokes or pastes (p50_ms, p95_ms, max_ms;
// the first keystroke is the first after the load, which widens the picture), the picture's size
// and the process's peak memory, so run one case a process for memory:
//   QT_QPA_PLATFORM=offscreen build/bench/bench/render/render_bench --benchmark_filter=Page80/3600
// bench/keystrokes.sh runs every case that way, interleaved with a second build.

#include "Graphics.h"
#include "ImageView.h"
#include "MainForm.h"
#include "PictureMemory.h"
#include "SaveEdit.h"
#include "Texts.h"

#include <QApplication>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTextBlock>
#include <QTextCursor>
#include <algorithm>
#include <benchmark/benchmark.h>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <sys/resource.h>
#include <vector>

namespace {

QFont PointFont(int Points) {
    QFont font = platform::DefaultFont();
    platform::SetFontHeight(font, -qRound(Points * 96.0 / 72)); // at 96 pixels per inch
    return font;
}

// Times each pass of a benchmark's loop, pauses left out, for the spread a mean hides.
class Spread {
public:
    void Start() { Began_ = Clock::now(); }
    void Stop() {
        Times_.push_back(std::chrono::duration<double, std::milli>(Clock::now() - Began_).count());
    }
    void Report(benchmark::State& State) {
        if (Times_.empty()) {
            return;
        }
        std::vector<double> sorted = Times_;
        std::sort(sorted.begin(), sorted.end());
        const auto rank = [&](double P) {
            const auto at =
                static_cast<std::size_t>(std::ceil(P * static_cast<double>(sorted.size())));
            return sorted[std::max<std::size_t>(at, 1) - 1];
        };
        State.counters["p50_ms"] = rank(0.5);
        State.counters["p95_ms"] = rank(0.95);
        State.counters["max_ms"] = sorted.back();
        State.counters["first_ms"] = Times_.front();
    }

private:
    using Clock = std::chrono::steady_clock;
    Clock::time_point Began_;
    std::vector<double> Times_;
};

void Report(benchmark::State& State, const TMainForm& Form) {
    const platform::TBitmap& bitmap = Form.GifImage()->Bitmap();
    State.counters["width"] = bitmap.Width();
    State.counters["height"] = bitmap.Height();
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    State.counters["peak_MB"] = static_cast<double>(usage.ru_maxrss) / 1024;
    const QSize held = bitmap.HeldSize();
    State.counters["picture_MB"] = 3.0 * held.width() * held.height() / (1024 * 1024);
}

// The window shown, with Text in the box at Points. The text is given up once the box holds it,
// as the program holds what is typed only in the box.
struct Window {
    TMainForm Form{QStringList{}};
    Window(QString Text, int Points) {
        const QFont font = PointFont(Points);
        Form.Memo1()->setFont(font);
        Form.GifImage()->Bitmap().Canvas().Font = {font, platform::clWindowText};
        Form.show();
        (void)QTest::qWaitForWindowExposed(&Form);
        Form.Memo1()->setPlainText(Text);
        Text = QString();
        QCoreApplication::processEvents();
    }
};

enum class Where { EndOfText, EndOfFirstLine, StartOfText };

// A character typed and taken away again in turns at At; or, Widening, typed at every key.
void Keystrokes(benchmark::State& State, QString Text, int Points, Where At,
                bool Widening = false) {
    Window window(std::move(Text), Points);
    if (Widening) {
        // Wide enough that the line being typed does not wrap.
        window.Form.Memo1()->resize(4000, window.Form.Memo1()->height());
        window.Form.ConvAllText();
        QCoreApplication::processEvents();
    }
    QTextCursor cursor(window.Form.Memo1()->document()->firstBlock());
    cursor.movePosition(At == Where::EndOfText        ? QTextCursor::End
                        : At == Where::EndOfFirstLine ? QTextCursor::EndOfBlock
                                                      : QTextCursor::Start);
    bool typed = false;
    Spread spread;
    for (auto _ : State) {
        spread.Start();
        // One keystroke: Memo1Change -> ConvAllText -> Paint, then what the box repaints.
        if (typed) {
            cursor.deletePreviousChar();
        } else {
            cursor.insertText(QStringLiteral("x"));
        }
        QCoreApplication::processEvents();
        spread.Stop();
        typed = !Widening && !typed;
    }
    spread.Report(State);
    Report(State, window.Form);
}

void Paste(benchmark::State& State, const QString& Text) {
    Spread spread;
    for (auto _ : State) {
        State.PauseTiming();
        auto window = std::make_unique<Window>(QString(), 8);
        State.ResumeTiming();
        spread.Start();
        window->Form.Memo1()->textCursor().insertText(Text);
        QCoreApplication::processEvents();
        spread.Stop();
        State.PauseTiming();
        spread.Report(State);
        Report(State, window->Form);
        window.reset();
        State.ResumeTiming();
    }
}

// Pages of 80 characters a line at 8 points, typed at the end of the last line (one of the
// longest, so the width changes at every keystroke).
void BM_Page80(benchmark::State& State) {
    Keystrokes(State, Lines(static_cast<int>(State.range(0)), 80, false), 8, Where::EndOfText);
}
BENCHMARK(BM_Page80)->Arg(1000)->Arg(3600)->Unit(benchmark::kMillisecond)->MinTime(1.0);
// The same typed at the start of the text.
void BM_Page80AtStart(benchmark::State& State) {
    Keystrokes(State, Lines(static_cast<int>(State.range(0)), 80, false), 8, Where::StartOfText);
}
BENCHMARK(BM_Page80AtStart)->Arg(1000)->Arg(3600)->Unit(benchmark::kMillisecond)->MinTime(1.0);
// Typed at the end of the last line (one of the longest) at every key, widening the picture
// each time; a fixed number of keys, since the picture grows with every one.
void BM_Page80Widening(benchmark::State& State) {
    Keystrokes(State, Lines(static_cast<int>(State.range(0)), 80, false), 8, Where::EndOfText,
               true);
}
BENCHMARK(BM_Page80Widening)->Arg(1000)->Arg(3600)->Unit(benchmark::kMillisecond)->Iterations(60);

// 3,600 lines of 50 CJK ideographs, just inside the GIF limit.
void BM_Cjk50(benchmark::State& State) {
    Keystrokes(State, Lines(3600, 50, true), 8, Where::EndOfText);
}
BENCHMARK(BM_Cjk50)->Unit(benchmark::kMillisecond)->MinTime(1.0);
void BM_Cjk50AtStart(benchmark::State& State) {
    Keystrokes(State, Lines(3600, 50, true), 8, Where::StartOfText);
}
BENCHMARK(BM_Cjk50AtStart)->Unit(benchmark::kMillisecond)->MinTime(1.0);
void BM_Cjk50Widening(benchmark::State& State) {
    Keystrokes(State, Lines(3600, 50, true), 8, Where::EndOfText, true);
}
BENCHMARK(BM_Cjk50Widening)->Unit(benchmark::kMillisecond)->Iterations(60);

// At 72 points: as many lines as a GIF file can hold, as wide as the box, Latin and CJK.
void BM_PageAt72(benchmark::State& State) {
    Keystrokes(State, Lines(630, 9, false), 72, Where::EndOfText);
}
BENCHMARK(BM_PageAt72)->Unit(benchmark::kMillisecond)->MinTime(1.0);
void BM_CjkAt72(benchmark::State& State) {
    Keystrokes(State, Lines(630, 6, true), 72, Where::EndOfText);
}
BENCHMARK(BM_CjkAt72)->Unit(benchmark::kMillisecond)->MinTime(1.0);
void BM_PageAt72AtStart(benchmark::State& State) {
    Keystrokes(State, Lines(630, 9, false), 72, Where::StartOfText);
}
BENCHMARK(BM_PageAt72AtStart)->Unit(benchmark::kMillisecond)->MinTime(1.0);
void BM_CjkAt72AtStart(benchmark::State& State) {
    Keystrokes(State, Lines(630, 6, true), 72, Where::StartOfText);
}
BENCHMARK(BM_CjkAt72AtStart)->Unit(benchmark::kMillisecond)->MinTime(1.0);
void BM_PageAt72Widening(benchmark::State& State) {
    Keystrokes(State, Lines(630, 9, false), 72, Where::EndOfText, true);
}
BENCHMARK(BM_PageAt72Widening)->Unit(benchmark::kMillisecond)->Iterations(20);
void BM_CjkAt72Widening(benchmark::State& State) {
    Keystrokes(State, Lines(630, 6, true), 72, Where::EndOfText, true);
}
BENCHMARK(BM_CjkAt72Widening)->Unit(benchmark::kMillisecond)->Iterations(20);

// 100,000 lines of 80 characters, too large for a GIF file; typed at the end of the first.
void BM_HundredThousandLines(benchmark::State& State) {
    Keystrokes(State, Lines(100000, 80, false), 8, Where::EndOfFirstLine);
}
BENCHMARK(BM_HundredThousandLines)->Unit(benchmark::kMillisecond)->MinTime(1.0);

// One line of 480,000 characters without a space: a keystroke at its end, and its paste.
void BM_LineWithoutSpace(benchmark::State& State) {
    Keystrokes(State, QString(480000, u'x'), 8, Where::EndOfFirstLine);
}
BENCHMARK(BM_LineWithoutSpace)->Unit(benchmark::kMillisecond)->Iterations(10);
void BM_PasteLineWithoutSpace(benchmark::State& State) {
    Paste(State, QString(480000, u'x'));
}
BENCHMARK(BM_PasteLineWithoutSpace)->Unit(benchmark::kMillisecond)->Iterations(3);
// A megabyte of minified JSON: long words with a few spaces in strings, pasted, and a
// keystroke at its end once it is in the box.
void BM_PasteJson(benchmark::State& State) {
    Paste(State, Json());
}
BENCHMARK(BM_PasteJson)->Unit(benchmark::kMillisecond)->Iterations(3);
void BM_KeyInJson(benchmark::State& State) {
    Keystrokes(State, Json(), 8, Where::EndOfFirstLine);
}
BENCHMARK(BM_KeyInJson)->Unit(benchmark::kMillisecond)->Iterations(10);

// A megabyte of base64 without line breaks, and pages as large as a GIF file holds.
void BM_PasteBase64(benchmark::State& State) {
    Paste(State, Base64());
}
BENCHMARK(BM_PasteBase64)->Unit(benchmark::kMillisecond)->Iterations(3);
void BM_PastePage80(benchmark::State& State) {
    Paste(State, Lines(3600, 80, false));
}
BENCHMARK(BM_PastePage80)->Unit(benchmark::kMillisecond)->Iterations(3);
void BM_PasteCjk50(benchmark::State& State) {
    Paste(State, Lines(3600, 50, true));
}
BENCHMARK(BM_PasteCjk50)->Unit(benchmark::kMillisecond)->Iterations(3);

// Saving with the Save button after typing a few keys at the end of the text, each of which
// widens the picture: pages as large as a GIF file holds, and 350 KB of minified JSON, whose
// box holds the longest layout of a savable text.
void BM_SaveAfterTyping(benchmark::State& State) {
    const int which = static_cast<int>(State.range(0));
    Window window(which == 0   ? Lines(3600, 80, false)
                  : which == 1 ? Lines(3600, 50, true)
                  : which == 2 ? Lines(630, 9, false)
                               : Json(350000),
                  which == 2 ? 72 : 8);
    QTextCursor cursor(window.Form.Memo1()->document());
    cursor.movePosition(QTextCursor::End);
    for (int i = 0; i < 8; ++i) {
        cursor.insertText(QStringLiteral("x"));
        QCoreApplication::processEvents();
    }
    QTemporaryDir folder;
    window.Form.DirEdit()->setText(folder.path() + u'/');
    Spread spread;
    for (auto _ : State) {
        spread.Start();
        window.Form.Button2()->click();
        QCoreApplication::processEvents();
        spread.Stop();
    }
    spread.Report(State);
    Report(State, window.Form);
}
BENCHMARK(BM_SaveAfterTyping)->DenseRange(0, 3)->Unit(benchmark::kMillisecond)->Iterations(3);

// Nine letters at 5000 points, one a line: typing the tenth letter and taking it away.
void BM_LettersAt5000(benchmark::State& State) {
    Keystrokes(State, QStringLiteral("S\nc\nr\ni\nv\no\nl\nu\nx\n"), 5000, Where::EndOfText);
}
BENCHMARK(BM_LettersAt5000)->Unit(benchmark::kMillisecond)->Iterations(4);

} // namespace

int main(int argc, char** argv) {
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    platform::KeepPictureMemory(); // as the program does at start-up
    int qtArgc = 1;
    QApplication app(qtArgc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
