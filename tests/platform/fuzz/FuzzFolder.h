#pragma once
// A folder of the fuzz target's own in $TMPDIR (or /tmp), made on first use and removed at the
// end of the run, so that replaying a corpus in the test run leaves nothing behind.

#include <cstdlib>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <system_error>

namespace fuzz {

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
