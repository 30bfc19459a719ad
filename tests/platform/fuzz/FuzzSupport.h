#pragma once
// What the fuzz targets on real files share: a folder of their own, a file's bytes, and the
// check that ends the run on a wrong result. The targets are built without gtest, for
// libFuzzer.

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <string>
#include <system_error>

namespace fuzz {

// A wrong result is a crash to libFuzzer, and a failed test to the corpus's replay.
inline void Check(bool Condition) {
    if (!Condition) {
        std::abort();
    }
}

[[nodiscard]] inline std::string Contents(const std::filesystem::path& File) {
    std::ifstream in(File, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

// A folder in $TMPDIR (or /tmp), made on first use and removed at the end of the run, so that
// replaying a corpus in the test run leaves nothing behind.
class TFuzzFolder {
public:
    TFuzzFolder() {
        const char* tmp = std::getenv("TMPDIR");
        std::string name =
            std::string(tmp != nullptr && *tmp != '\0' ? tmp : "/tmp") + "/scrivolux-fuzz-XXXXXX";
        if (::mkdtemp(name.data()) == nullptr) {
            throw std::runtime_error("cannot make a folder for the fuzz target");
        }
        Path_ = name;
    }
    ~TFuzzFolder() {
        std::error_code ignored;
        std::filesystem::remove_all(Path_, ignored);
    }
    TFuzzFolder(const TFuzzFolder&) = delete;
    TFuzzFolder& operator=(const TFuzzFolder&) = delete;

    [[nodiscard]] const std::filesystem::path& Path() const { return Path_; }

private:
    std::filesystem::path Path_;
};

} // namespace fuzz
