// peer_gd in.ppm out.gif: the benchmark's libgd writer. The same work as ppm2gif: a true-colour
// image reduced to 255 colours without dithering, then written as a GIF.

#include "Ppm.h"

#include <cstdio>
#include <exception>
#include <gd.h>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

struct ImageFree {
    void operator()(gdImagePtr Image) const { gdImageDestroy(Image); }
};

void Convert(const std::string& InName, const std::string& OutName) {
    bench::PpmFile in(InName);
    std::unique_ptr<gdImage, ImageFree> image(gdImageCreateTrueColor(in.Width(), in.Height()));
    if (!image) {
        throw std::runtime_error("gdImageCreateTrueColor failed");
    }

    // A row at a time, straight into gd's own pixels: its image is the only full copy.
    std::vector<std::uint8_t> row(in.RowBytes());
    for (int y = 0; y < in.Height(); ++y) {
        in.Read(row);
        for (int x = 0; x < in.Width(); ++x) {
            const std::uint8_t* p = &row[static_cast<std::size_t>(x) * 3];
            gdImageTrueColorPixel(image.get(), x, y) = gdTrueColor(p[0], p[1], p[2]);
        }
    }

    if (!gdImageTrueColorToPalette(image.get(), 0, 255)) {
        throw std::runtime_error("gdImageTrueColorToPalette failed");
    }

    bench::FilePtr out(std::fopen(OutName.c_str(), "wb"));
    if (!out) {
        throw std::runtime_error("cannot create " + OutName);
    }
    gdImageGif(image.get(), out.get());
    if (std::ferror(out.get()) || std::fclose(out.release()) != 0) {
        throw std::runtime_error("write error on " + OutName);
    }
}

} // namespace

int main(int argc, char** argv) {
    return bench::RunTool(argc, argv, "peer_gd", Convert);
}
