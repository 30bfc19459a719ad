#include "Stream.h"

#include <cerrno>
#include <filesystem>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

namespace gif {

namespace {

constexpr const char* WriteError = "Stream write error";

[[noreturn]] void ThrowCannotCreate(const std::string& FileName) {
    throw Error("Cannot create file " + FileName);
}

// The name of the temporary file: hidden, beside the target, so that the final rename stays on
// one file system and cannot fail half way.
std::string TempTemplate(const std::string& FileName) {
    const std::filesystem::path target(FileName);
    std::filesystem::path folder = target.parent_path();
    if (folder.empty()) {
        folder = ".";
    }
    // Leave room for the prefix and suffix within the usual 255-byte limit of a name.
    const std::string name = target.filename().string().substr(0, 200);
    return (folder / ("." + name + ".XXXXXX")).string();
}

// A symlink at the target stays a symlink: the file it points to is the one replaced, as writing
// in place would have done.
std::string ResolveTarget(const std::string& FileName) {
    std::error_code ec;
    if (!std::filesystem::is_symlink(FileName, ec)) {
        return FileName;
    }
    const auto resolved = std::filesystem::weakly_canonical(FileName, ec);
    return ec ? FileName : resolved.string();
}

// The permissions a file made in create mode would get: an existing target keeps its own,
// a new one gets the usual 0666 less the umask (mkstemp alone would give 0600).
mode_t TargetMode(const std::string& FileName) {
    struct stat st {};
    if (::stat(FileName.c_str(), &st) == 0 && S_ISREG(st.st_mode)) {
        return st.st_mode & 07777;
    }
    const mode_t mask = ::umask(0);
    ::umask(mask);
    return 0666 & ~mask;
}

} // namespace

void MemoryStream::Write(std::span<const std::uint8_t> Data) {
    Bytes_.insert(Bytes_.end(), Data.begin(), Data.end());
}

FileStream::FileStream(std::string FileName)
    : FileName_(std::move(FileName)), Target_(ResolveTarget(FileName_)),
      TempName_(TempTemplate(Target_)) {
    const int fd = ::mkstemp(TempName_.data());
    if (fd < 0) {
        TempName_.clear();
        ThrowCannotCreate(FileName_);
    }
    ::fchmod(fd, TargetMode(Target_)); // best effort: the file is usable either way
    File_ = ::fdopen(fd, "wb");
    if (File_ == nullptr) {
        ::close(fd);
        ::unlink(TempName_.c_str());
        TempName_.clear();
        ThrowCannotCreate(FileName_);
    }
    // A picture's file is megabytes: writes of 64 KiB rather than the default 4 KiB take a
    // sixteenth of the system calls. Should the buffer be refused, stdio's own serves.
    Buffer_ = std::make_unique_for_overwrite<char[]>(BufferBytes);
    std::setvbuf(File_, Buffer_.get(), _IOFBF, BufferBytes);
}

FileStream::~FileStream() {
    if (File_ != nullptr) {
        std::fclose(File_);
    }
    if (!TempName_.empty()) {
        ::unlink(TempName_.c_str());
    }
}

void FileStream::Write(std::span<const std::uint8_t> Data) {
    if (Data.empty()) {
        return;
    }
    if (File_ == nullptr || std::fwrite(Data.data(), 1, Data.size(), File_) != Data.size()) {
        throw Error(WriteError);
    }
}

void FileStream::Commit() {
    if (File_ == nullptr) {
        throw Error(WriteError);
    }
    // Buffered bytes can still fail to reach the file here (a full disk, a size limit).
    const bool flushed = std::fflush(File_) == 0 && std::ferror(File_) == 0;
    const bool closed = std::fclose(File_) == 0;
    File_ = nullptr;
    if (!flushed || !closed) {
        throw Error(WriteError);
    }
    if (::rename(TempName_.c_str(), Target_.c_str()) != 0) {
        ThrowCannotCreate(FileName_);
    }
    TempName_.clear();
}

} // namespace gif
