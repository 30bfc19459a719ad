#include "Replacement.h"

#include "TemporaryName.h"

#include <cerrno>
#include <climits>
#include <cstdio>
#include <ctime>
#include <dirent.h>
#include <fcntl.h>
#include <string_view>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

namespace files {

namespace {

constexpr const char* WriteError = "Stream write error";

// A temporary file that nobody holds and that is older than this is what a killed save left.
constexpr std::time_t StaleSeconds = 60;

// Symlinks followed from the target's name at most, as the kernel's own limit.
constexpr int MaxLinks = 40;

[[noreturn]] void ThrowCannotCreate(const std::string& FileName) {
    throw Error("Cannot create file " + FileName);
}

struct Split {
    std::string Dir;
    std::string Name;
};

// A path's folder and last name; a name that is empty, "." or ".." names no file to replace.
[[nodiscard]] bool SplitPath(std::string_view Path, Split& Out) {
    const auto slash = Path.rfind('/');
    if (slash == std::string_view::npos) {
        Out = {".", std::string(Path)};
    } else {
        Out = {slash == 0 ? "/" : std::string(Path.substr(0, slash)),
               std::string(Path.substr(slash + 1))};
    }
    return !Out.Name.empty() && Out.Name != "." && Out.Name != "..";
}

[[nodiscard]] UniqueFd OpenDir(int At, const std::string& Dir) {
    return UniqueFd(::openat(At, Dir.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
}

[[nodiscard]] bool SameFile(const struct stat& St, std::uint64_t Device, std::uint64_t Inode) {
    return S_ISREG(St.st_mode) && St.st_dev == Device && St.st_ino == Inode;
}

// What a killed save left in Dir: our own temporary files for this name that no live save
// holds. Owner is the owner our own temporary file got, which on a file system without owners
// (FAT) is the same for every file. Best effort: whatever cannot be checked stays.
void RemoveStaleTemps(int Dir, const std::string& Name, uid_t Owner) {
    const int listFd = ::openat(Dir, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (listFd < 0) {
        return;
    }
    std::unique_ptr<DIR, int (*)(DIR*)> list(::fdopendir(listFd), ::closedir);
    if (!list) {
        ::close(listFd);
        return;
    }
    const std::time_t now = std::time(nullptr);
    while (const dirent* e = ::readdir(list.get())) {
        if (!IsTemporaryName(e->d_name, Name)) {
            continue;
        }
        const UniqueFd fd(
            ::openat(Dir, e->d_name, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
        struct stat st = {};
        if (!fd || ::fstat(fd.Get(), &st) != 0 || !S_ISREG(st.st_mode) || st.st_uid != Owner ||
            st.st_nlink != 1 || now - st.st_mtime < StaleSeconds ||
            ::flock(fd.Get(), LOCK_EX | LOCK_NB) != 0) {
            continue;
        }
        struct stat named = {};
        if (::fstatat(Dir, e->d_name, &named, AT_SYMLINK_NOFOLLOW) == 0 &&
            SameFile(named, st.st_dev, st.st_ino)) {
            ::unlinkat(Dir, e->d_name, 0);
        }
    }
}

// A link at the target that someone else planted may point anywhere the user may write.
[[nodiscard]] bool MayFollow(const struct stat& Link) {
    return Link.st_uid == ::geteuid() || Link.st_uid == 0;
}

// The permissions a file made in create mode would get: the usual 0666 less the umask
// (a temporary file alone would get 0600).
[[nodiscard]] std::uint32_t NewFileMode() {
    const mode_t mask = ::umask(0);
    ::umask(mask);
    return 0666 & ~mask;
}

} // namespace

Replacement::Replacement(std::string FileName, Sync Flush)
    : FileName_(std::move(FileName)), Flush_(Flush) {
    FindTarget();
    OpenTemp();
    struct stat own = {};
    if (::fstat(Temp_.Get(), &own) == 0) {
        RemoveStaleTemps(Dir_.Get(), Name_, own.st_uid);
    }
    KeepOwnership();
    const int dup = ::fcntl(Temp_.Get(), F_DUPFD_CLOEXEC, 0);
    File_ = dup < 0 ? nullptr : ::fdopen(dup, "wb");
    if (File_ == nullptr) {
        if (dup >= 0) {
            ::close(dup);
        }
        if (!TempName_.empty()) {
            ::unlinkat(Dir_.Get(), TempName_.c_str(), 0);
        }
        ThrowCannotCreate(FileName_);
    }
    // A picture's file is megabytes: writes of 64 KiB rather than the default 4 KiB take a
    // sixteenth of the system calls. Should the buffer be refused, stdio's own serves.
    Buffer_ = std::make_unique_for_overwrite<char[]>(BufferBytes);
    std::setvbuf(File_, Buffer_.get(), _IOFBF, BufferBytes);
}

// The kernel decides what may be written: the file is opened for writing as create mode would
// open it, without truncating it and without waiting on a pipe. Its permission and ownership
// rules all apply; a device or pipe is never opened at all. Links are followed here, one by
// one, so that each can be asked who made it.
void Replacement::FindTarget() {
    // Another save of the same name may replace or create the file between two looks; asking
    // again settles it.
    for (int tries = 0; tries < 3; ++tries) {
        if (TryFindTarget()) {
            return;
        }
    }
    ThrowCannotCreate(FileName_);
}

// False when the name changed under the looks; throws on what is refused.
bool Replacement::TryFindTarget() {
    Split where;
    // The folder is opened on its own, so the name's length must be checked as open() would.
    if (FileName_.size() >= PATH_MAX || !SplitPath(FileName_, where)) {
        ThrowCannotCreate(FileName_);
    }
    Dir_ = OpenDir(AT_FDCWD, where.Dir);
    if (!Dir_) {
        ThrowCannotCreate(FileName_);
    }
    Name_ = std::move(where.Name);

    // A link stays a link: the file it leads to is the one replaced, in its own folder.
    for (int hops = 0;; ++hops) {
        struct stat named = {};
        if (::fstatat(Dir_.Get(), Name_.c_str(), &named, AT_SYMLINK_NOFOLLOW) != 0) {
            // A new name, and not a link to one: what such a link names was chosen by whoever
            // made the link.
            if (errno != ENOENT || hops > 0) {
                ThrowCannotCreate(FileName_);
            }
            Replaces_ = false;
            Mode_ = NewFileMode();
            return true;
        }
        if (S_ISREG(named.st_mode)) {
            return OpenTarget(named);
        }
        if (!S_ISLNK(named.st_mode) || hops == MaxLinks || !MayFollow(named)) {
            ThrowCannotCreate(FileName_);
        }
        char text[PATH_MAX];
        const ssize_t n = ::readlinkat(Dir_.Get(), Name_.c_str(), text, sizeof text);
        if (n <= 0 || static_cast<std::size_t>(n) >= sizeof text ||
            !SplitPath(std::string_view(text, static_cast<std::size_t>(n)), where)) {
            ThrowCannotCreate(FileName_);
        }
        UniqueFd next = OpenDir(text[0] == '/' ? AT_FDCWD : Dir_.Get(), where.Dir);
        if (!next) {
            ThrowCannotCreate(FileName_);
        }
        Dir_ = std::move(next);
        Name_ = std::move(where.Name);
    }
}

// Opens the regular file Named was found to be, as a check that the user may write it; false
// when the name holds something else by now.
bool Replacement::OpenTarget(const struct stat& Named) {
    const UniqueFd probe(::openat(Dir_.Get(), Name_.c_str(),
                                  O_WRONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
    if (!probe) {
        if (errno == ENOENT || errno == ELOOP) {
            return false;
        }
        ThrowCannotCreate(FileName_);
    }
    struct stat st = {};
    if (::fstat(probe.Get(), &st) != 0 || !S_ISREG(st.st_mode)) {
        ThrowCannotCreate(FileName_);
    }
    if (!SameFile(st, Named.st_dev, Named.st_ino)) {
        return false;
    }
    Replaces_ = true;
    Device_ = st.st_dev;
    Inode_ = st.st_ino;
    Mode_ = st.st_mode & 07777;
    Owner_ = st.st_uid;
    Group_ = st.st_gid;
    return true;
}

// The new file takes the old one's place for its readers too: its owner where we may give it
// (root), else its group where the user belongs to it, then its permission bits, which a change
// of owner would clear in part. Best effort: the file is usable either way.
void Replacement::KeepOwnership() {
    const bool kept = !Replaces_ || ::fchown(Temp_.Get(), Owner_, Group_) == 0 ||
                      ::fchown(Temp_.Get(), static_cast<uid_t>(-1), Group_) == 0;
    static_cast<void>(kept);
    ::fchmod(Temp_.Get(), Mode_);
}

// A file without a name where the file system offers one (nothing of it can outlive this
// process), else a hidden name beside the target. Either way the file stays locked while this
// replacement lives, which tells a later save's clean-up that it is not stale.
void Replacement::OpenTemp() {
    Temp_ = UniqueFd(::openat(Dir_.Get(), ".", O_TMPFILE | O_WRONLY | O_CLOEXEC, 0600));
    if (Temp_) {
        // Giving it a name later goes through /proc, unless the process may link by descriptor.
        struct stat st = {};
        const std::string proc = "/proc/self/fd/" + std::to_string(Temp_.Get());
        Anonymous_ = ::stat(proc.c_str(), &st) == 0 || ::geteuid() == 0;
        if (!Anonymous_) {
            Temp_ = UniqueFd();
        }
    }
    for (int tries = 0; !Temp_ && tries < 100; ++tries) {
        const std::string temp = TemporaryName(Name_);
        Temp_ = UniqueFd(::openat(Dir_.Get(), temp.c_str(),
                                  O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
        if (Temp_) {
            TempName_ = temp;
        } else if (errno != EEXIST) {
            break;
        }
    }
    if (!Temp_) {
        ThrowCannotCreate(FileName_);
    }
    ::flock(Temp_.Get(), LOCK_EX);
}

// Gives the anonymous temporary file Name in Dir_; fails when Name exists.
bool Replacement::LinkTemp(const std::string& Name) {
    if (::linkat(Temp_.Get(), "", Dir_.Get(), Name.c_str(), AT_EMPTY_PATH) == 0) {
        return true;
    }
    if (errno == EEXIST) {
        return false;
    }
    const std::string proc = "/proc/self/fd/" + std::to_string(Temp_.Get());
    return ::linkat(AT_FDCWD, proc.c_str(), Dir_.Get(), Name.c_str(), AT_SYMLINK_FOLLOW) == 0;
}

// The name still holds the file the kernel let us open, or still holds nothing.
bool Replacement::IsStillTarget() const {
    struct stat st = {};
    if (::fstatat(Dir_.Get(), Name_.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
        return !Replaces_ && errno == ENOENT;
    }
    return Replaces_ && SameFile(st, Device_, Inode_);
}

// The name changed while this save wrote, as when another save of the same name finished first.
// It is asked again as FindTarget asked it: a regular file the kernel lets us open for writing
// is the one to replace, and no file at all is a new name; a link or anything else is refused.
bool Replacement::AskAgain() {
    const UniqueFd probe(::openat(Dir_.Get(), Name_.c_str(),
                                  O_WRONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
    struct stat st = {};
    if (!probe) {
        if (errno != ENOENT ||
            ::fstatat(Dir_.Get(), Name_.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 ||
            errno != ENOENT) {
            return false;
        }
        Replaces_ = false;
        return true;
    }
    if (::fstat(probe.Get(), &st) != 0 || !S_ISREG(st.st_mode)) {
        return false;
    }
    Replaces_ = true;
    Device_ = st.st_dev;
    Inode_ = st.st_ino;
    return true;
}

Replacement::~Replacement() {
    if (File_ != nullptr) {
        std::fclose(File_);
    }
    if (!TempName_.empty()) {
        ::unlinkat(Dir_.Get(), TempName_.c_str(), 0);
    }
}

void Replacement::Write(std::span<const std::uint8_t> Data) {
    if (Data.empty()) {
        return;
    }
    if (File_ == nullptr || std::fwrite(Data.data(), 1, Data.size(), File_) != Data.size()) {
        throw Error(WriteError);
    }
}

void Replacement::Commit() {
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
    if (Anonymous_ && !Replaces_) {
        // Straight to the new name, which a link never replaces.
        if (LinkTemp(Name_)) {
            Anonymous_ = false;
            return;
        }
        if (!AskAgain() || !Replaces_) {
            ThrowCannotCreate(FileName_);
        }
    }
    for (int tries = 0; Anonymous_ && tries < 100; ++tries) {
        const std::string temp = TemporaryName(Name_);
        if (LinkTemp(temp)) {
            TempName_ = temp;
            Anonymous_ = false;
        }
    }
    const char* temp = TempName_.c_str();
    const int dir = Dir_.Get();
    bool renamed = false;
    // Two saves of one name at once both succeed, the later rename winning, as two writes in
    // place would; each asks again what the name holds when the other got there first.
    for (int tries = 0; !Anonymous_ && !renamed && tries < 3; ++tries) {
        if (!IsStillTarget() && !AskAgain()) {
            break;
        }
        if (Replaces_) {
            FlushBeforeReplacing();
            renamed = ::renameat(dir, temp, dir, Name_.c_str()) == 0;
        } else {
            renamed = ::renameat2(dir, temp, dir, Name_.c_str(), RENAME_NOREPLACE) == 0;
            if (!renamed && (errno == EINVAL || errno == ENOSYS) && IsStillTarget()) {
                renamed = ::renameat(dir, temp, dir, Name_.c_str()) == 0;
            }
        }
    }
    if (!renamed) {
        ThrowCannotCreate(FileName_);
    }
    TempName_.clear();
    if (Flushed_) {
        FlushFolder();
    }
}

// Without this a crash soon after the rename can leave the name holding a file whose bytes
// never reached the disk: the old file gone and the new one empty. A new name has no old
// file to lose, so it goes without (a flush costs milliseconds on a busy disk).
void Replacement::FlushBeforeReplacing() {
    if (Flush_ == Sync::Never || Flushed_) {
        return;
    }
    // EINVAL: a file system that has nothing to flush.
    if (::fsync(Temp_.Get()) != 0 && errno != EINVAL) {
        throw Error(WriteError);
    }
    Flushed_ = true;
}

// The rename itself, so that it is not the part a crash undoes. The file is in place by
// now, so a folder that cannot be flushed is no reason to report a failed save.
void Replacement::FlushFolder() const {
    const UniqueFd dir(::openat(Dir_.Get(), ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (dir) {
        static_cast<void>(::fsync(dir.Get()));
    }
}

} // namespace files
