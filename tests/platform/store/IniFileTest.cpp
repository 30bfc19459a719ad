// The profile functions: reading by the integer rule and the length limit, writing that keeps
// every other byte, failing writes, and files of any bytes.

#include "IniFile.h"

#include "BusyWait.h"
#include "Exceptions.h"
#include "StoreSupport.h"

#include <chrono>
#include <fcntl.h>
#include <gmock/gmock.h>
#include <grp.h>
#include <gtest/gtest.h>
#include <pwd.h>
#include <random>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace platform;
using namespace scxtest;

namespace {

using namespace std::literals;

class IniFileTest : public ConfigTest {
protected:
    [[nodiscard]] static std::filesystem::path MyIni() { return ConfigFolder() / "My.ini"; }
    static void MakeMyIni(std::string_view Text) {
        std::filesystem::create_directories(ConfigFolder());
        WriteBytes(MyIni(), Text);
    }
};

constexpr std::string_view Sample = "; settings of the program\r\n"
                                    "[Other]\r\n"
                                    "Neg=999\r\n"
                                    "[MyKey]\r\n"
                                    "Neg=-12\r\n"
                                    "Hex=0x1F\r\n"
                                    "HexUpper=0X1f\r\n"
                                    "HexAll=0xFFFFFFFF\r\n"
                                    "Bare=0x\r\n"
                                    "Word=abc\r\n"
                                    "Empty=\r\n"
                                    "Plus=+5\r\n"
                                    "Over=2147483648\r\n"
                                    "Spaced =  12  \r\n"
                                    "Quoted=\" keep \"\r\n"
                                    ";Commented=1\r\n"
                                    "Zero=ab\0cd\r\n"
                                    "  [ Third ]  \r\n"
                                    "Neg=7"sv;

TEST_F(IniFileTest, IntegersByTheRule) {
    MakeMyIni(Sample);
    const TIniFile ini("My.ini");
    const std::vector<std::tuple<const char*, const char*, std::int32_t>> cases = {
        {"MyKey", "Neg", -12},   {"MyKey", "Hex", 31},       {"mykey", "HEXUPPER", 31},
        {"MyKey", "HexAll", -1}, {"MyKey", "Bare", 77},      {"MyKey", "Word", 77},
        {"MyKey", "Empty", 77},  {"MyKey", "Plus", 77},      {"MyKey", "Over", 77},
        {"MyKey", "Spaced", 12}, {"MyKey", "Commented", 77}, {"MyKey", "Missing", 77},
        {"Other", "Neg", 999},   {"Third", "neg", 7},        {"Nowhere", "Neg", 77},
    };
    for (const auto& [section, key, expected] : cases) {
        EXPECT_EQ(ini.ReadInteger(section, key, 77), expected) << section << "/" << key;
    }
    EXPECT_EQ(TIniFile("Missing.ini").ReadInteger("MyKey", "Neg", 5), 5);
}

TEST_F(IniFileTest, StringsWithDefaultsQuotesAndTheLengthLimit) {
    MakeMyIni(Sample);
    const TIniFile ini("My.ini");
    EXPECT_EQ(ini.ReadString("MYKEY", "word", "d"), "abc");
    EXPECT_EQ(ini.ReadString("MyKey", "Quoted", "d"), " keep ");
    EXPECT_EQ(ini.ReadString("MyKey", "Empty", "d"), "");
    EXPECT_EQ(ini.ReadString("MyKey", "Zero", "d"), "ab");
    EXPECT_EQ(ini.ReadString("MyKey", "Missing", "d"), "d");
    EXPECT_EQ(ini.ReadString("Missing", "Word", "d"), "d");
    EXPECT_EQ(TIniFile("None.ini").ReadString("MyKey", "Word", "d"), "d");

    // 1023 bytes at most, and never half a character.
    const std::string ascii(1500, 'a');
    const std::string accented = std::string(1022, 'b') + "\xC3\xA9" + "tail";
    MakeMyIni("[MyKey]\nLong=" + ascii + "\nAccented=" + accented + "\n");
    EXPECT_EQ(ini.ReadString("MyKey", "Long", ""), std::string(1023, 'a'));
    EXPECT_EQ(ini.ReadString("MyKey", "Accented", ""), std::string(1022, 'b'));
    const std::string fits = std::string(1021, 'c') + "\xC3\xA9" + "tail";
    MakeMyIni("[MyKey]\nFits=" + fits + "\n");
    EXPECT_EQ(ini.ReadString("MyKey", "Fits", ""), fits.substr(0, 1023));
}

struct WriteCase {
    const char* Label;
    std::optional<std::string> Before; // nothing: no file
    const char* Section;
    const char* Key;
    const char* Value;
    std::string After;
};

TEST_F(IniFileTest, WritesChangeOneLineAndKeepEveryOtherByte) {
    const std::vector<WriteCase> cases = {
        {"no file", std::nullopt, "MyKey", "DirEdit", "/home/u/", "[MyKey]\nDirEdit=/home/u/\n"},
        {"value replaced in place, spelling and spacing kept",
         "; top\n[Other]\nDirEdit=o\n\n[mykey]\n  DIREDIT = old  \nState=1\n", "MyKey", "DirEdit",
         "new", "; top\n[Other]\nDirEdit=o\n\n[mykey]\n  DIREDIT =new\nState=1\n"},
        {"key added after the section's last line",
         "[MyKey]\r\nState=1\r\n; note\r\n\r\n[Other]\r\nx=1\r\n", "MyKey", "Top", "-5",
         "[MyKey]\r\nState=1\r\n; note\r\nTop=-5\r\n\r\n[Other]\r\nx=1\r\n"},
        {"key added to a section at the end without a line end", "[MyKey]\nState=1", "MyKey",
         "Left", "3", "[MyKey]\nState=1\nLeft=3\n"},
        {"key added after a last line that ends in a lone carriage return", "[MyKey]\r\nState=1\r",
         "MyKey", "Left", "3", "[MyKey]\r\nState=1\r\r\nLeft=3\r\n"},
        {"section added after a last line without a line end", "[Other]\r\nx=1", "MyKey", "State",
         "2", "[Other]\r\nx=1\r\n[MyKey]\r\nState=2\r\n"},
        {"value that reading would trim is quoted", "", "MyKey", "DirEdit", " /a b/ ",
         "[MyKey]\nDirEdit=\" /a b/ \"\n"},
        {"empty value", "[MyKey]\nDirEdit=x\n", "MyKey", "DirEdit", "", "[MyKey]\nDirEdit=\n"},
        {"a byte-order mark before the first section stays",
         "\xEF\xBB\xBF[MyKey]\r\nDirEdit=/a/\r\n", "MyKey", "State", "1",
         "\xEF\xBB\xBF[MyKey]\r\nDirEdit=/a/\r\nState=1\r\n"},
        {"a key on the first line after a byte-order mark", "\xEF\xBB\xBF[MyKey]", "MyKey", "State",
         "2", "\xEF\xBB\xBF[MyKey]\nState=2\n"},
        {"a file of a byte-order mark only", "\xEF\xBB\xBF", "MyKey", "State", "1",
         "\xEF\xBB\xBF[MyKey]\nState=1\n"},
    };
    for (const WriteCase& c : cases) {
        SCOPED_TRACE(c.Label);
        std::filesystem::remove_all(ConfigFolder());
        if (c.Before) {
            MakeMyIni(*c.Before);
        }
        TIniFile ini("My.ini");
        ini.WriteString(c.Section, c.Key, c.Value);
        EXPECT_EQ(ReadBytes(MyIni()), c.After);
        EXPECT_EQ(ini.ReadString(c.Section, c.Key, "default"), c.Value);
        // Nothing else is left in the folder.
        EXPECT_EQ(Snapshot(ConfigFolder()).size(), 1u);
    }
}

TEST_F(IniFileTest, IntegersAreWrittenAsDecimalText) {
    TIniFile ini("My.ini");
    ini.WriteInteger("MyKey", "Left", -40);
    ini.WriteInteger("MyKey", "Width", 800);
    EXPECT_EQ(ReadBytes(MyIni()), "[MyKey]\nLeft=-40\nWidth=800\n");
}

TEST_F(IniFileTest, ANameWithAFolderNamesThatFile) {
    const auto path = scxtest::HomeDir() / "elsewhere.ini";
    TIniFile ini(path.string());
    ini.WriteString("S", "K", "v");
    EXPECT_EQ(ReadBytes(path), "[S]\nK=v\n");
    EXPECT_FALSE(std::filesystem::exists(ConfigFolder()));
    std::filesystem::remove(path);
}

struct FailCase {
    const char* Label;
    std::function<std::string()> Make; // gives the file name to write to
    const char* Value;
    const char* ReadAfter;
};

TEST_F(IniFileTest, AWriteThatCannotBeDoneRaisesAndChangesNothing) {
    const auto home = scxtest::HomeDir();
    const std::vector<FailCase> cases = {
        {"the folder's place holds a file",
         [] {
             BlockConfigFolder();
             return "My.ini";
         },
         "x", "d"},
        {"a folder where the file should be",
         [] {
             std::filesystem::create_directories(ConfigFolder() / "My.ini");
             return "My.ini";
         },
         "x", "d"},
        {"the file's folder is a file",
         [&] {
             WriteBytes(home / "plain", "data");
             return (home / "plain" / "My.ini").string();
         },
         "x", "d"},
        {"a value with a line break",
         [] {
             MakeMyIni("[MyKey]\nDirEdit=old\n");
             return "My.ini";
         },
         "a\nb", "old"},
    };
    for (const FailCase& c : cases) {
        SCOPED_TRACE(c.Label);
        std::filesystem::remove_all(ConfigFolder());
        const std::string name = c.Make();
        const auto before = Snapshot(ConfigFolder());
        TIniFile ini(name);
        EXPECT_THAT(
            [&] { ini.WriteString("MyKey", "DirEdit", c.Value); },
            testing::ThrowsMessage<Exception>(testing::StrEq("Unable to write to " + name)));
        EXPECT_EQ(Snapshot(ConfigFolder()), before);
        EXPECT_EQ(ini.ReadString("MyKey", "DirEdit", "d"), c.ReadAfter);
    }
    std::filesystem::remove(home / "plain");
}

TEST_F(IniFileTest, AWriterWaitsForTheLockOfAnotherAndGivesUpInTime) {
    MakeMyIni("[MyKey]\nState=1\n");
    const auto lockFile = ConfigFolder() / "My.ini.lock";
    {
        // Another copy in the middle of its write.
        const int fd = ::open(lockFile.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
        ASSERT_GE(fd, 0);
        ASSERT_EQ(::flock(fd, LOCK_EX), 0);
        TIniFile ini("My.ini", std::chrono::milliseconds(200));
        int pauses = 0;
        const TWaitObserver observer([&](std::chrono::steady_clock::duration) { ++pauses; });
        EXPECT_THAT([&] { ini.WriteString("MyKey", "State", "2"); },
                    testing::ThrowsMessage<Exception>(testing::StrEq("Unable to write to My.ini")));
        EXPECT_GT(pauses, 0) << "gave up without waiting";
        EXPECT_EQ(ReadBytes(MyIni()), "[MyKey]\nState=1\n");
        // Its lock file is not ours to remove.
        EXPECT_TRUE(std::filesystem::exists(lockFile));
        ::close(fd);
    }
    // Released, even if left behind: the next write goes ahead and tidies up.
    TIniFile("My.ini").WriteString("MyKey", "State", "2");
    EXPECT_EQ(ReadBytes(MyIni()), "[MyKey]\nState=2\n");
    EXPECT_FALSE(std::filesystem::exists(lockFile));
    {
        // Let go while a writer waits: the write goes ahead.
        const int fd = ::open(lockFile.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
        ASSERT_GE(fd, 0);
        ASSERT_EQ(::flock(fd, LOCK_EX), 0);
        int pauses = 0;
        const TWaitObserver observer([&](std::chrono::steady_clock::duration) {
            if (++pauses == 3) {
                ::close(fd);
            }
        });
        TIniFile("My.ini").WriteString("MyKey", "State", "3");
        EXPECT_GE(pauses, 3);
        EXPECT_EQ(ReadBytes(MyIni()), "[MyKey]\nState=3\n");
    }
}

// Only a file that is replaced whole survives a kill during its write; in a folder the user
// cannot write nothing can replace the file, so the write is refused and the file kept.
TEST_F(IniFileTest, AFileTheUserMayWriteInAFolderTheUserCannotIsRefusedAndKept) {
    // Root may write any folder, so the writer runs as nobody; an ordinary user runs it as
    // themselves in a folder of their own without write permission.
    std::string folderName = (std::filesystem::temp_directory_path() / "scx-ini-XXXXXX").string();
    ASSERT_NE(::mkdtemp(folderName.data()), nullptr);
    const std::filesystem::path folder = folderName;
    const std::filesystem::path file = folder / "My.ini";
    const std::string old = "; kept\n[MyKey]\nState=1\n" + std::string(1 << 20, ';') + "\n";
    WriteBytes(file, old);
    const passwd* nobody = ::getpwnam("nobody");
    if (::geteuid() == 0) {
        if (!nobody) {
            std::filesystem::remove_all(folder);
            GTEST_SKIP() << "running as root and there is no user nobody to write as";
        }
        ASSERT_EQ(::chown(file.c_str(), nobody->pw_uid, nobody->pw_gid), 0);
    }
    ::chmod(file.c_str(), 0600);
    ::chmod(folder.c_str(), 0555);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        if (::geteuid() == 0 && (::setgroups(0, nullptr) != 0 || ::setgid(nobody->pw_gid) != 0 ||
                                 ::setuid(nobody->pw_uid) != 0)) {
            ::_exit(3);
        }
        try {
            TIniFile(file.string()).WriteString("MyKey", "State", "2");
        } catch (const Exception& e) {
            ::_exit(std::string(e.what()) == "Unable to write to " + file.string() ? 1 : 2);
        }
        ::_exit(0);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ::chmod(folder.c_str(), 0700);
    EXPECT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 1)
        << "0: written in place; 2: another message; 3: could not become nobody";
    EXPECT_TRUE(ReadBytes(file) == old);
    EXPECT_EQ(Snapshot(folder).size(), 1u);
    std::filesystem::remove_all(folder);
}

// A link named like the file is followed only when the user or root made it: anybody else who
// may write the folder could point it at the user's own files.
TEST_F(IniFileTest, ALinkAtTheFileIsFollowedOnlyWhenTheUserOrRootMadeIt) {
    constexpr uid_t Stranger = 4242;
    for (const uid_t maker : {::geteuid(), Stranger}) {
        SCOPED_TRACE(maker);
        if (maker == Stranger && ::geteuid() != 0) {
            continue; // only root can make a link of another user
        }
        std::filesystem::remove_all(ConfigFolder());
        MakeMyIni("");
        std::filesystem::remove(MyIni());
        const auto real = ConfigFolder() / "Real.ini";
        WriteBytes(real, "[MyKey]\nState=1\n");
        std::filesystem::create_symlink("Real.ini", MyIni());
        ASSERT_EQ(::lchown(MyIni().c_str(), maker, maker), 0);
        TIniFile ini("My.ini");
        if (maker == Stranger) {
            const auto before = Snapshot(ConfigFolder());
            EXPECT_THAT(
                [&] { ini.WriteString("MyKey", "State", "2"); },
                testing::ThrowsMessage<Exception>(testing::StrEq("Unable to write to My.ini")));
            EXPECT_EQ(Snapshot(ConfigFolder()), before);
        } else {
            ini.WriteString("MyKey", "State", "2");
            EXPECT_EQ(ReadBytes(real), "[MyKey]\nState=2\n");
        }
        EXPECT_TRUE(std::filesystem::is_symlink(MyIni()));
    }
}

// A settings file of another user's in the configuration folder, or a folder of theirs above it,
// may have been planted: it is neither read nor written.
TEST_F(IniFileTest, AFileOrFolderOfAnotherUserIsNeitherReadNorWritten) {
    if (::geteuid() != 0) {
        GTEST_SKIP() << "needs root, to make files of another user";
    }
    constexpr uid_t Stranger = 4242;
    for (const bool folder : {false, true}) {
        SCOPED_TRACE(folder ? "folder" : "file");
        std::filesystem::remove_all(ConfigFolder());
        MakeMyIni("[MyKey]\nState=7\n");
        const auto owned = folder ? ConfigFolder() : MyIni();
        ASSERT_EQ(::chown(owned.c_str(), Stranger, Stranger), 0);
        TIniFile ini("My.ini");
        EXPECT_EQ(ini.ReadInteger("MyKey", "State", 1), 1);
        const auto before = Snapshot(ConfigFolder());
        EXPECT_THAT([&] { ini.WriteString("MyKey", "State", "2"); },
                    testing::ThrowsMessage<Exception>(testing::StrEq("Unable to write to My.ini")));
        EXPECT_EQ(Snapshot(ConfigFolder()), before);
    }
}

// A settings file shared with a group, or kept private, stays so after the next write.
TEST_F(IniFileTest, AReplacedFileKeepsItsOwnerGroupAndMode) {
    const bool root = ::geteuid() == 0;
    const uid_t owner = ::geteuid();
    const gid_t group = root ? 4243 : ::getegid();
    for (const mode_t mode : {0640, 0604, 0660}) {
        SCOPED_TRACE(mode);
        MakeMyIni("[MyKey]\nState=1\n");
        ASSERT_EQ(::chown(MyIni().c_str(), owner, group), 0);
        ASSERT_EQ(::chmod(MyIni().c_str(), mode), 0);
        TIniFile("My.ini").WriteString("MyKey", "State", "2");
        EXPECT_EQ(ReadBytes(MyIni()), "[MyKey]\nState=2\n");
        struct stat st = {};
        ASSERT_EQ(::stat(MyIni().c_str(), &st), 0);
        EXPECT_EQ(st.st_uid, owner);
        EXPECT_EQ(st.st_gid, group);
        EXPECT_EQ(st.st_mode & 07777, mode);
    }
}

// Bytes that look a little like INI text, so that the corpus reaches every branch.
std::string RandomIni(std::mt19937& Gen) {
    static constexpr std::string_view Pieces[] = {"[",
                                                  "]",
                                                  "=",
                                                  "\n",
                                                  "\r",
                                                  "\r\n",
                                                  std::string_view("\0", 1),
                                                  ";",
                                                  " ",
                                                  "\t",
                                                  "\"",
                                                  "'",
                                                  "MyKey",
                                                  "mykey",
                                                  "DirEdit",
                                                  "State",
                                                  "0x",
                                                  "-",
                                                  "\xC3",
                                                  "\xA9",
                                                  "\xFF",
                                                  "1",
                                                  "[MyKey]\n",
                                                  "DirEdit=",
                                                  "\xF0\x9F\x98"};
    std::string text;
    const std::size_t n = Gen() % 200;
    for (std::size_t i = 0; i < n; ++i) {
        if (Gen() % 4 == 0) {
            text += static_cast<char>(Gen());
        } else {
            text += Pieces[Gen() % std::size(Pieces)];
        }
    }
    if (Gen() % 50 == 0) {
        text += std::string(100000 + Gen() % 1000, static_cast<char>(Gen()));
    }
    return text;
}

TEST_F(IniFileTest, AFixedCorpusOfRandomFiles) {
    std::mt19937 gen(20240611);
    const TIniFile ini("My.ini");
    for (int i = 0; i < 400; ++i) {
        const std::string text = RandomIni(gen);
        SCOPED_TRACE(i);
        // Through the real file once in a while, through the text functions always.
        if (i % 20 == 0) {
            MakeMyIni(text);
            static_cast<void>(ini.ReadString("MyKey", "DirEdit", ""));
            static_cast<void>(ini.ReadInteger("MyKey", "State", 1));
        }
        for (const char* section : {"MyKey", "", "]"}) {
            for (const char* key : {"DirEdit", "", "State"}) {
                const auto found = FindProfileString(text, section, key);
                if (found) {
                    ASSERT_LE(found->size(), text.size());
                }
            }
        }
        const auto updated = SetProfileString(text, "MyKey", "DirEdit", " new value ");
        ASSERT_TRUE(updated);
        EXPECT_EQ(FindProfileString(*updated, "MyKey", "DirEdit"), " new value ")
            << ::testing::PrintToString(text) << "\n"
            << ::testing::PrintToString(*updated);
        EXPECT_EQ(SetProfileString(text, "MyKey", "DirEdit", "a\rb"), std::nullopt);
    }
}

} // namespace
