#pragma once
// Real file systems for the tests that need one other than the build's own: XFS on a loop
// image, and FAT through fusefat, which like FAT drivers knows neither file owners nor
// nameless temporary files.

#include <filesystem>
#include <string>
#include <vector>

namespace scxtest {

// Runs Argv (no shell) with its output discarded; gives its exit status, 127 when it could not
// be started.
int RunQuietly(const std::vector<std::string>& Argv);

class TMountedImage {
public:
    enum class Kind { Xfs, Fat };

    // Makes an image of Kind in a fresh folder and mounts it there, open to every user.
    explicit TMountedImage(Kind Of);
    ~TMountedImage();
    TMountedImage(const TMountedImage&) = delete;
    TMountedImage& operator=(const TMountedImage&) = delete;

    // Empty when mounted, else why not, for the test's skip.
    [[nodiscard]] const std::string& Unavailable() const { return Unavailable_; }
    [[nodiscard]] const std::filesystem::path& Dir() const { return Dir_; }
    // Unmounts and mounts again, as after a restart; false when either fails.
    [[nodiscard]] bool Remount();

private:
    [[nodiscard]] bool Mount();
    void Unmount();

    Kind Kind_;
    std::filesystem::path Work_;
    std::filesystem::path Image_;
    std::filesystem::path Dir_;
    bool Mounted_ = false;
    std::string Unavailable_;
};

} // namespace scxtest
