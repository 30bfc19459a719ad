// gif_bench [benchmark flags] picture.ppm...: times the encoder's stages on each picture, with
// no file I/O in the loop, to show which stage a change to the encoder speeds up.
//   Quantize/BuildTree   the octree fed with every pixel
//   BuildIndexedImage    tree, palette and the index of every pixel
//   LzwCompress          the indices of that picture compressed
//   WriteGif             the whole file, into a sink that only counts

#include "ColorQuant.h"
#include "GIFFilter.h"
#include "Ppm.h"

#include <array>
#include <benchmark/benchmark.h>
#include <cstdio>
#include <exception>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace {

// Times four encoder entry points on pictures loaded beforehand. main turns each file into a
// Picture, registers four benchmarks that borrow a pointer to it, and runs them only after every
// file has loaded. The benchmarks share the Picture read-only and make their own outputs. Where
// the encoder wants a stream, a sink adds up the sizes and drops the bytes.
class CountingStream final : public gif::OutStream {
public:
    void Write(std::span<const std::uint8_t> Data) override { Size_ += Data.size(); }
    [[nodiscard]] std::size_t Size() const { return Size_; }

private:
    std::size_t Size_ = 0;
};

struct Picture {
    explicit Picture(const std::string& FileName) {
        bench::PpmFile in(FileName);
        Bgr.resize(in.ImageBytes());
        in.Read(Bgr);
        for (std::size_t i = 0; i < Bgr.size(); i += 3) {
            std::swap(Bgr[i], Bgr[i + 2]);
        }
        View = {in.Width(), in.Height(), Bgr.data(), static_cast<std::ptrdiff_t>(in.RowBytes())};
        Indices.resize(static_cast<std::size_t>(in.Width()) * in.Height());
        std::array<std::uint8_t, gif::PaletteBytes> palette{};
        gif::BuildIndexedImage(View, palette, Indices, 1, 255);
    }
    [[nodiscard]] std::int64_t Pixels() const { return std::int64_t(View.Width) * View.Height; }

    std::vector<std::uint8_t> Bgr;
    gif::BitmapView View;
    std::vector<std::uint8_t> Indices;
};

void BuildTree(benchmark::State& State, const Picture* P) {
    for (auto _ : State) {
        gif::OctQuant quant(P->View, 255);
        benchmark::DoNotOptimize(quant.BuildTree());
        // Inside the loop, so freeing the tree is part of the measured time, as is constructing
        // the quantizer.
        quant.DeleteTree();
    }
    // Counting pixels as items makes the reported rate comparable between pictures of different
    // sizes.
    State.SetItemsProcessed(State.iterations() * P->Pixels());
}

void BuildIndexedImage(benchmark::State& State, const Picture* P) {
    std::vector<std::uint8_t> indices(P->Indices.size());
    for (auto _ : State) {
        std::array<std::uint8_t, gif::PaletteBytes> palette{};
        gif::BuildIndexedImage(P->View, palette, indices, 1, 255);
        benchmark::DoNotOptimize(indices.data());
    }
    State.SetItemsProcessed(State.iterations() * P->Pixels());
}

void LzwCompress(benchmark::State& State, const Picture* P) {
    std::size_t size = 0;
    for (auto _ : State) {
        CountingStream sink;
        gif::LzwCompress(sink, P->View.Height, P->View.Width, false, P->Indices.data(), 8);
        // Each pass starts a new sink, so this holds the size of one compressed picture, not a
        // running total.
        size = sink.Size();
    }
    State.SetItemsProcessed(State.iterations() * P->Pixels());
    State.counters["bytes_out"] = static_cast<double>(size);
}

void WriteGif(benchmark::State& State, const Picture* P) {
    for (auto _ : State) {
        CountingStream sink;
        gif::WriteGif(sink, P->View, false, 1, false, 0xFFFFFF, 0, 0);
        benchmark::DoNotOptimize(sink.Size());
    }
    State.SetItemsProcessed(State.iterations() * P->Pixels());
}

} // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv); // takes its own flags out of argv
    // Checked after Initialize, so only picture names are counted here.
    if (argc < 2) {
        std::fprintf(stderr, "usage: gif_bench [--benchmark_...] picture.ppm...\n");
        return 1;
    }
    std::vector<std::unique_ptr<Picture>> pictures;
    try {
        for (int i = 1; i < argc; ++i) {
            const std::string name = argv[i];
            // Growing the vector moves the unique_ptrs but not the Pictures, so the pointers given
            // to the benchmarks stay valid.
            const Picture* p = pictures.emplace_back(std::make_unique<Picture>(name)).get();
            // Without a slash find_last_of gives npos, and npos + 1 wraps to 0, which keeps the
            // whole name.
            const std::string base = name.substr(name.find_last_of('/') + 1);
            benchmark::RegisterBenchmark(("Quantize/BuildTree/" + base).c_str(), BuildTree, p)
                ->Unit(benchmark::kMillisecond);
            benchmark::RegisterBenchmark(("BuildIndexedImage/" + base).c_str(), BuildIndexedImage,
                                         p)
                ->Unit(benchmark::kMillisecond);
            benchmark::RegisterBenchmark(("LzwCompress/" + base).c_str(), LzwCompress, p)
                ->Unit(benchmark::kMillisecond);
            benchmark::RegisterBenchmark(("WriteGif/" + base).c_str(), WriteGif, p)
                ->Unit(benchmark::kMillisecond);
        }
    } catch (const std::exception& e) {
        std::fprintf(stderr, "gif_bench: %s\n", e.what());
        return 1;
    }
    // pictures must still be alive here, as the registered benchmarks hold plain pointers into it.
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
