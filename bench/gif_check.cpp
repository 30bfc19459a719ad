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

struct Decoded {
    explicit Decoded(const std::string& FileName) {
        int Code = 0;
        File = DGifOpenFileName(FileName.c_str(), &Code);
        if (!File)
            Fail(FileName, Code);
        if (DGifSlurp(File) == GIF_ERROR)
            Fail(FileName, File->Error);
    }
    ~Decoded() { DGifCloseFile(File, nullptr); }
    Decoded(const Decoded&) = delete;
    Decoded& operator=(const Decoded&) = delete;

    [[noreturn]] static void Fail(const std::string& FileName, int Code) {
        const char* Text = GifErrorString(Code);
        throw std::runtime_error(FileName + ": " + (Text ? Text : "does not decode"));
    }

    GifFileType* File = nullptr;
};

void Check(const std::string& PpmName, const std::string& GifName) {
    bench::PpmFile In(PpmName);
    std::vector<std::uint8_t> Rgb(In.ImageBytes());
    In.Read(Rgb);

    const Decoded Gif(GifName);
    if (Gif.File->ImageCount != 1)
        throw std::runtime_error(GifName + ": " + std::to_string(Gif.File->ImageCount) +
                                 " images, expected 1");
    const SavedImage& Image = Gif.File->SavedImages[0];
    const GifImageDesc& Desc = Image.ImageDesc;
    if (Desc.Width != In.Width() || Desc.Height != In.Height() || Desc.Left != 0 || Desc.Top != 0)
        throw std::runtime_error(GifName + ": image is " + std::to_string(Desc.Width) + "x" +
                                 std::to_string(Desc.Height) + ", input is " +
                                 std::to_string(In.Width()) + "x" + std::to_string(In.Height()));
    const ColorMapObject* Map = Desc.ColorMap ? Desc.ColorMap : Gif.File->SColorMap;
    if (!Map)
        throw std::runtime_error(GifName + ": no colour table");

    std::array<bool, 256> Used{};
    double SquaredError = 0;
    const std::size_t Count = Rgb.size() / 3;
    for (std::size_t i = 0; i < Count; ++i) {
        const int Index = Image.RasterBits[i];
        if (Index >= Map->ColorCount)
            throw std::runtime_error(GifName + ": index outside the colour table");
        Used[Index] = true;
        const GifColorType& c = Map->Colors[Index];
        const double dr = c.Red - Rgb[3 * i], dg = c.Green - Rgb[3 * i + 1],
                     db = c.Blue - Rgb[3 * i + 2];
        SquaredError += dr * dr + dg * dg + db * db;
    }
    int Colours = 0;
    for (bool u : Used)
        Colours += u;
    const double Mse = SquaredError / (3.0 * static_cast<double>(Count));
    const double Psnr = Mse == 0 ? 99.0 : 10.0 * std::log10(255.0 * 255.0 / Mse);
    std::printf("ok %dx%d colours=%d psnr=%.2f\n", Desc.Width, Desc.Height, Colours, Psnr);
}

} // namespace

int main(int argc, char** argv) {
    return bench::RunTool(argc, argv, "gif_check", Check);
}
