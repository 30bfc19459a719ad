// What a save may replace, seen as an ordinary user and as root would see it, what the
// replaced file keeps, what a crash right after a save leaves, and what a killed save leaves
// behind. The suite runs as root, which may write anything: the user's side of each case runs
// in a child that has become nobody.

#include "Replacement.h"

#include "Mounts.h"
#include "TemporaryName.h"
#include "TestSupport.h"
#include "UniqueFd.h"

#include <array>
#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdint>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <functional>
#include <grp.h>
#include <gtest/gtest.h>
#include <map>
#include <memory>
#include <optional>
#include <ostream>
#include <span>
#include <string>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <tuple>
#include <unistd.h>
#include <vector>

namespace {

namespace fs = std::filesystem;
using scxtest::ReadBytes;

constexpr uid_t Nobody = 65534;
constexpr uid_t Stranger = 4242; // a third user, neither nobody nor root

const std::string NewBytes = "new picture";

void WriteAll(const fs::path& Path, const std::string& Data) {
    std::ofstream(Path, std::ios::binary) << Data;
}

void Own(const fs::path& Path, uid_t Uid, mode_t Mode) {
    ASSERT_EQ(::lchown(Path.c_str(), Uid, Uid), 0) << Path;
    if (!fs::is_symlink(Path)) {
        ASSERT_EQ(::chmod(Path.c_str(), Mode), 0) << Path;
    }
}

enum Outcome { Saved = 0, Refused = 1, OtherMessage = 2, OtherError = 3 };

// One whole save of NewBytes, as the writer does it.
int Save(const std::string& Target) {
    try {
        files::Replacement s(Target);
        s.Write(std::span(reinterpret_cast<const std::uint8_t*>(NewBytes.data()), NewBytes.size()));
        s.Commit();
        return Saved;
    } catch (const files::Error& e) {
        return std::string(e.what()) == "Cannot create file " + Target ? Refused : OtherMessage;
    } catch (...) {
        return OtherError;
    }
}

constexpr gid_t Team = 4243;  // a group nobody belongs to in some cases
constexpr gid_t Other = 4244; // a group nobody never belongs to

// Runs Body in a child process as Uid with umask 022; gives its exit status. Root's child
// stays root.
int AsUser(uid_t Uid, const std::function<int()>& Body, std::vector<gid_t> Groups = {}) {
    const pid_t pid = ::fork();
    if (pid == 0) {
        if (Uid != 0 && (::setgroups(Groups.size(), Groups.data()) != 0 || ::setgid(Uid) != 0 ||
                         ::setuid(Uid) != 0)) {
            ::_exit(90);
        }
        ::umask(022);
        ::_exit(Body());
    }
    int status = 0;
    if (pid < 0 || ::waitpid(pid, &status, 0) != pid || !WIFEXITED(status)) {
        return -1;
    }
    return WEXITSTATUS(status);
}

int AsNobody(const std::function<int()>& Body) {
    return AsUser(Nobody, Body);
}

std::string Describe(const struct stat& St) {
    return std::to_string(St.st_uid) + ":" + std::to_string(St.st_gid) + " " +
           std::to_string(St.st_mode);
}

// Everything below Root, links not followed: type, owner, group, mode and contents or link
// text.
std::map<std::string, std::string> Snapshot(const fs::path& Root) {
    std::map<std::string, std::string> all;
    for (const auto& e : fs::recursive_directory_iterator(Root)) {
        struct stat st = {};
        if (::lstat(e.path().c_str(), &st) != 0) {
            continue;
        }
        std::string d = Describe(st);
        if (S_ISREG(st.st_mode)) {
            const std::string data = ReadBytes(e.path());
            d += " file " + (data.size() <= 100 ? data : std::to_string(data.size()) + " bytes");
        } else if (S_ISLNK(st.st_mode)) {
            d += " link " + fs::read_symlink(e.path()).string();
        }
        all[e.path().lexically_relative(Root).string()] = d;
    }
    return all;
}

// How Path reads after a save of NewBytes replaced it: its owner, group and mode stay. A new
// name gets the saver's and 0644.
std::string AfterSave(const fs::path& Path, uid_t Saver) {
    struct stat st = {};
    if (::lstat(Path.c_str(), &st) != 0) {
        st.st_uid = Saver;
        st.st_gid = Saver;
        st.st_mode = S_IFREG | 0644;
    }
    return Describe(st) + " file " + NewBytes;
}

// Sets fs.protected_symlinks for the life of this object (a save), then restores it at once:
// other programs on the machine share it. The setting's own file is locked meanwhile, so that
// cases running side by side take turns instead of restoring each other's values.
class ProtectedSymlinks {
public:
    explicit ProtectedSymlinks(int Value)
        : Fd_(::open("/proc/sys/fs/protected_symlinks", O_RDWR | O_CLOEXEC)) {
        char old[16] = {};
        Ok_ = Fd_ && ::flock(Fd_.Get(), LOCK_EX) == 0 &&
              ::pread(Fd_.Get(), old, sizeof old - 1, 0) > 0 && Set(Value);
        Old_ = std::atoi(old);
    }
    ~ProtectedSymlinks() {
        if (Ok_) {
            static_cast<void>(Set(Old_));
        }
    }
    ProtectedSymlinks(const ProtectedSymlinks&) = delete;
    ProtectedSymlinks& operator=(const ProtectedSymlinks&) = delete;
    [[nodiscard]] bool Ok() const { return Ok_; }

private:
    [[nodiscard]] bool Set(int Value) const {
        const std::string text = std::to_string(Value) + "\n";
        return ::pwrite(Fd_.Get(), text.data(), text.size(), 0) ==
               static_cast<ssize_t>(text.size());
    }
    files::UniqueFd Fd_;
    int Old_ = 0;
    bool Ok_ = false;
};

// A folder all users may pass through; inside it "home" belongs to nobody and "tmp" is a
// sticky folder that everybody may write, as /tmp is.
class ReplacementTest : public testing::Test {
protected:
    void SetUp() override {
        std::string templ = (fs::temp_directory_path() / "scx-stream-XXXXXX").string();
        ASSERT_NE(::mkdtemp(templ.data()), nullptr);
        Root_ = templ;
        ASSERT_EQ(::chmod(Root_.c_str(), 0755), 0);
        fs::create_directories(Root_ / "home");
        if (::geteuid() == 0) {
            Own(Root_ / "home", Nobody, 0755);
        }
        fs::create_directories(Root_ / "tmp");
        ASSERT_EQ(::chmod((Root_ / "tmp").c_str(), 01777), 0);
    }
    void TearDown() override { fs::remove_all(Root_); }

    fs::path Root_;
};

// ---------------------------------------------------------------------------------------------
// Which targets a save may replace

struct TargetCase {
    const char* Name;
    std::function<void(const fs::path& Root)> Make; // as root, before nobody saves
    const char* Target;                             // below Root
    const char* Replaced;                           // the file that gets the picture, or null
};

void PrintTo(const TargetCase& C, std::ostream* Out) {
    *Out << C.Name;
}

class Targets : public ReplacementTest, public testing::WithParamInterface<TargetCase> {};

TEST_P(Targets, AreReplacedOnlyWhereOpeningForWritingIsAllowed) {
    const auto& c = GetParam();
    if (::geteuid() != 0) {
        GTEST_SKIP() << "needs root, to set up files of other users";
    }
    ASSERT_NO_FATAL_FAILURE(c.Make(Root_));
    auto expected = Snapshot(Root_);
    if (c.Replaced != nullptr) {
        expected[c.Replaced] = AfterSave(Root_ / c.Replaced, Nobody);
    }
    const std::string target = (Root_ / c.Target).string();
    EXPECT_EQ(AsNobody([&] { return Save(target); }), c.Replaced != nullptr ? Saved : Refused)
        << "0 saved, 1 \"Cannot create file\", 2 other message, 3 other error, 90 setuid";
    EXPECT_EQ(Snapshot(Root_), expected);
}

const fs::path Gif = "home/Scrivolux.gif";

INSTANTIATE_TEST_SUITE_P(
    Cases, Targets,
    testing::Values(
        TargetCase{"OwnFile",
                   [](const fs::path& R) {
                       WriteAll(R / Gif, "old");
                       Own(R / Gif, Nobody, 0644);
                   },
                   "home/Scrivolux.gif", "home/Scrivolux.gif"},
        TargetCase{"NewName", [](const fs::path&) {}, "home/Scrivolux.gif", "home/Scrivolux.gif"},
        TargetCase{"WriteProtectedOwnFile",
                   [](const fs::path& R) {
                       WriteAll(R / Gif, "old");
                       Own(R / Gif, Nobody, 0444);
                   },
                   "home/Scrivolux.gif", nullptr},
        TargetCase{"OthersFileInOwnFolder",
                   [](const fs::path& R) {
                       WriteAll(R / Gif, "old");
                       Own(R / Gif, 0, 0644);
                   },
                   "home/Scrivolux.gif", nullptr},
        TargetCase{"Fifo",
                   [](const fs::path& R) {
                       ASSERT_EQ(::mkfifo((R / Gif).c_str(), 0666), 0);
                       Own(R / Gif, Nobody, 0666);
                   },
                   "home/Scrivolux.gif", nullptr},
        TargetCase{"DanglingLinkIntoMissingFolder",
                   [](const fs::path& R) {
                       fs::create_symlink("missing/pic.gif", R / Gif);
                       Own(R / Gif, Nobody, 0);
                   },
                   "home/Scrivolux.gif", nullptr},
        TargetCase{"DanglingLinkToMissingFile",
                   [](const fs::path& R) {
                       fs::create_symlink("pic.gif", R / Gif);
                       Own(R / Gif, Nobody, 0);
                   },
                   "home/Scrivolux.gif", nullptr},
        TargetCase{"LinkToOwnFile",
                   [](const fs::path& R) {
                       fs::create_directories(R / "home/pics");
                       Own(R / "home/pics", Nobody, 0755);
                       WriteAll(R / "home/pics/real.gif", "old");
                       Own(R / "home/pics/real.gif", Nobody, 0644);
                       fs::create_symlink("pics/real.gif", R / Gif);
                       Own(R / Gif, Nobody, 0);
                   },
                   "home/Scrivolux.gif", "home/pics/real.gif"},
        TargetCase{"OwnLinkInStickyFolder",
                   [](const fs::path& R) {
                       WriteAll(R / "home/real.gif", "old");
                       Own(R / "home/real.gif", Nobody, 0644);
                       fs::create_symlink(R / "home/real.gif", R / "tmp/Scrivolux.gif");
                       Own(R / "tmp/Scrivolux.gif", Nobody, 0);
                   },
                   "tmp/Scrivolux.gif", "home/real.gif"},
        TargetCase{"StrangersLinkInStickyFolder",
                   [](const fs::path& R) {
                       fs::create_directories(R / "home/private");
                       Own(R / "home/private", Nobody, 0700);
                       WriteAll(R / "home/private/secret", "the user's own data");
                       Own(R / "home/private/secret", Nobody, 0600);
                       fs::create_symlink(R / "home/private/secret", R / "tmp/Scrivolux.gif");
                       Own(R / "tmp/Scrivolux.gif", Stranger, 0);
                   },
                   "tmp/Scrivolux.gif", nullptr},
        TargetCase{"StrangersLinkInOwnStickyFolder",
                   [](const fs::path& R) {
                       fs::create_directories(R / "home/drop");
                       Own(R / "home/drop", Nobody, 01777);
                       WriteAll(R / "home/secret", "the user's own data");
                       Own(R / "home/secret", Nobody, 0600);
                       fs::create_symlink(R / "home/secret", R / "home/drop/Scrivolux.gif");
                       Own(R / "home/drop/Scrivolux.gif", Stranger, 0);
                   },
                   "home/drop/Scrivolux.gif", nullptr},
        TargetCase{"OwnLinkToAStrangersLink",
                   [](const fs::path& R) {
                       WriteAll(R / "home/secret", "the user's own data");
                       Own(R / "home/secret", Nobody, 0600);
                       fs::create_symlink(R / "home/secret", R / "tmp/planted");
                       Own(R / "tmp/planted", Stranger, 0);
                       fs::create_symlink(R / "tmp/planted", R / Gif);
                       Own(R / Gif, Nobody, 0);
                   },
                   "home/Scrivolux.gif", nullptr}),
    [](const auto& Info) { return std::string(Info.param.Name); });

// ---------------------------------------------------------------------------------------------
// Links at the target, in every kind of folder that another user may write as well

struct SharedFolder {
    const char* Name;
    uid_t Owner;
    gid_t Group;
    mode_t Mode;
    int ProtectedSymlinks; // what fs.protected_symlinks is set to for the save; -1: as it is
};

enum class LinkBy { Saver, Stranger, Root };

struct LinkCase {
    SharedFolder Folder;
    uid_t Saver;
    LinkBy By;
};

void PrintTo(const LinkCase& C, std::ostream* Out) {
    *Out << C.Folder.Name;
}

std::vector<LinkCase> LinkCases() {
    const SharedFolder folders[] = {
        {"GroupFolder", 0, Nobody, 02775, -1},
        {"StrangersOpenFolder", Stranger, Stranger, 0777, -1},
        {"StickyFolderUnprotected", 0, 0, 01777, 0},
        {"StickyFolderProtected", 0, 0, 01777, 1},
    };
    std::vector<LinkCase> all;
    for (const SharedFolder& f : folders) {
        for (const uid_t saver : {Nobody, uid_t{0}}) {
            for (const LinkBy by : {LinkBy::Saver, LinkBy::Stranger, LinkBy::Root}) {
                if (saver != 0 || by != LinkBy::Root) {
                    all.push_back({f, saver, by});
                }
            }
        }
    }
    return all;
}

class Links : public ReplacementTest, public testing::WithParamInterface<LinkCase> {
protected:
    // The folder the saver shares with others, owned and open as the case says.
    fs::path SharedFolder() {
        const LinkCase& c = GetParam();
        const fs::path shared = Root_ / "shared";
        fs::create_directory(shared);
        EXPECT_EQ(::chown(shared.c_str(), c.Folder.Owner, c.Folder.Group), 0);
        EXPECT_EQ(::chmod(shared.c_str(), c.Folder.Mode), 0);
        return shared;
    }
    // A file of the saver's own, in a folder that only the saver may enter.
    fs::path PrivateFile(const char* Name) {
        const uid_t saver = GetParam().Saver;
        const fs::path file = Root_ / "private" / Name;
        fs::create_directory(file.parent_path());
        Own(file.parent_path(), saver, 0700);
        WriteAll(file, "the saver's own data");
        Own(file, saver, 0600);
        return file;
    }
    // The link, made by whom the case says.
    void MakeLink(const fs::path& Target, const fs::path& Link) {
        const LinkBy by = GetParam().By;
        fs::create_symlink(Target, Link);
        Own(Link, by == LinkBy::Saver ? GetParam().Saver : by == LinkBy::Root ? 0 : Stranger, 0);
    }
};

// A link to the saver's most private file: followed only when the saver or root made it,
// whoever owns the folder and whatever the kernel's own rule says.
TEST_P(Links, AreFollowedOnlyWhenTheSaverOrRootMadeThem) {
    const auto& c = GetParam();
    if (::geteuid() != 0) {
        GTEST_SKIP() << "needs root, to set up files of other users";
    }
    const fs::path shared = SharedFolder();
    const fs::path secret = PrivateFile("secret");
    const fs::path link = shared / "Scrivolux.gif";
    MakeLink(secret, link);

    const bool follows = c.By != LinkBy::Stranger;
    auto expected = Snapshot(Root_);
    if (follows) {
        expected["private/secret"] = AfterSave(secret, c.Saver);
    }
    int result = -1;
    {
        std::optional<ProtectedSymlinks> sysctl;
        if (c.Folder.ProtectedSymlinks >= 0 && !sysctl.emplace(c.Folder.ProtectedSymlinks).Ok()) {
            GTEST_SKIP() << "cannot set fs.protected_symlinks here";
        }
        result = AsUser(c.Saver, [&] { return Save(link.string()); });
    }
    EXPECT_EQ(result, follows ? Saved : Refused)
        << "0 saved, 1 \"Cannot create file\", 2 other message, 3 other error, 90 setuid";
    EXPECT_EQ(Snapshot(Root_), expected);
}

// The same for a link in the folder part of the path: a subfolder swapped for a link to the
// saver's private folder.
TEST_P(Links, InTheFolderPathAreFollowedOnlyWhenTheSaverOrRootMadeThem) {
    const auto& c = GetParam();
    if (::geteuid() != 0) {
        GTEST_SKIP() << "needs root, to set up files of other users";
    }
    const fs::path shared = SharedFolder();
    const fs::path secret = PrivateFile("Scrivolux.gif");
    const fs::path link = shared / "docs";
    MakeLink(secret.parent_path(), link);

    const bool follows = c.By != LinkBy::Stranger;
    auto expected = Snapshot(Root_);
    if (follows) {
        expected["private/Scrivolux.gif"] = AfterSave(secret, c.Saver);
    }
    int result = -1;
    {
        std::optional<ProtectedSymlinks> sysctl;
        if (c.Folder.ProtectedSymlinks >= 0 && !sysctl.emplace(c.Folder.ProtectedSymlinks).Ok()) {
            GTEST_SKIP() << "cannot set fs.protected_symlinks here";
        }
        // Through a relative path too, and through a link at the name into the shared folder.
        result = AsUser(c.Saver, [&] {
            return Save((link / "Scrivolux.gif").string()) * 10 +
                   (::chdir(shared.c_str()) == 0 ? Save("docs/Scrivolux.gif") : OtherError);
        });
    }
    EXPECT_EQ(result, follows ? Saved : Refused * 11)
        << "tens: absolute path, units: relative path; 0 saved, 1 \"Cannot create file\"";
    EXPECT_EQ(Snapshot(Root_), expected);
}

INSTANTIATE_TEST_SUITE_P(Cases, Links, testing::ValuesIn(LinkCases()), [](const auto& Info) {
    const LinkCase& c = Info.param;
    const char* by = c.By == LinkBy::Saver ? "Own" : c.By == LinkBy::Root ? "Roots" : "Strangers";
    return std::string(c.Saver == 0 ? "RootSaves" : "UserSaves") + by + "LinkIn" + c.Folder.Name;
});

// ---------------------------------------------------------------------------------------------
// Long names

// A target of exactly Length bytes: nested folders of at most 200-byte names, then the file.
fs::path PathOfLength(const fs::path& Root, std::size_t Length) {
    const std::string file = "/Scrivolux.gif";
    fs::path dir = Root;
    while (dir.string().size() + file.size() < Length) {
        const std::size_t left = Length - file.size() - dir.string().size() - 1;
        const std::size_t part = left > 250 ? 200 : left;
        dir /= std::string(part, 'd');
    }
    fs::create_directories(dir);
    return dir.string() + file;
}

class LongTarget : public ReplacementTest, public testing::WithParamInterface<std::size_t> {};

// The temporary name is relative to the folder, so any name the system accepts can be saved.
TEST_P(LongTarget, SavesUpToThePathLimit) {
    const fs::path target = PathOfLength(Root_, GetParam());
    ASSERT_EQ(target.string().size(), GetParam());
    const bool fits = GetParam() < PATH_MAX;
    if (fits) {
        WriteAll(target, "old");
        ASSERT_EQ(ReadBytes(target), "old");
    }
    EXPECT_EQ(Save(target.string()), fits ? Saved : Refused);
    if (fits) {
        EXPECT_EQ(ReadBytes(target), NewBytes);
    }
    std::size_t entries = 0;
    for (const auto& e : fs::directory_iterator(target.parent_path())) {
        entries += e.path().filename() == "Scrivolux.gif" ? 0 : 1;
    }
    EXPECT_EQ(entries, 0U);
}

INSTANTIATE_TEST_SUITE_P(Lengths, LongTarget, testing::Values(4000U, 4088U, 4095U, 4096U),
                         [](const auto& Info) { return "Bytes" + std::to_string(Info.param); });

// ---------------------------------------------------------------------------------------------
// What a killed save leaves

class KilledSave : public ReplacementTest, public testing::WithParamInterface<bool> {};

TEST_P(KilledSave, LeavesNothingBehind) {
    const bool older = GetParam();
    if (older) {
        WriteAll(Root_ / Gif, "old");
    }
    const auto before = Snapshot(Root_);
    const pid_t pid = ::fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        files::Replacement s((Root_ / Gif).string());
        const std::vector<std::uint8_t> data(1 << 20, 0x55);
        s.Write(data);
        ::raise(SIGKILL);
        ::_exit(0);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(pid, &status, 0), pid);
    ASSERT_TRUE(WIFSIGNALED(status));
    EXPECT_EQ(Snapshot(Root_), before);
}

INSTANTIATE_TEST_SUITE_P(Targets, KilledSave, testing::Values(false, true),
                         [](const auto& Info) { return Info.param ? "OverAFile" : "NewName"; });

// Where the file system cannot leave a temporary file nameless (FAT), a killed save leaves one;
// the next save into that folder removes those that are certainly ours and certainly dead, and
// nothing else. On FAT every file shows the same owner, so that check cannot tell users apart.
void RemovesOnlyStaleTemporaries(const fs::path& Dir, bool Owners) {
    const fs::path target = Dir / "Scrivolux.gif";
    const std::string gif = "Scrivolux.gif";
    const auto age = [&](const std::string& Name, std::time_t Seconds) {
        const timespec t{std::time(nullptr) - Seconds, 0};
        const timespec times[2] = {t, t};
        ASSERT_EQ(::utimensat(AT_FDCWD, (Dir / Name).c_str(), times, AT_SYMLINK_NOFOLLOW), 0);
    };
    const auto make = [&](const std::string& Name, std::time_t Seconds, uid_t Owner = Nobody) {
        WriteAll(Dir / Name, "GIF89a partial");
        if (Owners) {
            Own(Dir / Name, Owner, 0644);
        }
        age(Name, Seconds);
    };
    std::string forged = files::TemporaryName(gif);
    forged.back() = forged.back() == '0' ? '1' : '0';

    // A save killed for real, as nobody.
    EXPECT_EQ(AsNobody([&] {
                  files::Replacement s(target.string());
                  const std::vector<std::uint8_t> data(1 << 20, 0x55);
                  s.Write(data);
                  ::raise(SIGKILL);
                  return 0;
              }),
              -1);
    std::vector<std::string> removed;
    for (const auto& e : fs::directory_iterator(Dir)) {
        removed.push_back(e.path().filename());
        age(removed.back(), 3600);
    }
    EXPECT_EQ(removed.size(), Owners ? 0U : 1U) << "what a killed save left";

    const std::vector<std::string> stale = {files::TemporaryName(gif), files::TemporaryName(gif)};
    make(stale[0], 3600);
    make(stale[1], 120);
    removed.insert(removed.end(), stale.begin(), stale.end());
    make(files::TemporaryName(gif), 5); // a save may still be writing it
    const std::string held = files::TemporaryName(gif);
    make(held, 3600);
    for (const char* lookalike : {".Scrivolux.gif.backup", ".Scrivolux.gif.before",
                                  ".Scrivolux.gif.240101", ".Scrivolux.gif.Ab3dE9"}) {
        make(lookalike, 3600);
    }
    make(forged, 3600);
    make(files::TemporaryName("Other.gif"), 3600);
    if (Owners) {
        make(files::TemporaryName(gif), 3600, Stranger);
        const std::string linked = files::TemporaryName(gif);
        make(linked, 3600);
        fs::create_hard_link(Dir / linked, Dir / "kept.gif");
        fs::create_symlink(stale[0], Dir / files::TemporaryName(gif));
    }
    const int lock = ::open((Dir / held).c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(lock, 0);
    ASSERT_EQ(::flock(lock, LOCK_EX), 0);
    auto expected = Snapshot(Dir);
    for (const std::string& name : removed) {
        expected.erase(name);
    }

    EXPECT_EQ(AsNobody([&] { return Save(target.string()); }), Saved);
    ::close(lock);
    EXPECT_EQ(ReadBytes(target), NewBytes);
    auto after = Snapshot(Dir);
    after.erase(gif);
    EXPECT_EQ(after, expected);
}

TEST_F(ReplacementTest, NextSaveRemovesOnlyStaleTemporariesOnAFileSystemWithOwners) {
    if (::geteuid() != 0) {
        GTEST_SKIP() << "needs root, to set up files of other users";
    }
    RemovesOnlyStaleTemporaries(Root_ / "home", true);
}

TEST(ReplacementOnFat, NextSaveRemovesOnlyStaleTemporariesOnAFileSystemWithoutOwners) {
    const scxtest::TMountedImage fat(scxtest::TMountedImage::Kind::Fat);
    if (!fat.Unavailable().empty()) {
        GTEST_SKIP() << fat.Unavailable();
    }
    RemovesOnlyStaleTemporaries(fat.Dir(), false);
}

// ---------------------------------------------------------------------------------------------
// What the replaced file keeps

struct KeepCase {
    const char* Name;
    uid_t Owner;
    gid_t Group;
    mode_t Mode;
    uid_t Saver;
    std::vector<gid_t> SaversGroups;
    gid_t GroupAfter; // the owner after is the old one for root, else the saver
    mode_t ModeAfter;
};

void PrintTo(const KeepCase& C, std::ostream* Out) {
    *Out << C.Name;
}

class Keeps : public ReplacementTest, public testing::WithParamInterface<KeepCase> {};

// A picture shared with a team stays readable by the team after the next save; a file somebody
// else planted gives the user's new one no wider permissions, and no file hands on set-user-ID
// or set-group-ID.
TEST_P(Keeps, TheGroupAndModeOfTheSaversOwnFile) {
    const auto& c = GetParam();
    if (::geteuid() != 0) {
        GTEST_SKIP() << "needs root, to set up files of other users and groups";
    }
    const fs::path target = Root_ / Gif;
    WriteAll(target, "old");
    ASSERT_EQ(::chown(target.c_str(), c.Owner, c.Group), 0);
    ASSERT_EQ(::chmod(target.c_str(), c.Mode), 0);
    const auto save = [&] { return Save(target.string()); };
    EXPECT_EQ(AsUser(c.Saver, save, c.SaversGroups), Saved);
    struct stat st = {};
    ASSERT_EQ(::stat(target.c_str(), &st), 0);
    EXPECT_EQ(ReadBytes(target), NewBytes);
    EXPECT_EQ(st.st_uid, c.Saver == 0 ? c.Owner : c.Saver);
    EXPECT_EQ(st.st_gid, c.GroupAfter);
    EXPECT_EQ(st.st_mode & 07777, c.ModeAfter);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, Keeps,
    testing::Values(
        KeepCase{"OwnFileOfTheUsersTeam", Nobody, Team, 0640, Nobody, {Team}, Team, 0640},
        KeepCase{"OwnFileOfAGroupTheUserIsNotIn", Nobody, Other, 0664, Nobody, {}, Nobody, 0664},
        KeepCase{"OwnSetIdFile", Nobody, Team, 06775, Nobody, {Team}, Team, 0775},
        KeepCase{"TeamFileOfAnother", Stranger, Team, 0660, Nobody, {Team}, Nobody, 0640},
        KeepCase{"WorldWritableFileOfAnother", Stranger, Team, 0666, Nobody, {Team}, Nobody, 0644},
        KeepCase{"UsersFileSavedByRoot", Nobody, Team, 0640, 0, {}, Team, 0640},
        // A hard link to a set-user-ID program, planted where root saves.
        KeepCase{"RootsSetUidProgramSavedByRoot", 0, 0, 04755, 0, {}, 0, 0755}),
    [](const auto& Info) { return std::string(Info.param.Name); });

// ---------------------------------------------------------------------------------------------
// ACLs and extended attributes

// What a command prints, or "" when it fails.
std::string Output(const std::string& Command) {
    std::unique_ptr<FILE, int (*)(FILE*)> pipe(::popen(Command.c_str(), "r"), ::pclose);
    std::string out;
    char buffer[512];
    while (pipe && std::fgets(buffer, sizeof buffer, pipe.get()) != nullptr) {
        out += buffer;
    }
    return out;
}

std::string Acl(const fs::path& Path) {
    return Output("getfacl -cp '" + Path.string() + "' 2>/dev/null");
}

std::string UserAttributes(const fs::path& Path) {
    return Output("getfattr -d -m '^user\\.' '" + Path.string() + "' 2>/dev/null | tail -n +2");
}

struct AclCase {
    const char* Name;
    uid_t Owner;
    const char* FileAcl;   // setfacl -m of the old file, or null
    const char* FolderAcl; // setfacl -d -m of its folder, or null
    bool Kept;             // the old file's ACL and attributes are the new one's
};

void PrintTo(const AclCase& C, std::ostream* Out) {
    *Out << C.Name;
}

class Acls : public testing::TestWithParam<std::tuple<const char*, AclCase>> {};

// A user named in a picture's ACL keeps what it gave them, and the group gains nothing: without
// the ACL the mask would become the whole group's permission.
TEST_P(Acls, GoOverFromTheSaversOwnFileOnly) {
    const auto& [base, c] = GetParam();
    if (::geteuid() != 0) {
        GTEST_SKIP() << "needs root, to set up files of other users";
    }
    std::string templ = std::string(base) + "/scx-acl-XXXXXX";
    if (::mkdtemp(templ.data()) == nullptr) {
        GTEST_SKIP() << "no folder " << base;
    }
    const fs::path dir = templ;
    Own(dir, Nobody, 0777);
    const fs::path target = dir / "Scrivolux.gif";
    WriteAll(target, "old");
    Own(target, c.Owner, c.Owner == Nobody ? 0644 : 0666); // a planted one, for anybody to write
    if (c.FolderAcl != nullptr &&
        scxtest::RunQuietly({"setfacl", "-d", "-m", c.FolderAcl, dir.string()}) != 0) {
        fs::remove_all(dir);
        GTEST_SKIP() << "no ACLs on " << base;
    }
    if (c.FileAcl != nullptr &&
        (scxtest::RunQuietly({"setfacl", "-m", c.FileAcl, target.string()}) != 0 ||
         scxtest::RunQuietly({"setfattr", "-n", "user.origin", "-v", "typed", target.string()}) !=
             0)) {
        fs::remove_all(dir);
        GTEST_SKIP() << "no ACLs or user attributes on " << base;
    }
    const std::string acl = Acl(target);
    const std::string attributes = UserAttributes(target);
    ASSERT_NE(acl, "");

    EXPECT_EQ(AsNobody([&] { return Save(target.string()); }), Saved);
    EXPECT_EQ(ReadBytes(target), NewBytes);
    if (c.Kept) {
        EXPECT_EQ(Acl(target), acl);
        EXPECT_EQ(UserAttributes(target), attributes);
    } else {
        EXPECT_EQ(Acl(target), "user::rw-\ngroup::r--\nother::r--\n\n");
        EXPECT_EQ(UserAttributes(target), "");
    }
    fs::remove_all(dir);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, Acls,
    testing::Combine(testing::Values("/dev/shm", "/var/tmp"),
                     testing::Values(AclCase{"OwnFileNamingAUser", Nobody,
                                             "u:daemon:rw-,g::r--,m::rw-", nullptr, true},
                                     AclCase{"OwnFileWithoutAclInAFolderWithADefaultOne", Nobody,
                                             nullptr, "u:daemon:rw-", true},
                                     AclCase{"PlantedFileNamingAUser", Stranger,
                                             "u:daemon:rw-,u:4242:rw-", nullptr, false})),
    [](const auto& Info) {
        const std::string base = std::get<0>(Info.param);
        return std::string(std::get<1>(Info.param).Name) +
               (base == std::string("/dev/shm") ? "InDevShm" : "InVarTmp");
    });

// ---------------------------------------------------------------------------------------------
// A crash right after a save

// XFS writes a file's data long after a rename of it is logged; a crash in between left the
// name empty, both pictures lost. After this crash the name holds the new picture, whole.
TEST(ReplacementOnXfs, AReplacedPictureSurvivesACrashRightAfterTheSave) {
    scxtest::TMountedImage xfs(scxtest::TMountedImage::Kind::Xfs);
    if (!xfs.Unavailable().empty()) {
        GTEST_SKIP() << xfs.Unavailable();
    }
    const std::string target = (xfs.Dir() / "Scrivolux.gif").string();
    const auto save = [&](std::uint8_t Fill) {
        files::Replacement s(target);
        const std::vector<std::uint8_t> data(std::size_t{1} << 20, Fill);
        s.Write(data);
        s.Commit();
    };
    save(0x11);
    save(0x22);
    ASSERT_EQ(scxtest::RunQuietly({"xfs_io", "-x", "-c", "shutdown", xfs.Dir().string()}), 0);
    ASSERT_TRUE(xfs.Remount());
    EXPECT_EQ(ReadBytes(target), std::string(std::size_t{1} << 20, '\x22'));
}

// A new name is flushed as well, file and folder: "scrivolux Hello" said it saved, so the picture
// must be there after a crash, whole. A settings file is saved the same way.
TEST(ReplacementOnXfs, ANewNameSurvivesACrashRightAfterTheSave) {
    scxtest::TMountedImage xfs(scxtest::TMountedImage::Kind::Xfs);
    if (!xfs.Unavailable().empty()) {
        GTEST_SKIP() << xfs.Unavailable();
    }
    fs::create_directory(xfs.Dir() / "Desktop");
    const std::vector<std::string> targets = {(xfs.Dir() / "Scrivolux.gif").string(),
                                              (xfs.Dir() / "Desktop" / "Scrivolux.gif").string()};
    for (const std::string& target : targets) {
        files::Replacement s(target);
        const std::vector<std::uint8_t> data(std::size_t{1} << 16, 0x33);
        s.Write(data);
        s.Commit();
    }
    ASSERT_EQ(scxtest::RunQuietly({"xfs_io", "-x", "-c", "shutdown", xfs.Dir().string()}), 0);
    ASSERT_TRUE(xfs.Remount());
    for (const std::string& target : targets) {
        EXPECT_EQ(ReadBytes(target), std::string(std::size_t{1} << 16, '\x33')) << target;
    }
}

} // namespace

// ---------------------------------------------------------------------------------------------
// Saves of one name at once, as two copies of the program (or a script running several) make

// Another save finishes while this one writes: this one still saves, over the other's file, as
// the later of two writes in place would. A link put there meanwhile is still refused.
TEST_F(ReplacementTest, ANameChangedWhileWritingIsAskedAgain) {
    const auto bytes =
        std::span(reinterpret_cast<const std::uint8_t*>(NewBytes.data()), NewBytes.size());
    const fs::path target = Root_ / "home" / "Scrivolux.gif";
    for (const bool existed : {false, true}) {
        fs::remove(target);
        if (existed) {
            WriteAll(target, "older");
        }
        files::Replacement s(target.string());
        s.Write(bytes);
        WriteAll(Root_ / "home" / "other.gif", "the other save");
        fs::rename(Root_ / "home" / "other.gif", target);
        EXPECT_NO_THROW(s.Commit()) << (existed ? "over a file" : "a new name");
        EXPECT_EQ(ReadBytes(target), NewBytes);
    }

    WriteAll(Root_ / "private", "private");
    files::Replacement s(target.string());
    s.Write(bytes);
    fs::remove(target);
    fs::create_symlink(Root_ / "private", target);
    EXPECT_THROW(s.Commit(), files::Error);
    EXPECT_TRUE(fs::is_symlink(target));
    EXPECT_EQ(ReadBytes(Root_ / "private"), "private");
}

TEST_F(ReplacementTest, ManySavesOfOneNameAtOnceAllSucceed) {
    const std::string target = (Root_ / "home" / "Scrivolux.gif").string();
    std::vector<pid_t> children;
    for (int i = 0; i < 8; ++i) {
        const pid_t pid = ::fork();
        if (pid == 0) {
            int failed = 0;
            for (int round = 0; round < 25; ++round) {
                failed += Save(target) != Saved;
            }
            ::_exit(failed);
        }
        ASSERT_GT(pid, 0);
        children.push_back(pid);
    }
    for (const pid_t pid : children) {
        int status = 0;
        ASSERT_EQ(::waitpid(pid, &status, 0), pid);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0)
            << "failed saves: " << WEXITSTATUS(status);
    }
    EXPECT_EQ(ReadBytes(target), NewBytes);
    EXPECT_EQ(Snapshot(Root_ / "home").size(), 1U) << "a temporary file was left";
}
