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
    const char* text = GifErrorString(Code);
    throw std::runtime_error(What + ": " + (text ? text : "unknown giflib error"));
}

// Closes the file on every path; Close() reports the error of the final flush.
class GifWriter {
public:
    explicit GifWriter(const std::string& FileName) {
        int code = 0;
        File_ = EGifOpenFileName(FileName.c_str(), false, &code);
        if (!File_) {
            Fail("cannot create " + FileName, code);
        }
    }
    ~GifWriter() {
        if (File_) {
            EGifCloseFile(File_, nullptr);
        }
    }
    GifWriter(const GifWriter&) = delete;
    GifWriter& operator=(const GifWriter&) = delete;

    GifFileType* Get() const { return File_; }
    void Check(int Result) const {
        if (Result == GIF_ERROR) {
            Fail("giflib", File_->Error);
        }
    }
    void Close() {
        int code = 0;
        GifFileType* file = File_;
        File_ = nullptr;
        if (EGifCloseFile(file, &code) == GIF_ERROR) {
            Fail("giflib", code);
        }
    }

private:
    GifFileType* File_ = nullptr;
};

void Convert(const std::string& InName, const std::string& OutName) {
    bench::PpmFile in(InName);
    const auto width = static_cast<unsigned>(in.Width());
    const auto height = static_cast<unsigned>(in.Height());
    const std::size_t count = static_cast<std::size_t>(width) * height;

    // giflib's quantizer wants one plane per channel; reading a row at a time keeps the
    // interleaved picture out of memory.
    std::vector<GifByteType> red(count), green(count), blue(count), indices(count);
    std::vector<std::uint8_t> row(in.RowBytes());
    for (std::size_t y = 0, i = 0; y < height; ++y) {
        in.Read(row);
        for (std::size_t x = 0; x < row.size(); x += 3, ++i) {
            red[i] = row[x];
            green[i] = row[x + 1];
            blue[i] = row[x + 2];
        }
    }

    // The table of a GIF holds a power of two entries; 255 are used, as in our files.
    std::unique_ptr<ColorMapObject, MapFree> map(GifMakeMapObject(256, nullptr));
    if (!map) {
        throw std::runtime_error("out of memory");
    }
    int colours = 255;
    if (GifQuantizeBuffer(width, height, &colours, red.data(), green.data(), blue.data(),
                          indices.data(), map->Colors) == GIF_ERROR) {
        throw std::runtime_error("GifQuantizeBuffer failed");
    }

    GifWriter out(OutName);
    EGifSetGifVersion(out.Get(), true);
    out.Check(EGifPutScreenDesc(out.Get(), in.Width(), in.Height(), 8, 0, map.get()));
    // Disposal 2, delay 1, no transparency: the control block our writer puts first.
    const GifByteType control[4] = {0x08, 1, 0, 0};
    out.Check(EGifPutExtension(out.Get(), GRAPHICS_EXT_FUNC_CODE, 4, control));
    out.Check(EGifPutImageDesc(out.Get(), 0, 0, in.Width(), in.Height(), false, nullptr));
    for (std::size_t y = 0; y < height; ++y) {
        out.Check(EGifPutLine(out.Get(), indices.data() + y * width, in.Width()));
    }
    out.Close();
}

} // namespace

int main(int argc, char** argv) {
    return bench::RunTool(argc, argv, "peer_giflib", Convert);
}
