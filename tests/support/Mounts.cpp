#include "Mounts.h"

#include <cstdlib>
#include <fcntl.h>
#include <sys/wait.h>
#include <system_error>
#include <unistd.h>

namespace scxtest {

// Gives -1 when the fork or the wait fails or when a signal ends the child.
int RunQuietly(const std::vector<std::string>& Argv) {
    std::vector<char*> args;
    for (const std::string& a : Argv) {
        args.push_back(const_cast<char*>(a.c_str()));
    }
    args.push_back(nullptr);
    const pid_t pid = ::fork();
    if (pid == 0) {
        const int null = ::open("/dev/null", O_RDWR);
        ::dup2(null, 1);
        ::dup2(null, 2);
        ::execvp(args[0], args.data());
        ::_exit(127);
    }
    int status = 0;
    if (pid < 0 || ::waitpid(pid, &status, 0) != pid || !WIFEXITED(status)) {
        return -1;
    }
    return WEXITSTATUS(status);
}

TMountedImage::TMountedImage(Kind Of) : Kind_(Of) {
    const char* tool = Of == Kind::Xfs ? "mkfs.xfs" : "fusefat";
    if (::geteuid() != 0) {
        Unavailable_ = std::string("needs root to mount an image (") + tool + ")";
        return;
    }
    std::string templ = (std::filesystem::temp_directory_path() / "scx-mount-XXXXXX").string();
    if (::mkdtemp(templ.data()) == nullptr) {
        Unavailable_ = "cannot make a folder for the image";
        return;
    }
    Work_ = templ;
    // mkdtemp makes the folder 0700; other users must be able to pass through it to reach Dir_.
    std::filesystem::permissions(Work_, std::filesystem::perms(0755));
    Image_ = Work_ / "image";
    Dir_ = Work_ / "mnt";
    std::filesystem::create_directory(Dir_);
    // XFS wants at least 300 MiB; the image is sparse, so it costs what is written.
    const std::string size = Of == Kind::Xfs ? "320M" : "64M";
    // The image is formatted only if truncate succeeded. A missing tool shows up as 127 and so
    // counts as a failure too.
    const int made = RunQuietly({"truncate", "-s", size, Image_.string()}) == 0
                         ? Of == Kind::Xfs ? RunQuietly({"mkfs.xfs", "-q", "-f", Image_.string()})
                                           : RunQuietly({"mkfs.fat", Image_.string()})
                         : 1;
    if (made != 0) {
        Unavailable_ = std::string("cannot make the image (") +
                       (Of == Kind::Xfs ? "xfsprogs" : "dosfstools") + " missing?)";
        return;
    }
    if (!Mount()) {
        Unavailable_ = Of == Kind::Xfs ? "cannot mount a loop image here (no loop devices?)"
                                       : "cannot mount through fusefat here (no /dev/fuse?)";
    }
}

TMountedImage::~TMountedImage() {
    Unmount();
    // A folder that is still mounted is left alone, since remove_all would delete files through
    // the mount point.
    if (!Work_.empty() && !Mounted_) {
        std::error_code ec;
        std::filesystem::remove_all(Work_, ec);
    }
}

bool TMountedImage::Mount() {
    // fusefat: rw+ writes, allow_other lets the unprivileged side of a test in. FAT keeps local
    // times, and fusefat shifts the times it gives back by its own zone's offset; run in UTC it
    // shifts none, and a file's age is what was set in whatever zone the test runs.
    Mounted_ =
        (Kind_ == Kind::Xfs ? RunQuietly({"mount", "-o", "loop", Image_.string(), Dir_.string()})
                            : RunQuietly({"env", "TZ=UTC", "fusefat", "-o", "rw+,allow_other",
                                          Image_.string(), Dir_.string()})) == 0;
    if (Mounted_) {
        std::error_code ec; // FAT has no permissions to set
        std::filesystem::permissions(Dir_, std::filesystem::perms(0777), ec);
    }
    return Mounted_;
}

void TMountedImage::Unmount() {
    if (Mounted_) {
        // A failed umount keeps Mounted_ true, so Remount gives false instead of mounting a second
        // time on top.
        Mounted_ = RunQuietly({"umount", Dir_.string()}) != 0;
    }
}

bool TMountedImage::Remount() {
    Unmount();
    return !Mounted_ && Mount();
}

} // namespace scxtest
