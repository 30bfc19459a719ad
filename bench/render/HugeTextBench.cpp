// Re-rendering after a keystroke when the text's picture is too large for a GIF file: the text
// box holds 100,000 short lines (or one paragraph of 480,000 characters without a space), one
// character is typed at the end of the first line or taken away again, and the change handler
// renders and repaints the preview, as in the program.
//   QT_QPA_PLATFORM=offscreen build/bench/bench/render/huge_text_bench --benchmark_repetitions=10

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

void Keystrokes(benchmark::State& state, const QString& Text) {
    TMainForm form{QStringList{}};
    form.show();
    (void)QTest::qWaitForWindowExposed(&form);
    form.Memo1()->setPlainText(Text);
    QTextCursor cursor(form.Memo1()->document()->firstBlock());
    cursor.movePosition(QTextCursor::EndOfBlock);
    bool typed = false;
    for (auto _ : state) {
        // One keystroke: Memo1Change -> ConvAllText -> Paint.
        if (typed)
            cursor.deletePreviousChar();
        else
            cursor.insertText(QStringLiteral("x"));
        typed = !typed;
    }
    const platform::TBitmap& bitmap = form.GifImage()->Bitmap();
    state.counters["width"] = bitmap.Width();
    state.counters["height"] = bitmap.Height();
}

void BM_KeystrokeOnHundredThousandLines(benchmark::State& state) {
    Keystrokes(state, QStringLiteral("line\n").repeated(100000));
}
BENCHMARK(BM_KeystrokeOnHundredThousandLines)->Unit(benchmark::kMillisecond)->MinTime(1.0);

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
