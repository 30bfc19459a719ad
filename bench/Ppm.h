#pragma once
// Binary PPM (P6, maxval 255) reading and writing for the benchmark tools. Only the standard
// library, so that the encoder's tool links nothing but the encoder.
//
// The header is "P6", width, height and maxval, separated by white space, with "#" comments
// to the end of a line anywhere before the maxval; one white-space byte ends it, and the
// rows follow top down, three bytes a pixel in the order red, green, blue.

#include <cctype>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <limits>
#include <memory>
#include <span>
#include <stdexcept>
#include <string>

namespace bench {

struct FileCloser {
    void operator()(std::FILE* File) const { std::fclose(File); }
};
using FilePtr = std::unique_ptr<std::FILE, FileCloser>;

// An open PPM file, its header read; the pixels are read by the caller, all at once or a few
// rows at a time, so that no tool needs more buffers than its own algorithm.
class PpmFile {
public:
    explicit PpmFile(const std::string& FileName)
        : FileName_(FileName), File_(std::fopen(FileName.c_str(), "rb")) {
        if (!File_) {
            throw std::runtime_error("cannot open " + FileName);
        }
        if (std::fgetc(File_.get()) != 'P' || std::fgetc(File_.get()) != '6') {
            Fail("not a binary PPM (P6) file");
        }
        Width_ = ReadNumber();
        Height_ = ReadNumber();
        const std::int32_t maxVal = ReadNumber();
        if (maxVal != 255) {
            Fail("maxval " + std::to_string(maxVal) + " is not supported (only 255)");
        }
        // ReadNumber keeps each below 2^31, so the product fits; a bound keeps allocations sane.
        if (static_cast<std::uint64_t>(Width_) * static_cast<std::uint64_t>(Height_) > (1u << 30)) {
            Fail("image too large");
        }
    }

    [[nodiscard]] std::int32_t Width() const { return Width_; }
    [[nodiscard]] std::int32_t Height() const { return Height_; }
    [[nodiscard]] std::size_t RowBytes() const { return static_cast<std::size_t>(Width_) * 3; }
    [[nodiscard]] std::size_t ImageBytes() const { return RowBytes() * Height_; }

    // Reads the next Data.size() bytes of pixels, or throws when the file ends first.
    void Read(std::span<std::uint8_t> Data) {
        if (std::fread(Data.data(), 1, Data.size(), File_.get()) != Data.size()) {
            Fail("pixel data truncated");
        }
    }

private:
    [[noreturn]] void Fail(const std::string& What) const {
        throw std::runtime_error(FileName_ + ": " + What);
    }

    // White space and comments, then decimal digits and the one white-space byte after them.
    std::int32_t ReadNumber() {
        int c = std::fgetc(File_.get());
        while (c == '#' || std::isspace(c)) {
            if (c == '#') {
                while (c != '\n' && c != EOF) {
                    c = std::fgetc(File_.get());
                }
            }
            c = std::fgetc(File_.get());
        }
        if (!std::isdigit(c)) {
            Fail("malformed PPM header");
        }
        std::int64_t value = 0;
        for (; std::isdigit(c); c = std::fgetc(File_.get())) {
            value = value * 10 + (c - '0');
            if (value > std::numeric_limits<std::int32_t>::max()) {
                Fail("number in PPM header too large");
            }
        }
        // A comment right after the digits ends with the line, whose newline ends the number.
        if (c == '#') {
            while (c != '\n' && c != EOF) {
                c = std::fgetc(File_.get());
            }
        }
        if (!std::isspace(c)) {
            Fail("malformed PPM header");
        }
        return static_cast<std::int32_t>(value);
    }

    std::string FileName_;
    FilePtr File_;
    std::int32_t Width_ = 0;
    std::int32_t Height_ = 0;
};

// Writes a P6 file with maxval 255; RowAt(r) gives the address of row r's RGB bytes.
template <class RowFn>
void WritePpm(const std::string& FileName, std::int32_t Width, std::int32_t Height,
              const std::string& Comment, RowFn RowAt) {
    FilePtr file(std::fopen(FileName.c_str(), "wb"));
    if (!file) {
        throw std::runtime_error("cannot create " + FileName);
    }
    const std::string header = "P6\n# " + Comment + "\n" + std::to_string(Width) + " " +
                               std::to_string(Height) + "\n255\n";
    bool ok = std::fwrite(header.data(), 1, header.size(), file.get()) == header.size();
    const std::size_t rowBytes = static_cast<std::size_t>(Width) * 3;
    for (std::int32_t r = 0; ok && r < Height; ++r) {
        ok = std::fwrite(RowAt(r), 1, rowBytes, file.get()) == rowBytes;
    }
    if (!ok || std::fclose(file.release()) != 0) {
        throw std::runtime_error("write error on " + FileName);
    }
}

// The main of a tool called as "Name in.ppm out.gif": Work(in, out), its errors printed with
// the tool's name and exit status 1.
template <class Fn> int RunTool(int Argc, char** Argv, const char* Name, Fn&& Work) {
    if (Argc != 3) {
        std::fprintf(stderr, "usage: %s in.ppm out.gif\n", Name);
        return 1;
    }
    try {
        Work(Argv[1], Argv[2]);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "%s: %s\n", Name, e.what());
        return 1;
    }
    return 0;
}

} // namespace bench
