// gif_check in.ppm out.gif: decodes a benchmark's output with giflib and compares it with the
// input, so that a writer cannot look fast by writing a broken or wrong file. Prints the
// number of colours used and the PSNR against the input; exits 1 when the file does not
// decode or does not have the input's size.

#include "Ppm.h"

#include <array>
#include <cmath>
#include <cstdio>
#include <exception>
#include <gif_lib.h>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

// Loads a whole GIF through giflib and measures how far its colours are from the PPM's. Decoded
// owns the giflib handle and closes it on destruction; copying is disabled so that it is not
// closed twice. Check first settles that there is one image of the right size at the origin, and
// only then walks both pixel arrays with one index. Each failure is thrown as an exception, which
// RunTool turns into a message and exit status 1.
struct Decoded {
    explicit Decoded(const std::string& FileName) {
        int code = 0;
        File = DGifOpenFileName(FileName.c_str(), &code);
        if (!File) {
            Fail(FileName, code);
        }
        if (DGifSlurp(File) == GIF_ERROR) {
            Fail(FileName, File->Error);
        }
    }
    ~Decoded() { DGifCloseFile(File, nullptr); }
    Decoded(const Decoded&) = delete;
    Decoded& operator=(const Decoded&) = delete;

    [[noreturn]] static void Fail(const std::string& FileName, int Code) {
        // GifErrorString returns null for a code it does not know, hence the fallback text.
        const char* text = GifErrorString(Code);
        throw std::runtime_error(FileName + ": " + (text ? text : "does not decode"));
    }

    GifFileType* File = nullptr;
};

void Check(const std::string& PpmName, const std::string& GifName) {
    bench::PpmFile in(PpmName);
    std::vector<std::uint8_t> rgb(in.ImageBytes());
    in.Read(rgb);

    const Decoded gif(GifName);
    if (gif.File->ImageCount != 1) {
        throw std::runtime_error(GifName + ": " + std::to_string(gif.File->ImageCount) +
                                 " images, expected 1");
    }
    const SavedImage& image = gif.File->SavedImages[0];
    const GifImageDesc& desc = image.ImageDesc;
    // Equal sizes are what allow a single index to run over both rgb and RasterBits below.
    if (desc.Width != in.Width() || desc.Height != in.Height() || desc.Left != 0 || desc.Top != 0) {
        throw std::runtime_error(GifName + ": image is " + std::to_string(desc.Width) + "x" +
                                 std::to_string(desc.Height) + ", input is " +
                                 std::to_string(in.Width()) + "x" + std::to_string(in.Height()));
    }
    // An image's own colour table takes precedence over the file's global one.
    const ColorMapObject* map = desc.ColorMap ? desc.ColorMap : gif.File->SColorMap;
    if (!map) {
        throw std::runtime_error(GifName + ": no colour table");
    }

    std::array<bool, 256> used{};
    double squaredError = 0;
    const std::size_t count = rgb.size() / 3;
    for (std::size_t i = 0; i < count; ++i) {
        const int index = image.RasterBits[i];
        // A table may have fewer than 256 entries, so a byte-sized index can still point past its
        // end.
        if (index >= map->ColorCount) {
            throw std::runtime_error(GifName + ": index outside the colour table");
        }
        used[index] = true;
        const GifColorType& c = map->Colors[index];
        const double dr = c.Red - rgb[3 * i], dg = c.Green - rgb[3 * i + 1],
                     db = c.Blue - rgb[3 * i + 2];
        // Differences of 1, 2 and 2 in the three channels add 9.
        squaredError += dr * dr + dg * dg + db * db;
    }
    int colours = 0;
    // Counts the entries that pixels really use, which can be fewer than the table holds.
    for (bool u : used) {
        colours += u;
    }
    const double mse = squaredError / (3.0 * static_cast<double>(count));
    // Identical pictures would divide by zero, so they are reported as 99. A mean squared error of
    // 65.025 gives a ratio of 1000, thus 30 dB.
    const double psnr = mse == 0 ? 99.0 : 10.0 * std::log10(255.0 * 255.0 / mse);
    std::printf("ok %dx%d colours=%d psnr=%.2f\n", desc.Width, desc.Height, colours, psnr);
}

} // namespace

int main(int argc, char** argv) {
    return bench::RunTool(argc, argv, "gif_check", Check);
}
