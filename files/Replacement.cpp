#include "Replacement.h"

#include "TemporaryName.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdint>
#include <cstdio>
#include <ctime>
#include <dirent.h>
#include <fcntl.h>
#include <optional>
#include <span>
#include <string_view>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <system_error>
#include <unistd.h>
#include <utility>
#include <vector>

namespace files {

namespace {

constexpr const char* WriteError = "Stream write error";

// A temporary file that nobody holds and that is older than this is what a killed save left.
constexpr std::time_t StaleSeconds = 60;

// Symlinks followed from the target's name at most, as the kernel's own limit.
constexpr int MaxLinks = 40;

// The program's message stays the whole of what(); what the system said (Reason, an errno
// value; 0 where the refusal is the program's own) and of which file ride along nested.
[[noreturn]] void Throw(const std::string& Message, int Reason, const std::string& Detail) {
    try {
        if (Reason != 0 && Detail.empty()) {
            throw std::system_error(Reason, std::generic_category());
        }
        if (Reason != 0) {
            throw std::system_error(Reason, std::generic_category(), Detail);
        }
        if (Detail.empty()) {
            throw Error(Message);
        }
        throw std::runtime_error(Detail);
    } catch (const Error&) {
        throw;
    } catch (...) {
        std::throw_with_nested(Error(Message));
    }
}

[[noreturn]] void ThrowCannotCreate(const std::string& FileName, int Reason = 0) {
    Throw("Cannot create file " + FileName, Reason, {});
}

// The message alone names no file, so the file comes with the reason.
[[noreturn]] void ThrowWriteError(const std::string& FileName, int Reason) {
    Throw(WriteError, Reason, FileName);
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

[[nodiscard]] bool SameFile(const struct stat& St, std::uint64_t Device, std::uint64_t Inode) {
    return S_ISREG(St.st_mode) && St.st_dev == Device && St.st_ino == Inode;
}

// What a killed save left in Dir: our own temporary files for this name that no live save
// holds. Owner is the owner our own temporary file got, which on a file system without owners
// (FAT) is the same for every file. Best effort: whatever cannot be checked stays.
void RemoveStaleTemps(int Dir, const std::string& Name, uid_t Owner) {
    UniqueFd listFd(::openat(Dir, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    std::unique_ptr<DIR, int (*)(DIR*)> list(listFd ? ::fdopendir(listFd.Get()) : nullptr,
                                             ::closedir);
    if (!list) {
        return;
    }
    static_cast<void>(listFd.Release()); // closed with the listing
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

// Opens the folder that Path names, from At where it is relative, one name at a time: a link on
// the way is followed under the same rule as a link at the target, whatever the kernel's own
// rule (fs.protected_symlinks) would allow, since whoever may write the folder that holds it may
// have swapped it for one of the user's own folders.
[[nodiscard]] UniqueFd OpenFolder(int At, std::string_view Path) {
    const auto root = [] { return UniqueFd(::open("/", O_PATH | O_DIRECTORY | O_CLOEXEC)); };
    UniqueFd at = Path.starts_with('/')
                      ? root()
                      : UniqueFd(::openat(At, ".", O_PATH | O_DIRECTORY | O_CLOEXEC));
    std::vector<std::string> left; // the names still to open, the next one last
    const auto push = [&left](std::string_view Names) {
        const std::size_t first = left.size();
        while (!Names.empty()) {
            const std::size_t cut = Names.find('/');
            const std::string_view name = Names.substr(0, cut);
            if (!name.empty() && name != ".") {
                left.emplace_back(name);
            }
            Names.remove_prefix(cut == std::string_view::npos ? Names.size() : cut + 1);
        }
        std::reverse(left.begin() + static_cast<std::ptrdiff_t>(first), left.end());
    };
    push(Path);
    for (int links = 0; at && !left.empty();) {
        const std::string name = std::move(left.back());
        left.pop_back();
        struct stat st = {};
        if (::fstatat(at.Get(), name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
            return {};
        }
        if (S_ISLNK(st.st_mode)) {
            char text[PATH_MAX];
            const ssize_t n = ::readlinkat(at.Get(), name.c_str(), text, sizeof text);
            if (++links > MaxLinks || !MayFollow(st) || n <= 0 ||
                static_cast<std::size_t>(n) >= sizeof text) {
                return {};
            }
            const std::string_view target(text, static_cast<std::size_t>(n));
            if (target.starts_with('/')) {
                at = root();
            }
            push(target);
            continue;
        }
        // Should the name have become a link since, O_NOFOLLOW refuses it.
        UniqueFd next(
            ::openat(at.Get(), name.c_str(), O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
        if (!next || ::fstat(next.Get(), &st) != 0 || !S_ISDIR(st.st_mode)) {
            return {};
        }
        at = std::move(next);
    }
    return at;
}

// The permissions a file made in create mode would get: the usual 0666 less the umask
// (a temporary file alone would get 0600).
[[nodiscard]] std::uint32_t NewFileMode() {
    const mode_t mask = ::umask(0);
    ::umask(mask);
    return 0666 & ~mask;
}

constexpr const char* AclAttribute = "system.posix_acl_access";

// An extended attribute's bytes; nothing when it is missing or cannot be read.
[[nodiscard]] std::optional<std::vector<char>> Attribute(int Fd, const char* Name) {
    for (int tries = 0; tries < 3; ++tries) {
        const ssize_t size = ::fgetxattr(Fd, Name, nullptr, 0);
        if (size < 0) {
            return std::nullopt;
        }
        std::vector<char> value(static_cast<std::size_t>(size));
        const ssize_t n = ::fgetxattr(Fd, Name, value.data(), value.size());
        if (n >= 0) {
            value.resize(static_cast<std::size_t>(n));
            return value;
        }
        if (errno != ERANGE) { // else it grew meanwhile
            return std::nullopt;
        }
    }
    return std::nullopt;
}

// The names of the file's extended attributes, each ending in a zero byte.
[[nodiscard]] std::vector<char> AttributeNames(int Fd) {
    for (int tries = 0; tries < 3; ++tries) {
        const ssize_t size = ::flistxattr(Fd, nullptr, 0);
        if (size <= 0) {
            return {};
        }
        std::vector<char> names(static_cast<std::size_t>(size));
        const ssize_t n = ::flistxattr(Fd, names.data(), names.size());
        if (n >= 0) {
            names.resize(static_cast<std::size_t>(n));
            return names;
        }
        if (errno != ERANGE) {
            return {};
        }
    }
    return {};
}

// What an access ACL (in the kernel's form of the attribute: a 4-byte version, then 8-byte
// entries of tag, permissions and id) lets the owning group do, less what its mask takes away:
// the group bits that give the group no more than the ACL did. 0 for what cannot be read.
[[nodiscard]] std::uint32_t AclGroupBits(std::span<const char> Acl) {
    constexpr std::uint16_t GroupObj = 0x04;
    constexpr std::uint16_t Mask = 0x10;
    const auto u16 = [&Acl](std::size_t At) {
        return static_cast<std::uint16_t>(static_cast<unsigned char>(Acl[At]) |
                                          static_cast<unsigned char>(Acl[At + 1]) << 8);
    };
    if (Acl.size() < 4 || (Acl.size() - 4) % 8 != 0) {
        return 0;
    }
    std::uint32_t group = 0;
    std::uint32_t mask = 07;
    for (std::size_t at = 4; at < Acl.size(); at += 8) {
        if (u16(at) == GroupObj) {
            group = u16(at + 2) & 07u;
        } else if (u16(at) == Mask) {
            mask = u16(at + 2) & 07u;
        }
    }
    return group & mask;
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
    UniqueFd dup(::fcntl(Temp_.Get(), F_DUPFD_CLOEXEC, 0));
    File_ = dup ? ::fdopen(dup.Get(), "wb") : nullptr;
    if (File_ == nullptr) {
        GiveUpTemp(errno);
    }
    static_cast<void>(dup.Release()); // closed with File_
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
    Dir_ = OpenFolder(AT_FDCWD, where.Dir);
    if (!Dir_) {
        ThrowCannotCreate(FileName_, errno);
    }
    Name_ = std::move(where.Name);

    // A link stays a link: the file it leads to is the one replaced, in its own folder.
    for (int hops = 0;; ++hops) {
        struct stat named = {};
        if (::fstatat(Dir_.Get(), Name_.c_str(), &named, AT_SYMLINK_NOFOLLOW) != 0) {
            // A new name, and not a link to one: what such a link names was chosen by whoever
            // made the link.
            if (errno != ENOENT || hops > 0) {
                ThrowCannotCreate(FileName_, errno);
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
            ThrowCannotCreate(FileName_, n < 0 ? errno : 0);
        }
        UniqueFd next = OpenFolder(Dir_.Get(), where.Dir);
        if (!next) {
            ThrowCannotCreate(FileName_, errno);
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
        ThrowCannotCreate(FileName_, errno);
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
    Acl_.clear();
    UserAttributes_.clear();
    // Root gives the new file back to its owner, so it keeps everything else as well.
    if (Owner_ == ::geteuid() || ::geteuid() == 0) {
        ReadAttributes(probe.Get());
    }
    return true;
}

void Replacement::ReadAttributes(int Fd) {
    Acl_ = Attribute(Fd, AclAttribute).value_or(std::vector<char>());
    const std::vector<char> names = AttributeNames(Fd);
    for (std::size_t at = 0; at < names.size();) {
        const std::string name(names.data() + at);
        at += name.size() + 1;
        if (name.starts_with("user.")) {
            if (auto value = Attribute(Fd, name.c_str())) {
                UserAttributes_.emplace_back(name, std::move(*value));
            }
        }
    }
}

// The new file takes the old one's place for its readers too where it stays its owner's: the
// owner's own save, or root's, which gives it back to its owner. It then keeps the old file's
// group where the user belongs to it, its ACL and attributes, and its permission bits but for
// set-user-ID and set-group-ID, which no picture needs and which a planted hard link to a program
// would hand on. A file of anybody else's may have been planted with any group and mode: the new
// one, the user's own, gets what a new file would, and no more than the old one allowed. Best
// effort: the file is usable either way.
void Replacement::KeepOwnership() {
    const uid_t self = ::geteuid();
    bool ownersFile = false;
    if (Replaces_ && Owner_ == self) {
        static_cast<void>(::fchown(Temp_.Get(), static_cast<uid_t>(-1), Group_));
        ownersFile = true;
    } else if (Replaces_ && self == 0) {
        ownersFile = ::fchown(Temp_.Get(), Owner_, Group_) == 0;
    }
    if (ownersFile) {
        KeepAttributes();
    } else if (Replaces_) {
        const std::uint32_t fresh = NewFileMode();
        Mode_ = (fresh & 0700) | (fresh & Mode_ & 0077);
    }
    ::fchmod(Temp_.Get(), Mode_ & 0777);
}

// The old file's access ACL goes over whole, or none does: a folder's default ACL, which the new
// file took on, goes where the old file had none. Without its ACL the file would give its whole
// group what the mask allowed the users and groups the ACL names, so the group then gets only
// what the ACL gave it.
void Replacement::KeepAttributes() {
    const int fd = Temp_.Get();
    if (Acl_.empty()) {
        static_cast<void>(::fremovexattr(fd, AclAttribute));
    } else if (::fsetxattr(fd, AclAttribute, Acl_.data(), Acl_.size(), 0) != 0) {
        Mode_ = (Mode_ & ~std::uint32_t{070}) | AclGroupBits(Acl_) << 3;
    }
    for (const auto& [name, value] : UserAttributes_) {
        static_cast<void>(::fsetxattr(fd, name.c_str(), value.data(), value.size(), 0));
    }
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
        ThrowCannotCreate(FileName_, errno);
    }
    LockTemp();
}

// Nobody else holds a file just made, so the lock comes at once but for a signal. A file system
// that has no locks to give (ENOLCK) gives the clean-up none either, and the clean-up removes
// only what it has locked, so the save goes on without one, as a save there always could.
void Replacement::LockTemp() {
    while (::flock(Temp_.Get(), LOCK_EX) != 0) {
        if (errno == ENOLCK) {
            return;
        }
        if (errno != EINTR) {
            GiveUpTemp(errno);
        }
    }
}

// The constructor's failure once the temporary file exists: no destructor will remove it.
void Replacement::GiveUpTemp(int Reason) {
    if (!TempName_.empty()) {
        ::unlinkat(Dir_.Get(), TempName_.c_str(), 0);
    }
    ThrowCannotCreate(FileName_, Reason);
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
    if (File_ == nullptr) {
        ThrowWriteError(FileName_, 0);
    }
    if (std::fwrite(Data.data(), 1, Data.size(), File_) != Data.size()) {
        ThrowWriteError(FileName_, errno);
    }
}

void Replacement::Commit() {
    if (File_ == nullptr) {
        ThrowWriteError(FileName_, 0);
    }
    // Buffered bytes can still fail to reach the file here (a full disk, a size limit).
    const bool flushed = std::fflush(File_) == 0 && std::ferror(File_) == 0;
    int reason = flushed ? 0 : errno;
    const bool closed = std::fclose(File_) == 0;
    reason = closed || reason != 0 ? reason : errno;
    File_ = nullptr;
    if (!flushed || !closed) {
        ThrowWriteError(FileName_, reason);
    }
    FlushFile();
    if (Anonymous_ && !Replaces_) {
        // Straight to the new name, which a link never replaces.
        if (LinkTemp(Name_)) {
            Anonymous_ = false;
            FlushFolder();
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
    FlushFolder();
}

// Without this a crash soon after the save can leave the name holding a file whose bytes never
// reached the disk: the old file gone and the new one empty, or a new name empty or missing,
// after a save that said it succeeded. A flush costs milliseconds on a busy disk, once for a
// save the user asked for.
void Replacement::FlushFile() {
    if (Flush_ == Sync::Never || Flushed_) {
        return;
    }
    // EINVAL: a file system that has nothing to flush.
    if (::fsync(Temp_.Get()) != 0 && errno != EINVAL) {
        ThrowWriteError(FileName_, errno);
    }
    Flushed_ = true;
}

// The new name itself, so that it is not the part a crash undoes. A folder the user may not read
// cannot be opened to be flushed, which is no reason to report a save that is in place.
void Replacement::FlushFolder() const {
    if (Flush_ == Sync::Never) {
        return;
    }
    const UniqueFd dir(::openat(Dir_.Get(), ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (dir && ::fsync(dir.Get()) != 0 && errno != EINVAL) {
        ThrowWriteError(FileName_, errno);
    }
}

} // namespace files
