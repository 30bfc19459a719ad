// What a save may replace, seen as an ordinary user would see it, and what a save leaves behind
// when it is killed. The suite runs as root, which may write anything: the user's side of each
// case runs in a child that has become nobody.

#include "Stream.h"

#include <array>
#include <cerrno>
#include <csignal>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <grp.h>
#include <gtest/gtest.h>
#include <iterator>
#include <map>
#include <ostream>
#include <span>
#include <string>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace {

namespace fs = std::filesystem;

// Used as both user and group id; on Linux this number is by convention the account without rights
// of its own.
constexpr uid_t Nobody = 65534;
constexpr uid_t Stranger = 4242; // a third user, neither nobody nor root

// Shorter than the 100 bytes up to which Snapshot shows contents, so a saved file can be
// recognised by its text.
const std::string NewBytes = "new picture";

// A file that cannot be opened reads as an empty string, the same as an empty file.
std::string ReadAll(const fs::path& Path) {
    std::ifstream in(Path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

// The stream is a temporary that closes at the end of the statement, so the data is in the file
// before the caller changes its owner, times or name.
void WriteAll(const fs::path& Path, const std::string& Data) {
    std::ofstream(Path, std::ios::binary) << Data;
}

// lchown acts on a link itself. chmod would follow it and change the target, or fail on a dangling
// one, so links skip it and their callers pass 0 as a dummy mode. The ASSERTs leave only this
// function.
void Own(const fs::path& Path, uid_t Uid, mode_t Mode) {
    ASSERT_EQ(::lchown(Path.c_str(), Uid, Uid), 0) << Path;
    if (!fs::is_symlink(Path)) {
        ASSERT_EQ(::chmod(Path.c_str(), Mode), 0) << Path;
    }
}

// The values double as exit statuses of the child, so they have to stay clear of 90, which
// AsNobody uses when it cannot give up root.
enum Outcome { Saved = 0, Refused = 1, OtherMessage = 2, OtherError = 3 };

// One whole save of NewBytes, as the writer does it.
int Save(const std::string& Target) {
    // No exception may get out, because in a forked child it would unwind into the copied test
    // runner. Each outcome therefore becomes a number.
    try {
        gif::FileStream s(Target);
        s.Write(std::span(reinterpret_cast<const std::uint8_t*>(NewBytes.data()), NewBytes.size()));
        s.Commit();
        return Saved;
    } catch (const gif::Error& e) {
        // The whole message has to match, including the path as the caller gave it, not the name a
        // link leads to.
        return std::string(e.what()) == "Cannot create file " + Target ? Refused : OtherMessage;
    } catch (...) {
        return OtherError;
    }
}

// Runs Body in a child process as nobody with umask 022; gives its exit status.
int AsNobody(const std::function<int()>& Body) {
    // The child works on a copy of the memory, so only its exit status comes back; a failed EXPECT
    // inside Body would not be counted by the parent. It leaves with _exit, which runs no exit
    // handlers and does not print the copied output buffers again.
    const pid_t pid = ::fork();
    if (pid == 0) {
        // The order matters: dropping the extra groups and setting the group both need root, which
        // setuid gives up for good.
        if (::setgroups(0, nullptr) != 0 || ::setgid(Nobody) != 0 || ::setuid(Nobody) != 0) {
            ::_exit(90);
        }
        ::umask(022);
        ::_exit(Body());
    }
    int status = 0;
    // A child ended by a signal has no exit status. It gives -1, which equals none of the Outcome
    // values, so the caller's comparison fails.
    if (pid < 0 || ::waitpid(pid, &status, 0) != pid || !WIFEXITED(status)) {
        return -1;
    }
    return WEXITSTATUS(status);
}

// Everything below Root, links not followed: type, owner, mode and contents or link text.
std::map<std::string, std::string> Snapshot(const fs::path& Root) {
    // The map is sorted by path, so two snapshots compare equal whatever order the folders were
    // read in.
    std::map<std::string, std::string> all;
    for (const auto& e : fs::recursive_directory_iterator(Root)) {
        struct stat st {};
        if (::lstat(e.path().c_str(), &st) != 0) {
            continue;
        }
        // st_mode holds the file type as well as the permissions and is printed in decimal: a
        // regular file with mode 0644 shows as 33188.
        std::string d = std::to_string(st.st_uid) + " " + std::to_string(st.st_mode);
        // Only regular files are read. Opening the fifo of one of the cases would block until
        // somebody writes to it.
        if (S_ISREG(st.st_mode)) {
            const std::string data = ReadAll(e.path());
            d += " file " + (data.size() <= 100 ? data : std::to_string(data.size()) + " bytes");
        } else if (S_ISLNK(st.st_mode)) {
            d += " link " + fs::read_symlink(e.path()).string();
        }
        // The keys are relative to Root, so they match the Target and Replaced strings of the
        // cases.
        all[e.path().lexically_relative(Root).string()] = d;
    }
    return all;
}

// The text Snapshot gives for a picture saved by nobody. Mode 0644 fits both a new file under
// umask 022 and the replaced files, which the cases create with 0644.
std::string SavedFile() {
    return std::to_string(Nobody) + " " + std::to_string(S_IFREG | 0644) + " file " + NewBytes;
}

// Where the setting cannot be read the answer is false, and the cases that depend on it are
// skipped.
bool ProtectedSymlinks() {
    std::ifstream in("/proc/sys/fs/protected_symlinks");
    int value = 0;
    return in >> value && value != 0;
}

// A folder all users may pass through; inside it "home" belongs to nobody and "tmp" is a
// sticky folder that everybody may write, as /tmp is.
class FileStreamTest : public testing::Test {
protected:
    void SetUp() override {
        // Not const, because mkdtemp replaces the six X in place with the name it chose.
        std::string templ = (fs::temp_directory_path() / "scx-stream-XXXXXX").string();
        ASSERT_NE(::mkdtemp(templ.data()), nullptr);
        Root_ = templ;
        // mkdtemp creates the folder with mode 0700, which nobody could not pass through.
        ASSERT_EQ(::chmod(Root_.c_str(), 0755), 0);
        fs::create_directories(Root_ / "home");
        // Only root can give a folder away. In other runs "home" belongs to the user running the
        // suite, which is enough for the tests that need no second user.
        if (::geteuid() == 0) {
            Own(Root_ / "home", Nobody, 0755);
        }
        fs::create_directories(Root_ / "tmp");
        // Set explicitly, since the umask would have taken write permission from a folder created
        // with the usual mode.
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
    // Differs from Target when Target is a link, since then the file behind it is replaced. Null
    // means that the save must be refused and nothing may change.
    const char* Replaced;                           // the file that gets the picture, or null
    // Set for links that the kernel itself declines to follow, which it does only with
    // fs.protected_symlinks on.
    bool NeedsProtectedSymlinks = false;
};

void PrintTo(const TargetCase& C, std::ostream* Out) {
    *Out << C.Name;
}

// FileStreamTest already brings testing::Test, so only the parameter interface is added here.
class Targets : public FileStreamTest, public testing::WithParamInterface<TargetCase> {};

TEST_P(Targets, AreReplacedOnlyWhereOpeningForWritingIsAllowed) {
    const auto& c = GetParam();
    if (::geteuid() != 0) {
        GTEST_SKIP() << "needs root, to set up files of other users";
    }
    if (c.NeedsProtectedSymlinks && !ProtectedSymlinks()) {
        GTEST_SKIP() << "fs.protected_symlinks is 0 here, so the kernel follows such a link";
    }
    // An ASSERT inside Make returns from Make alone; this check stops the test before it judges a
    // half-made setup.
    ASSERT_NO_FATAL_FAILURE(c.Make(Root_));
    // The expected state is the state before with at most one entry changed. Stray temporary
    // files, replaced links and changed owners thus all show in the comparison at the end.
    auto expected = Snapshot(Root_);
    if (c.Replaced != nullptr) {
        // Adds the entry for a new name and overwrites it for an existing file.
        expected[c.Replaced] = SavedFile();
    }
    const std::string target = (Root_ / c.Target).string();
    EXPECT_EQ(AsNobody([&] { return Save(target); }), c.Replaced != nullptr ? Saved : Refused)
        << "0 saved, 1 \"Cannot create file\", 2 other message, 3 other error, 90 setuid";
    EXPECT_EQ(Snapshot(Root_), expected);
}

// Has to be relative: appending an absolute path with / would discard the root before it.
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
                       // Nobody owns the folder and could rename another file over this one, yet
                       // opening it for writing is denied, so the save must be refused.
                       Own(R / Gif, Nobody, 0444);
                   },
                   "home/Scrivolux.gif", nullptr},
        TargetCase{"OthersFileInOwnFolder",
                   [](const fs::path& R) {
                       WriteAll(R / Gif, "old");
                       // Again the folder would permit a rename, but the file belongs to root and
                       // nobody may only read it.
                       Own(R / Gif, 0, 0644);
                   },
                   "home/Scrivolux.gif", nullptr},
        TargetCase{"Fifo",
                   [](const fs::path& R) {
                       // Its permissions would allow writing; it must be refused because it is not
                       // a regular file. Own sets 0666 afterwards, as the umask may have reduced
                       // the mode given here.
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
                       // The link's target would lie in nobody's own folder. The save is refused
                       // all the same, and no pic.gif may appear.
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
                       // A relative link is resolved from its own folder, so this one leads to
                       // home/pics/real.gif. The picture goes there and the link stays a link.
                       fs::create_symlink("pics/real.gif", R / Gif);
                       Own(R / Gif, Nobody, 0);
                   },
                   "home/Scrivolux.gif", "home/pics/real.gif"},
        TargetCase{"OwnLinkInStickyFolder",
                   [](const fs::path& R) {
                       WriteAll(R / "home/real.gif", "old");
                       Own(R / "home/real.gif", Nobody, 0644);
                       fs::create_symlink(R / "home/real.gif", R / "tmp/Scrivolux.gif");
                       // The kernel follows a link in a sticky, world-writable folder when the
                       // link belongs to the user following it, as it does here.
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
                       // Nobody may write the file behind the link, so its permissions would not
                       // stop the save. What counts is that the link belongs to a third user.
                       Own(R / "tmp/Scrivolux.gif", Stranger, 0);
                   },
                   "tmp/Scrivolux.gif", nullptr, true},
        TargetCase{"StrangersLinkInOwnStickyFolder",
                   [](const fs::path& R) {
                       fs::create_directories(R / "home/drop");
                       Own(R / "home/drop", Nobody, 01777);
                       WriteAll(R / "home/secret", "the user's own data");
                       Own(R / "home/secret", Nobody, 0600);
                       fs::create_symlink(R / "home/secret", R / "home/drop/Scrivolux.gif");
                       // The kernel would also accept a link owned by the folder's owner. That is
                       // nobody here, while the link is the stranger's, so it is still refused.
                       Own(R / "home/drop/Scrivolux.gif", Stranger, 0);
                   },
                   "home/drop/Scrivolux.gif", nullptr, true}),
    [](const auto& Info) { return std::string(Info.param.Name); });

// ---------------------------------------------------------------------------------------------
// Long names

// A target of exactly Length bytes: nested folders of at most 200-byte names, then the file.
fs::path PathOfLength(const fs::path& Root, std::size_t Length) {
    const std::string file = "/Scrivolux.gif";
    fs::path dir = Root;
    while (dir.string().size() + file.size() < Length) {
        // The bytes left for folder names once the file part and one slash are taken off.
        const std::size_t left = Length - file.size() - dir.string().size() - 1;
        // Using 200 only while more than 250 are left keeps at least 50 for the next name: 251
        // becomes 200, a slash and 50. No name gets longer than 250 bytes, below the usual limit
        // of 255.
        const std::size_t part = left > 250 ? 200 : left;
        dir /= std::string(part, 'd');
    }
    // Works even for a target that is too long: with 4096 bytes in all, the folder's path takes
    // 4082.
    fs::create_directories(dir);
    return dir.string() + file;
}

class LongTarget : public FileStreamTest, public testing::WithParamInterface<std::size_t> {};

// The temporary name is relative to the folder, so any name the system accepts can be saved.
TEST_P(LongTarget, SavesUpToThePathLimit) {
    const fs::path target = PathOfLength(Root_, GetParam());
    ASSERT_EQ(target.string().size(), GetParam());
    // PATH_MAX counts the terminating null, so with its Linux value of 4096 the longest usable
    // path has 4095 bytes.
    const bool fits = GetParam() < PATH_MAX;
    if (fits) {
        WriteAll(target, "old");
        ASSERT_EQ(ReadAll(target), "old");
    }
    EXPECT_EQ(Save(target.string()), fits ? Saved : Refused);
    if (fits) {
        EXPECT_EQ(ReadAll(target), NewBytes);
    }
    std::size_t entries = 0;
    // Counts everything except the target, so a leftover temporary file is noticed whatever its
    // name.
    for (const auto& e : fs::directory_iterator(target.parent_path())) {
        entries += e.path().filename() == "Scrivolux.gif" ? 0 : 1;
    }
    EXPECT_EQ(entries, 0U);
}

// A temporary name such as .Scrivolux.gif.Ab3dE9 is 8 bytes longer than the target's. At 4088 the
// full path to it would reach 4096 and no longer fit, while the target itself does.
INSTANTIATE_TEST_SUITE_P(Lengths, LongTarget, testing::Values(4000U, 4088U, 4095U, 4096U),
                         [](const auto& Info) { return "Bytes" + std::to_string(Info.param); });

// ---------------------------------------------------------------------------------------------
// What a killed save leaves

class KilledSave : public FileStreamTest, public testing::WithParamInterface<bool> {};

TEST_P(KilledSave, LeavesNothingBehind) {
    const bool older = GetParam();
    if (older) {
        WriteAll(Root_ / Gif, "old");
    }
    const auto before = Snapshot(Root_);
    const pid_t pid = ::fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        // The child writes a whole mebibyte but never calls Commit, so the name must keep its old
        // state. SIGKILL cannot be caught, hence no destructor gets a chance to tidy up.
        gif::FileStream s((Root_ / Gif).string());
        const std::vector<std::uint8_t> data(1 << 20, 0x55);
        s.Write(data);
        ::raise(SIGKILL);
        ::_exit(0);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(pid, &status, 0), pid);
    // Makes sure the child really died from a signal; a normal exit would prove nothing about
    // killed saves.
    ASSERT_TRUE(WIFSIGNALED(status));
    EXPECT_EQ(Snapshot(Root_), before);
}

INSTANTIATE_TEST_SUITE_P(Targets, KilledSave, testing::Values(false, true),
                         [](const auto& Info) { return Info.param ? "OverAFile" : "NewName"; });

// Where the file system gives temporary files a name, a save that was killed leaves one; the
// next save into that folder removes those that are certainly ours and certainly dead.
TEST_F(FileStreamTest, NextSaveRemovesStaleTemporaryFiles) {
    if (::geteuid() != 0) {
        GTEST_SKIP() << "needs root, to set up files of other users";
    }
    const fs::path home = Root_ / "home";
    // The times are set last, since writing the file would renew them. The default owner 0 is the
    // user who saves in this test, so those files count as its own.
    const auto make = [&](const std::string& Name, std::time_t Age, uid_t Owner = 0) {
        WriteAll(home / Name, "partial");
        Own(home / Name, Owner, 0644);
        const timespec times[2] = {{std::time(nullptr) - Age, 0}, {std::time(nullptr) - Age, 0}};
        ASSERT_EQ(::utimensat(AT_FDCWD, (home / Name).c_str(), times, AT_SYMLINK_NOFOLLOW), 0);
    };
    make(".Scrivolux.gif.Ab3dE9", 3600);           // stale: goes
    // Together with the file of 5 seconds below, this brackets the age limit: two minutes count as
    // dead, five seconds do not.
    make(".Scrivolux.gif.zzzzzz", 120);            // stale: goes
    make(".Scrivolux.gif.Young1", 5);              // may be a save still running
    make(".Scrivolux.gif.Other1", 3600, Stranger); // not ours
    make(".Scrivolux.gif.Held01", 3600);           // a live save holds it
    make(".Scrivolux.gif.Ab3dE", 3600);            // not our pattern
    make(".Scrivolux.gif.Ab3dE9x", 3600);          // not our pattern
    make(".Scrivolux.gif.Ab-dE9", 3600);           // not our pattern
    make("Scrivolux.gif.Ab3dE9", 3600);            // not hidden
    make(".Other.gif.Ab3dE9", 3600);               // another target's
    const int held = ::open((home / ".Scrivolux.gif.Held01").c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(held, 0);
    // A flock lock belongs to the open file description, so the save, opening the file anew, meets
    // the lock although it runs in the same process.
    ASSERT_EQ(::flock(held, LOCK_EX), 0);
    // The link's name fits the pattern, but it must stay, even though the file it points to is
    // removed.
    fs::create_symlink(".Scrivolux.gif.Ab3dE9", home / ".Scrivolux.gif.Link00");
    auto expected = Snapshot(Root_);
    expected.erase("home/.Scrivolux.gif.Ab3dE9");
    expected.erase("home/.Scrivolux.gif.zzzzzz");
    expected["home/Scrivolux.gif"] = "0 " + std::to_string(S_IFREG | 0644) + " file " + NewBytes;

    // Gives the new file the known mode 0644 that is expected above; the old mask is put back
    // right after the save.
    const mode_t mask = ::umask(022);
    EXPECT_EQ(Save((Root_ / Gif).string()), Saved);
    ::umask(mask);
    ::close(held);
    EXPECT_EQ(Snapshot(Root_), expected);
}

} // namespace

// ---------------------------------------------------------------------------------------------
// Saves of one name at once, as two copies of the program (or a script running several) make

// Another save finishes while this one writes: this one still saves, over the other's file, as
// the later of two writes in place would. A link put there meanwhile is still refused.
TEST_F(FileStreamTest, ANameChangedWhileWritingIsAskedAgain) {
    const auto bytes =
        std::span(reinterpret_cast<const std::uint8_t*>(NewBytes.data()), NewBytes.size());
    const fs::path target = Root_ / "home" / "Scrivolux.gif";
    // The first round starts without a target and the second with one, as the stream meets a
    // different state in each when it is opened.
    for (const bool existed : {false, true}) {
        fs::remove(target);
        if (existed) {
            WriteAll(target, "older");
        }
        gif::FileStream s(target.string());
        s.Write(bytes);
        WriteAll(Root_ / "home" / "other.gif", "the other save");
        // The rename puts a different file under the name in one step, as another save finishing
        // at this moment would.
        fs::rename(Root_ / "home" / "other.gif", target);
        EXPECT_NO_THROW(s.Commit()) << (existed ? "over a file" : "a new name");
        EXPECT_EQ(ReadAll(target), NewBytes);
    }

    WriteAll(Root_ / "private", "private");
    gif::FileStream s(target.string());
    s.Write(bytes);
    // The target was a regular file when the stream was opened and is a link by the time of
    // Commit, so a check made only at the start would miss it.
    fs::remove(target);
    fs::create_symlink(Root_ / "private", target);
    EXPECT_THROW(s.Commit(), gif::Error);
    // The refusal must neither replace the link nor write through it.
    EXPECT_TRUE(fs::is_symlink(target));
    EXPECT_EQ(ReadAll(Root_ / "private"), "private");
}

TEST_F(FileStreamTest, ManySavesOfOneNameAtOnceAllSucceed) {
    const std::string target = (Root_ / "home" / "Scrivolux.gif").string();
    std::vector<pid_t> children;
    // Eight processes with 25 saves each make 200 saves that compete for one name.
    for (int i = 0; i < 8; ++i) {
        const pid_t pid = ::fork();
        if (pid == 0) {
            int failed = 0;
            for (int round = 0; round < 25; ++round) {
                // Adds one for each save that did not succeed. The sum is at most 25, so it fits
                // into an exit status.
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
    // All children write the same bytes, so it does not matter which save came last; a partial or
    // mixed file would still show.
    EXPECT_EQ(ReadAll(target), NewBytes);
    EXPECT_EQ(Snapshot(Root_ / "home").size(), 1U) << "a temporary file was left";
}
