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
    bench::PpmFile In(InName);
    std::unique_ptr<gdImage, ImageFree> Image(gdImageCreateTrueColor(In.Width(), In.Height()));
    if (!Image)
        throw std::runtime_error("gdImageCreateTrueColor failed");

    // A row at a time, straight into gd's own pixels: its image is the only full copy.
    std::vector<std::uint8_t> Row(In.RowBytes());
    for (int y = 0; y < In.Height(); ++y) {
        In.Read(Row);
        for (int x = 0; x < In.Width(); ++x) {
            const std::uint8_t* p = &Row[static_cast<std::size_t>(x) * 3];
            gdImageTrueColorPixel(Image.get(), x, y) = gdTrueColor(p[0], p[1], p[2]);
        }
    }

    if (!gdImageTrueColorToPalette(Image.get(), 0, 255))
        throw std::runtime_error("gdImageTrueColorToPalette failed");

    bench::FilePtr Out(std::fopen(OutName.c_str(), "wb"));
    if (!Out)
        throw std::runtime_error("cannot create " + OutName);
    gdImageGif(Image.get(), Out.get());
    if (std::ferror(Out.get()) || std::fclose(Out.release()) != 0)
        throw std::runtime_error("write error on " + OutName);
}

} // namespace

int main(int argc, char** argv) {
    return bench::RunTool(argc, argv, "peer_gd", Convert);
}
