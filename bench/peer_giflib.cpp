// peer_giflib in.ppm out.gif: the benchmark's giflib writer. The same work as ppm2gif: 255
// colours by giflib's own quantizer, one image, GIF89a with a global colour table and one
// graphic control extension.

#include "Ppm.h"

#include <cstdio>
#include <exception>
#include <gif_lib.h>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

struct MapFree {
    void operator()(ColorMapObject* Map) const { GifFreeMapObject(Map); }
};

[[noreturn]] void Fail(const std::string& What, int Code) {
    const char* Text = GifErrorString(Code);
    throw std::runtime_error(What + ": " + (Text ? Text : "unknown giflib error"));
}

// Closes the file on every path; Close() reports the error of the final flush.
class GifWriter {
public:
    explicit GifWriter(const std::string& FileName) {
        int Code = 0;
        File_ = EGifOpenFileName(FileName.c_str(), false, &Code);
        if (!File_)
            Fail("cannot create " + FileName, Code);
    }
    ~GifWriter() {
        if (File_)
            EGifCloseFile(File_, nullptr);
    }
    GifWriter(const GifWriter&) = delete;
    GifWriter& operator=(const GifWriter&) = delete;

    GifFileType* get() const { return File_; }
    void Check(int Result) const {
        if (Result == GIF_ERROR)
            Fail("giflib", File_->Error);
    }
    void Close() {
        int Code = 0;
        GifFileType* File = File_;
        File_ = nullptr;
        if (EGifCloseFile(File, &Code) == GIF_ERROR)
            Fail("giflib", Code);
    }

private:
    GifFileType* File_ = nullptr;
};

void Convert(const std::string& InName, const std::string& OutName) {
    bench::PpmFile In(InName);
    const auto Width = static_cast<unsigned>(In.Width());
    const auto Height = static_cast<unsigned>(In.Height());
    const std::size_t Count = static_cast<std::size_t>(Width) * Height;

    // giflib's quantizer wants one plane per channel; reading a row at a time keeps the
    // interleaved picture out of memory.
    std::vector<GifByteType> Red(Count), Green(Count), Blue(Count), Indices(Count);
    std::vector<std::uint8_t> Row(In.RowBytes());
    for (std::size_t y = 0, i = 0; y < Height; ++y) {
        In.Read(Row);
        for (std::size_t x = 0; x < Row.size(); x += 3, ++i) {
            Red[i] = Row[x];
            Green[i] = Row[x + 1];
            Blue[i] = Row[x + 2];
        }
    }

    // The table of a GIF holds a power of two entries; 255 are used, as in our files.
    std::unique_ptr<ColorMapObject, MapFree> Map(GifMakeMapObject(256, nullptr));
    if (!Map)
        throw std::runtime_error("out of memory");
    int Colours = 255;
    if (GifQuantizeBuffer(Width, Height, &Colours, Red.data(), Green.data(), Blue.data(),
                          Indices.data(), Map->Colors) == GIF_ERROR)
        throw std::runtime_error("GifQuantizeBuffer failed");

    GifWriter Out(OutName);
    EGifSetGifVersion(Out.get(), true);
    Out.Check(EGifPutScreenDesc(Out.get(), In.Width(), In.Height(), 8, 0, Map.get()));
    // Disposal 2, delay 1, no transparency: the control block our writer puts first.
    const GifByteType Control[4] = {0x08, 1, 0, 0};
    Out.Check(EGifPutExtension(Out.get(), GRAPHICS_EXT_FUNC_CODE, 4, Control));
    Out.Check(EGifPutImageDesc(Out.get(), 0, 0, In.Width(), In.Height(), false, nullptr));
    for (std::size_t y = 0; y < Height; ++y)
        Out.Check(EGifPutLine(Out.get(), Indices.data() + y * Width, In.Width()));
    Out.Close();
}

} // namespace

int main(int argc, char** argv) {
    return bench::RunTool(argc, argv, "peer_giflib", Convert);
}
