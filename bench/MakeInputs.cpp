// make_bench_inputs DIR: writes the benchmark's two pictures into DIR, the same bytes on every
// run on one machine (fixed seeds; the text page depends on the installed DejaVu fonts):
//   photo.ppm  1920 x 1080, smooth gradients and soft shapes with sensor-like noise, many
//              thousands of colours, so the quantizer has to reduce all the time;
//   text.ppm   2000 x 5400, a page of anti-aliased black text on white, the kind of picture
//              the program itself saves.

#include "Ppm.h"

#include <QFont>
#include <QFontInfo>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QString>
#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <exception>
#include <random>
#include <string>
#include <vector>

namespace {

constexpr std::uint32_t PhotoSeed = 20240601;
constexpr std::uint32_t TextSeed = 7;

// std::mt19937's sequence is fixed by the standard; the distributions are not, so the few
// conversions needed are done here.
class Random {
public:
    explicit Random(std::uint32_t Seed) : Engine_(Seed) {}
    double Unit() { return Engine_() / 4294967296.0; } // [0, 1)
    int Below(int n) { return static_cast<int>(Unit() * n); }

private:
    std::mt19937 Engine_;
};

// Value noise: random values on a square grid, blended with a smoothstep in between.
class ValueNoise {
public:
    ValueNoise(Random& Rng, int Width, int Height, int Cell)
        : Cell_(Cell), Columns_(Width / Cell + 2), Values_(Columns_ * (Height / Cell + 2)) {
        for (double& v : Values_)
            v = Rng.Unit();
    }
    double At(int x, int y) const {
        const int gx = x / Cell_, gy = y / Cell_;
        const double fx = Smooth((x % Cell_) / double(Cell_)),
                     fy = Smooth((y % Cell_) / double(Cell_));
        auto v = [&](int cx, int cy) { return Values_[cy * Columns_ + cx]; };
        const double Top = v(gx, gy) + (v(gx + 1, gy) - v(gx, gy)) * fx;
        const double Bottom = v(gx, gy + 1) + (v(gx + 1, gy + 1) - v(gx, gy + 1)) * fx;
        return Top + (Bottom - Top) * fy;
    }

private:
    static double Smooth(double t) { return t * t * (3 - 2 * t); }
    int Cell_;
    int Columns_;
    std::vector<double> Values_;
};

std::uint8_t Clamp(double v) {
    return static_cast<std::uint8_t>(std::clamp(v, 0.0, 255.0));
}

// A landscape-like scene: a sky gradient over rolling ground, soft round shapes, and noise.
std::vector<std::uint8_t> MakePhoto(int Width, int Height) {
    Random Rng(PhotoSeed);
    const ValueNoise Coarse(Rng, Width, Height, 160), Medium(Rng, Width, Height, 40),
        Fine(Rng, Width, Height, 8);
    struct Blob {
        double x, y, r, cr, cg, cb;
    };
    std::vector<Blob> Blobs;
    for (int i = 0; i < 12; ++i)
        Blobs.push_back({Rng.Unit() * Width, Rng.Unit() * Height, 40 + Rng.Unit() * 200,
                         Rng.Unit() * 255, Rng.Unit() * 255, Rng.Unit() * 255});

    std::vector<std::uint8_t> Rgb(static_cast<std::size_t>(Width) * Height * 3);
    std::uint8_t* p = Rgb.data();
    for (int y = 0; y < Height; ++y) {
        for (int x = 0; x < Width; ++x, p += 3) {
            const double Texture =
                Coarse.At(x, y) * 0.6 + Medium.At(x, y) * 0.3 + Fine.At(x, y) * 0.1;
            const double Horizon = Height * (0.5 + 0.12 * (Coarse.At(x, 0) - 0.5));
            double r, g, b;
            if (y < Horizon) {
                const double t = y / Horizon;
                r = 60 + 150 * t + 25 * Texture;
                g = 110 + 110 * t + 20 * Texture;
                b = 190 + 50 * t + 10 * Texture;
            } else {
                const double t = (y - Horizon) / (Height - Horizon);
                r = 70 + 90 * Texture + 40 * t;
                g = 90 + 100 * Texture - 30 * t;
                b = 30 + 50 * Texture;
            }
            for (const Blob& B : Blobs) {
                const double d2 = ((x - B.x) * (x - B.x) + (y - B.y) * (y - B.y)) / (B.r * B.r);
                if (d2 < 4) {
                    const double w = 0.7 * std::exp(-d2 * 1.5);
                    r += (B.cr - r) * w;
                    g += (B.cg - g) * w;
                    b += (B.cb - b) * w;
                }
            }
            // Sensor noise: a triangular spread of about +-6 per channel.
            p[0] = Clamp(r + (Rng.Unit() + Rng.Unit() - 1) * 6);
            p[1] = Clamp(g + (Rng.Unit() + Rng.Unit() - 1) * 6);
            p[2] = Clamp(b + (Rng.Unit() + Rng.Unit() - 1) * 6);
        }
    }
    return Rgb;
}

const std::array<const char*, 64> Words = {
    "the",     "of",     "and",    "a",         "to",      "in",     "is",      "you",
    "that",    "it",     "he",     "was",       "for",     "on",     "are",     "as",
    "with",    "his",    "they",   "at",        "be",      "this",   "have",    "from",
    "or",      "one",    "had",    "by",        "word",    "but",    "not",     "what",
    "all",     "were",   "when",   "your",      "can",     "said",   "there",   "use",
    "each",    "which",  "she",    "how",       "their",   "if",     "will",    "up",
    "picture", "colour", "window", "directory", "saving",  "letter", "between", "quickly",
    "through", "image",  "number", "paragraph", "example", "format", "program", "text,"};

QImage MakeText(int Width, int Height) {
    QImage Page(Width, Height, QImage::Format_RGB888);
    Page.fill(Qt::white);
    QPainter Painter(&Page);
    Painter.setRenderHint(QPainter::TextAntialiasing, true);
    Painter.setPen(Qt::black);

    QFont Body("DejaVu Sans");
    Body.setPixelSize(13);
    Body.setStyleStrategy(
        QFont::StyleStrategy(QFont::PreferAntialias | QFont::NoSubpixelAntialias));
    QFont Heading = Body;
    Heading.setPixelSize(18);
    Heading.setBold(true);
    if (!QFontInfo(Body).family().startsWith("DejaVu"))
        std::fprintf(stderr, "make_bench_inputs: DejaVu Sans not found, using %s\n",
                     qPrintable(QFontInfo(Body).family()));

    Random Rng(TextSeed);
    auto Word = [&] { return QString::fromLatin1(Words[Rng.Below(Words.size())]); };
    const int Margin = 80, Right = Width - Margin, Bottom = Height - 60;
    int y = 60;
    for (int Paragraph = 0;; ++Paragraph) {
        if (Paragraph % 6 == 0) {
            const QFontMetrics Fm(Heading);
            if (y + Fm.lineSpacing() > Bottom)
                break;
            Painter.setFont(Heading);
            QString Title = Word() + " " + Word() + " " + Word();
            Title[0] = Title[0].toUpper();
            Painter.drawText(Margin, y + Fm.ascent(), Title);
            y += Fm.lineSpacing() + 6;
        }
        Painter.setFont(Body);
        const QFontMetrics Fm(Body);
        const int Lines = 3 + Rng.Below(7);
        for (int Line = 0; Line < Lines && y + Fm.lineSpacing() <= Bottom; ++Line) {
            // The last line of a paragraph stops part way, like real text.
            const int End =
                Line + 1 == Lines ? Margin + (Right - Margin) * (2 + Rng.Below(7)) / 10 : Right;
            QString Text = Word();
            Text[0] = Line == 0 ? Text[0].toUpper() : Text[0];
            for (QString Next = Word(); Fm.horizontalAdvance(Text + " " + Next) < End - Margin;
                 Next = Word())
                Text += " " + Next;
            Painter.drawText(Margin, y + Fm.ascent(), Line + 1 == Lines ? Text + "." : Text);
            y += Fm.lineSpacing();
        }
        y += Fm.lineSpacing() / 2;
        if (y + Fm.lineSpacing() > Bottom)
            break;
    }
    return Page;
}

template <class RowFn> int DistinctColours(int Width, int Height, RowFn RowAt) {
    std::vector<bool> Seen(1 << 24);
    int Count = 0;
    for (int r = 0; r < Height; ++r) {
        const std::uint8_t* p = RowAt(r);
        for (int c = 0; c < Width; ++c, p += 3) {
            const std::uint32_t Key = p[0] << 16 | p[1] << 8 | p[2];
            Count += !Seen[Key];
            Seen[Key] = true;
        }
    }
    return Count;
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: make_bench_inputs DIR\n");
        return 1;
    }
    // Fonts need a platform plugin, but no display.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    try {
        QGuiApplication App(argc, argv);
        const std::string Dir = argv[1];

        const int PhotoWidth = 1920, PhotoHeight = 1080;
        const std::vector<std::uint8_t> Photo = MakePhoto(PhotoWidth, PhotoHeight);
        auto PhotoRow = [&](int r) { return &Photo[static_cast<std::size_t>(r) * PhotoWidth * 3]; };
        bench::WritePpm(Dir + "/photo.ppm", PhotoWidth, PhotoHeight, "photo-like benchmark input",
                        PhotoRow);
        std::printf("photo.ppm %dx%d, %d colours\n", PhotoWidth, PhotoHeight,
                    DistinctColours(PhotoWidth, PhotoHeight, PhotoRow));

        const QImage Text = MakeText(2000, 5400);
        auto TextRow = [&](int r) { return Text.constScanLine(r); };
        bench::WritePpm(Dir + "/text.ppm", Text.width(), Text.height(), "text page benchmark input",
                        TextRow);
        std::printf("text.ppm %dx%d, %d colours\n", Text.width(), Text.height(),
                    DistinctColours(Text.width(), Text.height(), TextRow));
    } catch (const std::exception& e) {
        std::fprintf(stderr, "make_bench_inputs: %s\n", e.what());
        return 1;
    }
    return 0;
}
