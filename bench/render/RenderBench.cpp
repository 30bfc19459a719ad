// Re-rendering after a keystroke: the text box holds 1,000 lines of 80 characters at the
// first-run font, one character is typed at the end (or taken away again), and the change
// handler renders the whole image and repaints the preview, as in the program.
// Run offscreen, from the bench preset's build:
//   QT_QPA_PLATFORM=offscreen build/bench/bench/render/render_bench --benchmark_repetitions=10

#include "ImageView.h"
#include "MainForm.h"
#include "PictureMemory.h"

#include <QApplication>
#include <QTest>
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

void BM_KeystrokeOnThousandLines(benchmark::State& state) {
    TMainForm form{QStringList{}};
    form.show();
    (void)QTest::qWaitForWindowExposed(&form);
    form.Memo1()->setPlainText(Page());
    QTextCursor cursor(form.Memo1()->document());
    cursor.movePosition(QTextCursor::End);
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
BENCHMARK(BM_KeystrokeOnThousandLines)->Unit(benchmark::kMillisecond)->MinTime(1.0);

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
