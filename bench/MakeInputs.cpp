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

// Builds two pictures in memory from seeded random numbers, writes each as a P6 file and prints
// its size and number of distinct colours. MakePhoto computes each pixel from layers of noise,
// while MakeText paints a page with Qt. main hands each result over as a function from row number
// to row address, which WritePpm and DistinctColours both use. Each generator has its own Random,
// so its draws never disturb the other's; within one, adding, removing or reordering a draw
// changes what comes after it.
constexpr std::uint32_t PhotoSeed = 20240601;
constexpr std::uint32_t TextSeed = 7;

// std::mt19937's sequence is fixed by the standard; the distributions are not, so the few
// conversions needed are done here.
class Random {
public:
    explicit Random(std::uint32_t Seed) : Engine_(Seed) {}
    double Unit() { return Engine_() / 4294967296.0; } // [0, 1)
    // Unit stays below 1, so truncating gives 0 to N - 1: Below(7) returns 0 to 6.
    int Below(int N) { return static_cast<int>(Unit() * N); }

private:
    std::mt19937 Engine_;
};

// Value noise: random values on a square grid, blended with a smoothstep in between.
class ValueNoise {
public:
    // The two extra columns and rows give At a right and lower neighbour everywhere. For width
    // 1920 and cell 160 there are 14 columns; x = 1919 lies in cell 11 and reads columns 11 and
    // 12. A height of 1080 gives 8 rows, and y = 1079 reads rows 6 and 7.
    ValueNoise(Random& Rng, int Width, int Height, int Cell)
        : Cell_(Cell), Columns_(Width / Cell + 2), Values_(Columns_ * (Height / Cell + 2)) {
        for (double& v : Values_) {
            v = Rng.Unit();
        }
    }
    // Blends the four grid values around the point, first along x on the upper and lower edges,
    // then along y between those results. X and Y must lie inside the size given to the
    // constructor, because the index is not checked. With cell 160, X = 200 is in cell 1 at
    // fraction 0.25, which Smooth turns into a weight of 0.15625.
    double At(int X, int Y) const {
        const int gx = X / Cell_, gy = Y / Cell_;
        const double fx = Smooth((X % Cell_) / double(Cell_)),
                     fy = Smooth((Y % Cell_) / double(Cell_));
        auto v = [&](int Cx, int Cy) { return Values_[Cy * Columns_ + Cx]; };
        const double top = v(gx, gy) + (v(gx + 1, gy) - v(gx, gy)) * fx;
        const double bottom = v(gx, gy + 1) + (v(gx + 1, gy + 1) - v(gx, gy + 1)) * fx;
        return top + (bottom - top) * fy;
    }

private:
    // The slope is zero at 0 and at 1, so neighbouring cells meet without a visible crease.
    static double Smooth(double T) { return T * T * (3 - 2 * T); }
    int Cell_;
    // Must stay declared before Values_: members are initialised in declaration order, and the
    // size of Values_ is computed from this one.
    int Columns_;
    std::vector<double> Values_;
};

// The bound comes before the cast because converting a double outside the target's range is
// undefined. The fraction is dropped, so 254.9 becomes 254.
std::uint8_t Clamp(double V) {
    return static_cast<std::uint8_t>(std::clamp(V, 0.0, 255.0));
}

// A landscape-like scene: a sky gradient over rolling ground, soft round shapes, and noise.
std::vector<std::uint8_t> MakePhoto(int Width, int Height) {
    Random rng(PhotoSeed);
    // The layers draw from rng in the order they are declared, before the blobs do.
    const ValueNoise coarse(rng, Width, Height, 160), medium(rng, Width, Height, 40),
        fine(rng, Width, Height, 8);
    struct Blob {
        double X, Y, R, Cr, Cg, Cb;
    };
    std::vector<Blob> blobs;
    for (int i = 0; i < 12; ++i) {
        // A braced list is evaluated left to right, which fixes the draw behind each field; the
        // arguments of an ordinary call would have no such order. Radii run from 40 up to 240
        // pixels.
        blobs.push_back({rng.Unit() * Width, rng.Unit() * Height, 40 + rng.Unit() * 200,
                         rng.Unit() * 255, rng.Unit() * 255, rng.Unit() * 255});
    }

    std::vector<std::uint8_t> rgb(static_cast<std::size_t>(Width) * Height * 3);
    std::uint8_t* p = rgb.data();
    for (int y = 0; y < Height; ++y) {
        for (int x = 0; x < Width; ++x, p += 3) {
            // The weights add up to 1, so texture keeps the 0 to 1 range of a single layer.
            const double texture =
                coarse.At(x, y) * 0.6 + medium.At(x, y) * 0.3 + fine.At(x, y) * 0.1;
            // Sampling row 0 for every y gives each column one fixed horizon. It lies between 0.44
            // and 0.56 of the height, 475 to 605 of 1080 rows, so neither division below meets a
            // zero.
            const double horizon = Height * (0.5 + 0.12 * (coarse.At(x, 0) - 0.5));
            double r, g, b;
            if (y < horizon) {
                const double t = y / horizon;
                r = 60 + 150 * t + 25 * texture;
                g = 110 + 110 * t + 20 * texture;
                b = 190 + 50 * t + 10 * texture;
            } else {
                const double t = (y - horizon) / (Height - horizon);
                r = 70 + 90 * texture + 40 * t;
                g = 90 + 100 * texture - 30 * t;
                b = 30 + 50 * texture;
            }
            for (const Blob& blob : blobs) {
                const double d2 =
                    ((x - blob.X) * (x - blob.X) + (y - blob.Y) * (y - blob.Y)) / (blob.R * blob.R);
                // Beyond twice the radius the weight is under 0.7 * exp(-6), about 0.0017, which
                // moves a channel by less than half a step. The cutoff saves the exp there and
                // leaves no visible edge.
                if (d2 < 4) {
                    // Each blob is mixed into the colour left by those before it, so where they
                    // overlap, their order in the list matters.
                    const double w = 0.7 * std::exp(-d2 * 1.5);
                    r += (blob.Cr - r) * w;
                    g += (blob.Cg - g) * w;
                    b += (blob.Cb - b) * w;
                }
            }
            // Sensor noise: a triangular spread of about +-6 per channel.
            p[0] = Clamp(r + (rng.Unit() + rng.Unit() - 1) * 6);
            // Every channel takes two fresh draws, so the noise is independent per channel. The
            // two calls may run in either order, since their sum is the same.
            p[1] = Clamp(g + (rng.Unit() + rng.Unit() - 1) * 6);
            p[2] = Clamp(b + (rng.Unit() + rng.Unit() - 1) * 6);
        }
    }
    return rgb;
}

// The size is spelled out: removing a word without lowering it would leave a null pointer at the
// end.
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
    // RGB888 keeps the bytes in red, green, blue order, so the scan lines can go into the PPM
    // unconverted.
    QImage page(Width, Height, QImage::Format_RGB888);
    page.fill(Qt::white);
    QPainter painter(&page);
    painter.setRenderHint(QPainter::TextAntialiasing, true);
    painter.setPen(Qt::black);

    QFont body("DejaVu Sans");
    body.setPixelSize(13);
    // Without subpixel smoothing the glyph edges are shades of grey rather than coloured fringes.
    body.setStyleStrategy(
        QFont::StyleStrategy(QFont::PreferAntialias | QFont::NoSubpixelAntialias));
    QFont heading = body;
    heading.setPixelSize(18);
    heading.setBold(true);
    // Qt silently substitutes a missing family, so the font really in use has to be asked of
    // QFontInfo. The page is still drawn, only with other bytes.
    if (!QFontInfo(body).family().startsWith("DejaVu")) {
        std::fprintf(stderr, "make_bench_inputs: DejaVu Sans not found, using %s\n",
                     qPrintable(QFontInfo(body).family()));
    }

    Random rng(TextSeed);
    auto word = [&] { return QString::fromLatin1(Words[rng.Below(Words.size())]); };
    const int margin = 80, right = Width - margin, bottom = Height - 60;
    int y = 60;
    // y is the top of the next line to draw, and adding the ascent gives the baseline drawText
    // wants. The loop ends only through the two breaks, when the next heading or body line would
    // pass the bottom.
    for (int paragraph = 0;; ++paragraph) {
        if (paragraph % 6 == 0) {
            const QFontMetrics fm(heading);
            if (y + fm.lineSpacing() > bottom) {
                break;
            }
            painter.setFont(heading);
            QString title = word() + " " + word() + " " + word();
            title[0] = title[0].toUpper();
            painter.drawText(margin, y + fm.ascent(), title);
            y += fm.lineSpacing() + 6;
        }
        painter.setFont(body);
        const QFontMetrics fm(body);
        const int lines = 3 + rng.Below(7);
        // A paragraph may be cut off by the end of the page. Its planned last line aims for 2 to 8
        // tenths of the text width: on a 2000 pixel page, an end between 448 and 1552.
        for (int line = 0; line < lines && y + fm.lineSpacing() <= bottom; ++line) {
            // The last line of a paragraph stops part way, like real text.
            const int end =
                line + 1 == lines ? margin + (right - margin) * (2 + rng.Below(7)) / 10 : right;
            QString text = word();
            text[0] = line == 0 ? text[0].toUpper() : text[0];
            // A word that would reach the limit is dropped, not carried over; the next line starts
            // with a new draw.
            for (QString next = word(); fm.horizontalAdvance(text + " " + next) < end - margin;
                 next = word()) {
                text += " " + next;
            }
            painter.drawText(margin, y + fm.ascent(), line + 1 == lines ? text + "." : text);
            y += fm.lineSpacing();
        }
        y += fm.lineSpacing() / 2;
        // Uses the body font's height; the heading's own check above is still needed because its
        // lines are taller.
        if (y + fm.lineSpacing() > bottom) {
            break;
        }
    }
    return page;
}

// Keeps one flag for each of the 2^24 possible colours, so the cost per pixel does not grow with
// the number of colours found.
template <class RowFn> int DistinctColours(int Width, int Height, RowFn RowAt) {
    std::vector<bool> seen(1 << 24);
    int count = 0;
    for (int r = 0; r < Height; ++r) {
        const std::uint8_t* p = RowAt(r);
        for (int c = 0; c < Width; ++c, p += 3) {
            const std::uint32_t key = p[0] << 16 | p[1] << 8 | p[2];
            // The flag is read before it is set, so only a colour's first pixel adds one.
            count += !seen[key];
            seen[key] = true;
        }
    }
    return count;
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: make_bench_inputs DIR\n");
        return 1;
    }
    // Fonts need a platform plugin, but no display.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    try {
        // Has to exist before MakeText uses fonts, and after the platform variable is set, because
        // the constructor chooses the platform.
        QGuiApplication app(argc, argv);
        // The directory must already exist; WritePpm only creates files in it and throws if that
        // fails.
        const std::string dir = argv[1];

        const int photoWidth = 1920, photoHeight = 1080;
        const std::vector<std::uint8_t> photo = MakePhoto(photoWidth, photoHeight);
        auto photoRow = [&](int R) { return &photo[static_cast<std::size_t>(R) * photoWidth * 3]; };
        bench::WritePpm(dir + "/photo.ppm", photoWidth, photoHeight, "photo-like benchmark input",
                        photoRow);
        std::printf("photo.ppm %dx%d, %d colours\n", photoWidth, photoHeight,
                    DistinctColours(photoWidth, photoHeight, photoRow));

        const QImage text = MakeText(2000, 5400);
        auto textRow = [&](int R) { return text.constScanLine(R); };
        bench::WritePpm(dir + "/text.ppm", text.width(), text.height(), "text page benchmark input",
                        textRow);
        std::printf("text.ppm %dx%d, %d colours\n", text.width(), text.height(),
                    DistinctColours(text.width(), text.height(), textRow));
    } catch (const std::exception& e) {
        std::fprintf(stderr, "make_bench_inputs: %s\n", e.what());
        return 1;
    }
    return 0;
}
