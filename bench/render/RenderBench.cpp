// Re-rendering after a keystroke: one character is typed (or taken away again) and the change
// handler renders the whole picture and repaints the preview, as in the program. The texts: a
// page of 1,000 lines of 80 characters at the first-run font, typed at its end; and 100,000
// short lines, whose picture is too large for a GIF file, typed at the end of the first line.
// Run offscreen, from the bench preset's build:
//   QT_QPA_PLATFORM=offscreen build/bench/bench/render/render_bench --benchmark_repetitions=10

#include "ImageView.h"
#include "MainForm.h"
#include "PictureMemory.h"

#include <QApplication>
#include <QTest>
#include <QTextBlock>
#include <QTextCursor>
#include <benchmark/benchmark.h>
#include <cstdlib>

namespace {

QString Page() {
    const QString words = QStringLiteral("Scrivolux turns plain text into a GIF image, one band "
                                         "per displayed line of the box. ");
    QString page;
    for (int i = 0; i < 1000; ++i) {
        QString line = words.repeated(2).mid(i % 40, 80);
        page += line + u'\n';
    }
    page.chop(1);
    return page;
}

enum class Where { EndOfText, EndOfFirstLine };

void Keystrokes(benchmark::State& State, const QString& Text, Where At) {
    TMainForm form{QStringList{}};
    form.show();
    (void)QTest::qWaitForWindowExposed(&form);
    form.Memo1()->setPlainText(Text);
    QTextCursor cursor(form.Memo1()->document()->firstBlock());
    cursor.movePosition(At == Where::EndOfText ? QTextCursor::End : QTextCursor::EndOfBlock);
    bool typed = false;
    for (auto _ : State) {
        // One keystroke: Memo1Change -> ConvAllText -> Paint.
        if (typed) {
            cursor.deletePreviousChar();
        } else {
            cursor.insertText(QStringLiteral("x"));
        }
        typed = !typed;
    }
    const platform::TBitmap& bitmap = form.GifImage()->Bitmap();
    State.counters["width"] = bitmap.Width();
    State.counters["height"] = bitmap.Height();
}

void BM_KeystrokeOnThousandLines(benchmark::State& State) {
    Keystrokes(State, Page(), Where::EndOfText);
}
BENCHMARK(BM_KeystrokeOnThousandLines)->Unit(benchmark::kMillisecond)->MinTime(1.0);

void BM_KeystrokeOnHundredThousandLines(benchmark::State& State) {
    Keystrokes(State, QStringLiteral("line\n").repeated(100000), Where::EndOfFirstLine);
}
BENCHMARK(BM_KeystrokeOnHundredThousandLines)->Unit(benchmark::kMillisecond)->MinTime(1.0);

// A paste into the empty box, until the window has taken every event it caused.
void Paste(benchmark::State& State, const QString& Text) {
    for (auto _ : State) {
        State.PauseTiming();
        TMainForm form{QStringList{}};
        form.show();
        (void)QTest::qWaitForWindowExposed(&form);
        QCoreApplication::processEvents();
        State.ResumeTiming();
        form.Memo1()->textCursor().insertText(Text);
        QCoreApplication::processEvents();
    }
}

void BM_PasteLineWithoutSpace(benchmark::State& State) {
    Paste(State, QString(480000, u'x'));
}
BENCHMARK(BM_PasteLineWithoutSpace)->Unit(benchmark::kMillisecond)->Iterations(1);

void BM_KeystrokeInLineWithoutSpace(benchmark::State& State) {
    Keystrokes(State, QString(480000, u'x'), Where::EndOfFirstLine);
}
BENCHMARK(BM_KeystrokeInLineWithoutSpace)->Unit(benchmark::kMillisecond)->Iterations(10);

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
