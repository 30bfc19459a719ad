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

class CountingStream final : public gif::OutStream {
public:
    void Write(std::span<const std::uint8_t> Data) override { Size_ += Data.size(); }
    [[nodiscard]] std::size_t Size() const { return Size_; }

private:
    std::size_t Size_ = 0;
};

struct Picture {
    explicit Picture(const std::string& FileName) {
        bench::PpmFile In(FileName);
        Bgr.resize(In.ImageBytes());
        In.Read(Bgr);
        for (std::size_t i = 0; i < Bgr.size(); i += 3)
            std::swap(Bgr[i], Bgr[i + 2]);
        View = {In.Width(), In.Height(), Bgr.data(), static_cast<std::ptrdiff_t>(In.RowBytes())};
        Indices.resize(static_cast<std::size_t>(In.Width()) * In.Height());
        std::array<std::uint8_t, 768> Palette{};
        gif::BuildIndexedImage(View, Palette, Indices, 1, 255);
    }
    [[nodiscard]] std::int64_t Pixels() const { return std::int64_t(View.Width) * View.Height; }

    std::vector<std::uint8_t> Bgr;
    gif::BitmapView View;
    std::vector<std::uint8_t> Indices;
};

void BuildTree(benchmark::State& State, const Picture* P) {
    for (auto _ : State) {
        gif::OctQuant Quant(P->View, 255);
        benchmark::DoNotOptimize(Quant.BuildTree());
        Quant.DeleteTree();
    }
    State.SetItemsProcessed(State.iterations() * P->Pixels());
}

void BuildIndexedImage(benchmark::State& State, const Picture* P) {
    std::vector<std::uint8_t> Indices(P->Indices.size());
    for (auto _ : State) {
        std::array<std::uint8_t, 768> Palette{};
        gif::BuildIndexedImage(P->View, Palette, Indices, 1, 255);
        benchmark::DoNotOptimize(Indices.data());
    }
    State.SetItemsProcessed(State.iterations() * P->Pixels());
}

void LzwCompress(benchmark::State& State, const Picture* P) {
    std::size_t Size = 0;
    for (auto _ : State) {
        CountingStream Sink;
        gif::LzwCompress(Sink, P->View.Height, P->View.Width, false, P->Indices.data(), 8);
        Size = Sink.Size();
    }
    State.SetItemsProcessed(State.iterations() * P->Pixels());
    State.counters["bytes_out"] = static_cast<double>(Size);
}

void WriteGif(benchmark::State& State, const Picture* P) {
    for (auto _ : State) {
        CountingStream Sink;
        gif::WriteGif(Sink, P->View, false, 1, false, 0xFFFFFF, 0, 0);
        benchmark::DoNotOptimize(Sink.Size());
    }
    State.SetItemsProcessed(State.iterations() * P->Pixels());
}

} // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv); // takes its own flags out of argv
    if (argc < 2) {
        std::fprintf(stderr, "usage: gif_bench [--benchmark_...] picture.ppm...\n");
        return 1;
    }
    std::vector<std::unique_ptr<Picture>> Pictures;
    try {
        for (int i = 1; i < argc; ++i) {
            const std::string Name = argv[i];
            const Picture* P = Pictures.emplace_back(std::make_unique<Picture>(Name)).get();
            const std::string Base = Name.substr(Name.find_last_of('/') + 1);
            benchmark::RegisterBenchmark(("Quantize/BuildTree/" + Base).c_str(), BuildTree, P)
                ->Unit(benchmark::kMillisecond);
            benchmark::RegisterBenchmark(("BuildIndexedImage/" + Base).c_str(), BuildIndexedImage,
                                         P)
                ->Unit(benchmark::kMillisecond);
            benchmark::RegisterBenchmark(("LzwCompress/" + Base).c_str(), LzwCompress, P)
                ->Unit(benchmark::kMillisecond);
            benchmark::RegisterBenchmark(("WriteGif/" + Base).c_str(), WriteGif, P)
                ->Unit(benchmark::kMillisecond);
        }
    } catch (const std::exception& e) {
        std::fprintf(stderr, "gif_bench: %s\n", e.what());
        return 1;
    }
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
