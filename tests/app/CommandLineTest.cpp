// Command-line mode end to end: the built program in a private home without a display, its
// GIF file read back with giflib, its store read back in the test's configuration folder.

#include "ChildEnvironment.h"
#include "GifDecoder.h"
#include "SettingsSupport.h"
#include "TestSupport.h"
#include "VirtualDisplay.h"

#include <QDeadlineTimer>
#include <QLibraryInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <gtest/gtest.h>
#include <iostream>
#include <iterator>
#include <map>
#include <memory>
#include <signal.h>
#include <sqlite3.h>
#include <string_view>
#include <sys/socket.h>
#include <sys/un.h>
#include <system_error>
#include <unistd.h>
#include <vector>
#include <xcb/xcb.h>

namespace fs = std::filesystem;

namespace {

struct Result {
    int ExitCode = -1;
    QString Stderr;
    QString Stdout;
};

using scxtest::DecodeGifFile;
using scxtest::VirtualDisplay;

// The program's store is the test's own (its XDG_CONFIG_HOME), empty at the start of each test.
class CommandLine : public scxtest::ConfigTest {
protected:
    QTemporaryDir Root_;
    fs::path Home() const { return fs::path(Root_.path().toStdString()) / "home"; }

    void SetUp() override {
        ConfigTest::SetUp();
        ASSERT_TRUE(Root_.isValid());
        fs::create_directories(Home());
    }

    // Without a display unless one is given; Extra adds to the environment, an empty value
    // removing a variable. WhileRunning is called every fifth of a second until the run ends.
    Result Run(const QStringList& Arguments, const fs::path& HomeDir, const QString& Display = {},
               const std::map<QString, QString>& Extra = {},
               const std::function<void()>& WhileRunning = {}) {
        const fs::path base = fs::path(Root_.path().toStdString());
        std::map<QString, QString> extra = {
            {"DISPLAY", Display},
            {"HOME", QString::fromStdString(HomeDir.string())},
            {"XDG_CACHE_HOME", QString::fromStdString((base / "cache").string())},
            {"XDG_RUNTIME_DIR", scxtest::PrivateRuntimeDir(base)},
            // What Qt makes in the temporary folder (its runtime folder when there is none
            // above) goes with the test's folder.
            {"TMPDIR", QString::fromStdString((base / "tmp").string())},
        };
        fs::create_directories(base / "tmp");
        for (const auto& [name, value] : Extra) {
            extra[name] = value;
        }
        QProcess process;
        process.setProcessEnvironment(scxtest::ChildEnvironment(extra));
        if (Wrapper_.isEmpty()) {
            process.start(SCX_PROGRAM, Arguments);
        } else {
            process.start(Wrapper_.front(), Wrapper_.mid(1) + QStringList{SCX_PROGRAM} + Arguments);
        }
        const QDeadlineTimer deadline(60000);
        while (!process.waitForFinished(200) && !deadline.hasExpired()) {
            if (WhileRunning) {
                WhileRunning();
            }
        }
        EXPECT_EQ(process.state(), QProcess::NotRunning) << "the run did not end";
        if (process.state() != QProcess::NotRunning) {
            process.kill();
            process.waitForFinished();
        }
        return {process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1,
                QString::fromLocal8Bit(process.readAllStandardError()),
                QString::fromLocal8Bit(process.readAllStandardOutput())};
    }

    // A command that runs the program, such as prlimit with its options; none when empty.
    QStringList Wrapper_;
};

// Every line on standard error says which program speaks.
void ExpectEveryLineNamesTheProgram(const QString& Stderr) {
    for (const QString& line : Stderr.split(u'\n', Qt::SkipEmptyParts)) {
        EXPECT_TRUE(line.startsWith("scrivolux: ")) << line.toStdString();
    }
}

TEST_F(CommandLine, HelloWorldIsSavedInTheFirstRunFolder) {
    for (const bool desktop : {true, false}) {
        const fs::path folder = desktop ? Home() / "Desktop" : Home();
        if (desktop) {
            fs::create_directories(folder);
        } else {
            fs::remove_all(Home() / "Desktop");
        }
        const Result r = Run({"Hello", "World"}, Home());
        EXPECT_EQ(r.ExitCode, 0) << r.Stderr.toStdString();
        const scxtest::DecodedGif gif = DecodeGifFile(folder / "Scrivolux.gif");
        ASSERT_TRUE(gif.Ok()) << "desktop " << desktop << ": " << gif.Error;
        EXPECT_EQ(gif.Width, 96);
        EXPECT_EQ(gif.Height, 18);
        int dark = 0;
        for (int y = 0; y < gif.Height; ++y) {
            for (int x = 0; x < gif.Width; ++x) {
                dark += gif.Gray(x, y) < 100;
                // Only the text cell of "Hello World " is drawn on; the rest stays white.
                if (y >= 14 || x >= 80) {
                    EXPECT_EQ(gif.Gray(x, y), 255) << x << "," << y;
                }
            }
        }
        EXPECT_GT(dark, 40);
        fs::remove(folder / "Scrivolux.gif");
    }
}

// A stored save folder below a regular file, where nothing can be created, not even by root.
fs::path StoreFolderThatCannotExist(const fs::path& Home) {
    std::ofstream(Home / "file") << "x";
    const std::string dir = (Home / "file" / "folder").string() + "/";
    scxtest::Store(scxtest::DirKey, "DirEdit", platform::REG_SZ,
                   std::vector<std::uint8_t>(dir.begin(), dir.end()));
    return Home / "file" / "folder" / "Scrivolux.gif";
}

TEST_F(CommandLine, FolderThatCannotExistFailsWithStatus1) {
    const fs::path gif = StoreFolderThatCannotExist(Home());
    const Result r = Run({"Hello"}, Home());
    EXPECT_EQ(r.ExitCode, 1);
    // The program's message, then the system's reason.
    const QString expected =
        "scrivolux: Cannot create file " + QString::fromStdString(gif.string()) + ": " +
        QString::fromStdString(std::generic_category().message(ENOTDIR)) + ".\n";
    EXPECT_EQ(r.Stderr, expected) << r.Stderr.toStdString();
}

// The messages locale (LC_ALL, LC_MESSAGES, LANG, then LANGUAGE among languages) chooses what the
// program says, whatever the locale's character set; the C locale keeps English whatever
// LANGUAGE lists. What it draws and writes is
// the same in every locale, byte for byte.
TEST_F(CommandLine, MessagesFollowTheLocaleAndThePictureDoesNot) {
    const QString name = QString::fromStdString(StoreFolderThatCannotExist(Home()).string());
    const QString english = "Cannot create file " + name;
    const QString german = "Die Datei " + name + " kann nicht angelegt werden";
    const QString french = "Impossible de créer le fichier " + name;
    const struct {
        std::map<QString, QString> Locale;
        QString Message;
    } cases[] = {
        {{{"LANG", "C"}}, english},
        {{{"LANG", "en_US.UTF-8"}}, english},
        {{{"LANG", "C"}, {"LANGUAGE", "de"}}, english},
        {{{"LANG", "de_DE.UTF-8"}, {"LC_ALL", "C.UTF-8"}}, english},
        {{{"LANG", "de_DE.UTF-8"}, {"LC_ALL", "C"}}, english},
        {{{"LANG", ""}, {"LC_ALL", "de_DE"}}, german},
        {{{"LANG", "de_DE.UTF-8"}}, german},
        {{{"LANG", "C"}, {"LC_MESSAGES", "fr_FR.UTF-8"}}, french},
        {{{"LANG", "fr_FR.UTF-8"}}, french},
        {{{"LANG", "fr_FR.UTF-8"}, {"LANGUAGE", "es:de"}}, german},
        {{{"LANG", "de_DE.UTF-8"}, {"LANGUAGE", "en_GB:de"}}, english},
    };
    std::string first;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Message.toStdString());
        const Result failed = Run({"Grüße", "aus", "Köln"}, Home(), {}, c.Locale);
        EXPECT_EQ(failed.ExitCode, 1);
        // The program's text in the user's language, then the system's reason in the C
        // library's words.
        EXPECT_TRUE(failed.Stderr.startsWith("scrivolux: " + c.Message + ": ") &&
                    failed.Stderr.endsWith(".\n") && failed.Stderr.count(u'\n') == 1)
            << failed.Stderr.toStdString();

        // A store of its own, empty, puts the picture into the first-run folder.
        std::map<QString, QString> fresh = c.Locale;
        fresh["XDG_CONFIG_HOME"] = Root_.path() + "/fresh config";
        const Result saved = Run({"Grüße", "aus", "Köln"}, Home(), {}, fresh);
        ASSERT_EQ(saved.ExitCode, 0);
        EXPECT_TRUE(saved.Stderr.isEmpty()) << saved.Stderr.toStdString();
        const scxtest::DecodedGif picture = DecodeGifFile(Home() / "Scrivolux.gif");
        ASSERT_TRUE(picture.Ok() && picture.Width > 0) << picture.Error;
        std::ifstream file(Home() / "Scrivolux.gif", std::ios::binary);
        const std::string bytes{std::istreambuf_iterator<char>(file), {}};
        fs::remove(Home() / "Scrivolux.gif");
        if (first.empty()) {
            first = bytes;
        }
        EXPECT_EQ(bytes, first);
    }
}

// A picture is pixels, not screen: the same text gives the same file at every scale factor
// (Qt would draw glyphs unhinted at a ratio above 1) and with a display or without one.
TEST_F(CommandLine, ThePictureIsTheSameOnEveryScreenAndScale) {
    const VirtualDisplay display;
    if (display.Name.isEmpty()) {
        GTEST_SKIP() << "no Xvfb: the runs on a screen were left out";
    }
    const QStringList text = {"The",  "quick", "brown", "fox",  "jumps",
                              "over", "the",   "lazy",  "dog,", "1234567890"};
    const struct {
        QString Display;
        const char* Scale;
    } cases[] = {
        {QString(), ""},     {display.Name, "1"}, {display.Name, "1.5"},
        {display.Name, "2"}, {QString(), "2"},
    };
    std::string first;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Display.isEmpty() ? "off screen" : "on X11");
        SCOPED_TRACE(c.Scale);
        const Result r = Run(text, Home(), c.Display, {{"QT_SCALE_FACTOR", c.Scale}});
        ASSERT_EQ(r.ExitCode, 0) << r.Stderr.toStdString();
        const scxtest::DecodedGif picture = DecodeGifFile(Home() / "Scrivolux.gif");
        ASSERT_TRUE(picture.Ok() && picture.Width > 0) << picture.Error;
        const std::string bytes = scxtest::ReadBytes(Home() / "Scrivolux.gif");
        fs::remove(Home() / "Scrivolux.gif");
        if (first.empty()) {
            first = bytes;
        }
        EXPECT_TRUE(bytes == first) << bytes.size() << " bytes, " << first.size() << " at first";
    }
}

// Cron, su, containers and services start it without a login session and often without a
// locale (LANG unset or C): a run that writes its picture says nothing, while what Qt was asked
// to say (QT_LOGGING_RULES) still reaches the user.
TEST_F(CommandLine, ASuccessfulRunSaysNothing) {
    const struct {
        const char* What;
        std::map<QString, QString> Environment; // an empty value removes the variable
        const char* Said;                       // nullptr: nothing at all
    } cases[] = {
        {"with a runtime folder and LANG=C", {{"LANG", "C"}}, nullptr},
        {"without a runtime folder", {{"XDG_RUNTIME_DIR", ""}}, nullptr},
        {"without any locale", {{"LANG", ""}}, nullptr},
        {"with LC_ALL=C", {{"LC_ALL", "C"}, {"LANG", "de_DE.UTF-8"}}, nullptr},
        {"with Qt's plugin log asked for",
         {{"QT_LOGGING_RULES", "qt.core.plugin.factoryloader=true"}},
         "qt.core.plugin.factoryloader: "},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.What);
        const Result r = Run({"Hello"}, Home(), {}, c.Environment);
        EXPECT_EQ(r.ExitCode, 0);
        EXPECT_TRUE(r.Stdout.isEmpty()) << r.Stdout.toStdString();
        if (c.Said) {
            EXPECT_TRUE(r.Stderr.contains(c.Said)) << r.Stderr.toStdString();
        } else {
            EXPECT_TRUE(r.Stderr.isEmpty()) << r.Stderr.toStdString();
        }
        EXPECT_TRUE(DecodeGifFile(Home() / "Scrivolux.gif").Ok());
        fs::remove(Home() / "Scrivolux.gif");
    }
}

TEST_F(CommandLine, ADamagedPlacementIsReportedAndThePictureSavedWithStatus0) {
    using namespace scxtest;
    Store(WindowKey, "State", platform::REG_SZ, {'1'});
    const Result r = Run({"Hello"}, Home());
    EXPECT_EQ(r.ExitCode, 0);
    EXPECT_TRUE(r.Stderr.contains("Invalid data type for 'State'")) << r.Stderr.toStdString();
    EXPECT_TRUE(DecodeGifFile(Home() / "Scrivolux.gif").Ok());
}

TEST_F(CommandLine, AStoreOrFolderThatCannotBeReadWritesNoPictureAndExitsWith1) {
    using namespace scxtest;
    struct Case {
        std::string Label;
        std::function<void()> Make;
        std::string Message; // what standard error must say, once
        std::string Why = {};
    };
    const std::string store = platform::RegistryStorePath().string();
    std::vector<Case> cases;
    for (const BadStore& bad : BadStores()) {
        cases.push_back(
            {bad.Label, bad.Make, "Cannot use the settings store " + store + ": ", bad.Why});
    }
    cases.push_back({"DirEdit of the wrong type",
                     [] {
                         StoreInteger(WindowKey, "State", 2);
                         Store(DirKey, "DirEdit", platform::REG_DWORD, {1, 0, 0, 0});
                     },
                     "Invalid data type for 'DirEdit' in the settings store " + store + "."});
    cases.push_back({"locked past the wait", [] { MakeValidStore(); },
                     "Cannot use the settings store " + store +
                         ": another program kept it locked for longer than the wait."});
    fs::create_directories(Home() / "Desktop");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Label);
        fs::remove_all(platform::ConfigFolder());
        c.Make();
        const auto before = Snapshot(platform::ConfigFolder());
        // Another program holds the store until the program has given up on it. Taken after
        // the snapshot: closing any file of the store drops this process's locks on it.
        std::unique_ptr<sqlite3, decltype(&sqlite3_close)> holder(nullptr, &sqlite3_close);
        if (c.Label.starts_with("locked")) {
            sqlite3* db = nullptr;
            ASSERT_EQ(sqlite3_open(platform::RegistryStorePath().c_str(), &db), SQLITE_OK);
            holder.reset(db);
            ASSERT_EQ(sqlite3_exec(db, "BEGIN EXCLUSIVE", nullptr, nullptr, nullptr), SQLITE_OK);
        }
        const Result r = Run({"Hello"}, Home());
        EXPECT_EQ(r.ExitCode, 1);
        const std::string err = r.Stderr.toStdString();
        EXPECT_NE(err.find(c.Message), std::string::npos) << err;
        EXPECT_NE(err.find(c.Why), std::string::npos) << err;
        // Said once, though both components meet the same store.
        EXPECT_EQ(err.find(c.Message), err.rfind(c.Message)) << err;
        // Not in the first-run folder, nor anywhere else in the home.
        for (const auto& entry : fs::recursive_directory_iterator(Home())) {
            EXPECT_NE(entry.path().filename(), "Scrivolux.gif") << entry.path();
        }
        if (holder) {
            sqlite3_exec(holder.get(), "COMMIT", nullptr, nullptr, nullptr);
            holder.reset();
        }
        EXPECT_TRUE(Snapshot(platform::ConfigFolder()) == before) << "the store changed";
    }
}

TEST_F(CommandLine, WithoutArgumentsAndDisplayExitsWith2) {
    const Result r = Run({}, Home());
    EXPECT_EQ(r.ExitCode, 2);
    EXPECT_TRUE(r.Stderr.contains("display")) << r.Stderr.toStdString();
    EXPECT_TRUE(r.Stderr.contains("command-line mode")) << r.Stderr.toStdString();
    EXPECT_FALSE(fs::exists(Home() / "Scrivolux.gif"));
}

// A display that nobody answers at: an X display number without a server, a Wayland socket
// name without a compositor.
QString DeadXDisplay() {
    for (int n = 917;; ++n) {
        if (!fs::exists("/tmp/.X11-unix/X" + std::to_string(n)) &&
            !fs::exists("/tmp/.X" + std::to_string(n) + "-lock")) {
            return ":" + QString::number(n);
        }
    }
}

// A Unix socket that takes connections and never says a word: a frozen compositor.
class SilentSocket {
public:
    explicit SilentSocket(const fs::path& Path) : Path(Path) {
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        const std::string name = Path.string();
        if (name.size() >= sizeof address.sun_path) {
            return;
        }
        name.copy(address.sun_path, name.size());
        Fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        if (Fd >= 0 &&
            (bind(Fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0 ||
             listen(Fd, 16) != 0)) {
            close(Fd);
            Fd = -1;
        }
    }
    ~SilentSocket() {
        if (Fd >= 0) {
            close(Fd);
        }
    }
    SilentSocket(const SilentSocket&) = delete;
    SilentSocket& operator=(const SilentSocket&) = delete;

    const fs::path Path;
    int Fd = -1;
};

TEST_F(CommandLine, DisplayThatDoesNotAnswerCountsAsNone) {
    ASSERT_EQ(Run({"Hello"}, Home()).ExitCode, 0);
    std::ifstream plain(Home() / "Scrivolux.gif", std::ios::binary);
    const std::string expected{std::istreambuf_iterator<char>(plain), {}};
    fs::remove(Home() / "Scrivolux.gif");
    ASSERT_FALSE(expected.empty());

    const QString dead = DeadXDisplay();
    VirtualDisplay stopped;
    stopped.Freeze();
    const SilentSocket silent(fs::path(Root_.path().toStdString()) / "silent-wayland");
    ASSERT_GE(silent.Fd, 0);
    const QString silentName = QString::fromStdString(silent.Path.string());
    const bool gtk = QFile::exists(QLibraryInfo::path(QLibraryInfo::PluginsPath) +
                                   "/platformthemes/libqgtk3.so");
    const struct {
        const char* What;
        QString Display;
        std::map<QString, QString> Extra;
        QString Named; // what the window's refusal names; empty where no display is named
    } cases[] = {
        {"no server at the number", dead, {}, "DISPLAY=" + dead},
        {"and no compositor", dead, {{"WAYLAND_DISPLAY", "wayland-dead"}}, "DISPLAY=" + dead},
        // chosen by the user, and unreachable all the same
        {"xcb chosen", dead, {{"QT_QPA_PLATFORM", "xcb"}}, "DISPLAY=" + dead},
        {"a stopped X server", stopped.Name, {}, "DISPLAY=" + stopped.Name},
        {"a compositor that never answers",
         {},
         {{"WAYLAND_DISPLAY", silentName}},
         "WAYLAND_DISPLAY=" + silentName},
        // GTK's theme, set for a whole session, would open a display of its own
        {"GTK's theme, no server", dead, {{"QT_QPA_PLATFORMTHEME", "gtk3"}}, "DISPLAY=" + dead},
        {"GTK's theme, no display", {}, {{"QT_QPA_PLATFORMTHEME", "gtk3"}}, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.What);
        if (c.Display == stopped.Name && stopped.Name.isEmpty()) {
            std::cout << "no Xvfb: the stopped server was left out\n";
            continue;
        }
        if (c.Extra.contains("QT_QPA_PLATFORMTHEME") && !gtk) {
            std::cout << "no qt6-gtk-platformtheme: GTK's theme was left out\n";
            continue;
        }
        // The silent displays are waited for a fifth of the usual time.
        std::map<QString, QString> extra = c.Extra;
        extra.emplace("SCRIVOLUX_DISPLAY_WAIT", "400");
        // Command-line mode renders as without a display: the very same file.
        const Result r = Run({"Hello"}, Home(), c.Display, extra);
        EXPECT_EQ(r.ExitCode, 0) << r.Stderr.toStdString();
        std::ifstream file(Home() / "Scrivolux.gif", std::ios::binary);
        EXPECT_TRUE(std::string(std::istreambuf_iterator<char>(file), {}) == expected)
            << "the picture differs from the one without a display";
        fs::remove(Home() / "Scrivolux.gif");

        // The window cannot open: one line saying why, status 2, no abort.
        const Result window = Run({}, Home(), c.Display, extra);
        EXPECT_EQ(window.ExitCode, 2);
        EXPECT_EQ(window.Stderr.count(u'\n'), 1) << window.Stderr.toStdString();
        if (!c.Named.isEmpty()) {
            EXPECT_TRUE(window.Stderr.contains(c.Named)) << window.Stderr.toStdString();
            EXPECT_TRUE(window.Stderr.contains("does not answer")) << window.Stderr.toStdString();
        }
    }
    // A variable can hold anything; the line shows it escaped, never as terminal control.
    const Result odd = Run({}, Home(), dead, {{"WAYLAND_DISPLAY", "dead\x1b[2J"}});
    EXPECT_EQ(odd.ExitCode, 2);
    EXPECT_TRUE(odd.Stderr.contains("WAYLAND_DISPLAY=dead\\x1b[2J")) << odd.Stderr.toStdString();
    EXPECT_FALSE(odd.Stderr.contains(QChar(0x1b)));
}

TEST_F(CommandLine, PlatformThatCannotDrawTextIsRefused) {
    // The minimal platform has no fonts: every character would be an empty box.
    const Result r = Run({"Hello"}, Home(), {}, {{"QT_QPA_PLATFORM", "minimal"}});
    EXPECT_EQ(r.ExitCode, 2);
    EXPECT_TRUE(r.Stderr.contains("cannot draw text")) << r.Stderr.toStdString();
    EXPECT_FALSE(fs::exists(Home() / "Scrivolux.gif"));
    // Given fonts, the same platform draws, and the user's choice is kept.
    const Result fonts = Run({"Hello"}, Home(), {}, {{"QT_QPA_PLATFORM", "minimal:enable_fonts"}});
    EXPECT_EQ(fonts.ExitCode, 0) << fonts.Stderr.toStdString();
    const scxtest::DecodedGif gif = DecodeGifFile(Home() / "Scrivolux.gif");
    ASSERT_TRUE(gif.Ok()) << gif.Error;
    EXPECT_EQ(gif.Width, 6 * 8);
}

TEST_F(CommandLine, EveryArgumentIsTextEvenQtOptions) {
    struct Case {
        QStringList Arguments;
        int Width;
    };
    const Case cases[] = {
        {{"-reverse"}, 9 * 8},
        {{"-reverse", "-style", "x"}, 18 * 8},
        {{"", "ab", ""}, 3 * 8},                  // empty arguments give nothing
        {{"a  b"}, 5 * 8},                        // one argument keeps its spaces
        {{"''"}, 3 * 8},                          // two apostrophes, as typed
        {{QChar(0xFEFF) + QString("ab")}, 6 * 8}, // a byte-order mark is text too
    };
    for (const Case& c : cases) {
        const Result r = Run(c.Arguments, Home());
        EXPECT_EQ(r.ExitCode, 0) << r.Stderr.toStdString();
        const scxtest::DecodedGif gif = DecodeGifFile(Home() / "Scrivolux.gif");
        ASSERT_TRUE(gif.Ok()) << gif.Error << " " << c.Arguments.join(' ').toStdString();
        EXPECT_EQ(gif.Width, c.Width) << c.Arguments.join(' ').toStdString();
        EXPECT_EQ(gif.Height, 18);
        fs::remove(Home() / "Scrivolux.gif");
    }
}

// A lone --help, -h or --version is a question to the program: answered on standard output with
// status 0, and neither the store nor a picture is touched. A first "--" only says that the rest
// is text; every other argument is text, however it looks.
TEST_F(CommandLine, HelpAndVersionTouchNothingAndEveryOtherArgumentIsText) {
    const fs::path picture = Home() / "Scrivolux.gif";
    // The picture of "--help ", from two arguments, the empty one giving nothing.
    ASSERT_EQ(Run({"--help", ""}, Home()).ExitCode, 0);
    const std::string helpPicture = scxtest::ReadBytes(picture);
    ASSERT_FALSE(helpPicture.empty());
    const QString usage = "Usage: scrivolux [TEXT...]\n";
    enum Drawn { Nothing, HelpText, Text };
    const struct {
        QStringList Arguments;
        QString Stdout; // what standard output begins with
        int Status;
        Drawn Picture;
        std::map<QString, QString> Extra = {};
    } cases[] = {
        {{"--help"}, usage, 0, Nothing},
        {{"-h"}, usage, 0, Nothing},
        {{"--help"}, "Aufruf: scrivolux [TEXT...]\n", 0, Nothing, {{"LANG", "de_DE.UTF-8"}}},
        {{"--version"}, "scrivolux " SCX_VERSION "\n", 0, Nothing},
        // No text, so the window is asked for, and there is no display.
        {{"--"}, "", 2, Nothing},
        {{"--", "--help"}, "", 0, HelpText},
        {{"--", "--"}, "", 0, Text},
        {{"--", "-h", "--version"}, "", 0, Text},
        {{"--help", "x"}, "", 0, Text},
        {{"-h", "-h"}, "", 0, Text},
        {{"--version", "--help"}, "", 0, Text},
        {{"-x"}, "", 0, Text},
        {{"--foo"}, "", 0, Text},
        {{"-help"}, "", 0, Text},
        {{"--HELP"}, "", 0, Text},
        {{"-v"}, "", 0, Text},
        {{"-platform", "xcb"}, "", 0, Text},
        {{"x", "--"}, "", 0, Text},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Arguments.join(' ').toStdString());
        fs::remove(picture);
        fs::remove_all(platform::ConfigFolder());
        const Result r = Run(c.Arguments, Home(), {}, c.Extra);
        EXPECT_EQ(r.ExitCode, c.Status) << r.Stderr.toStdString();
        if (c.Stdout.isEmpty()) {
            EXPECT_TRUE(r.Stdout.isEmpty()) << r.Stdout.toStdString();
        } else {
            EXPECT_TRUE(r.Stdout.startsWith(c.Stdout)) << r.Stdout.toStdString();
        }
        if (c.Status == 0) {
            EXPECT_TRUE(r.Stderr.isEmpty()) << r.Stderr.toStdString();
        }
        ExpectEveryLineNamesTheProgram(r.Stderr);
        EXPECT_EQ(fs::exists(picture), c.Picture != Nothing);
        if (c.Picture == HelpText) {
            EXPECT_TRUE(scxtest::ReadBytes(picture) == helpPicture)
                << "not the picture of \"--help \"";
        }
        // Command-line mode reads a store that exists and creates none.
        EXPECT_FALSE(fs::exists(platform::ConfigFolder()));
    }
}

// Too few file descriptors would make Qt abort or hang: the program says so with status 2, with
// and without a display, and touches nothing. With enough it runs as always.
TEST_F(CommandLine, TooFewFileDescriptorsAreSaidAndNothingIsTouched) {
    if (QStandardPaths::findExecutable("prlimit").isEmpty()) {
        GTEST_SKIP() << "no prlimit";
    }
    const VirtualDisplay display;
    const struct {
        const char* Limit;
        bool OnDisplay;
        QStringList Arguments;
    } cases[] = {
        {"6", false, {"Hello"}}, {"12", false, {"Hello"}}, {"6", true, {"Hello"}},
        {"12", true, {"Hello"}}, {"40", true, {"Hello"}},  {"6", true, {}},
        {"12", true, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string("limit ") + c.Limit + (c.OnDisplay ? " on a display" : "") +
                     (c.Arguments.isEmpty() ? ", the window" : ""));
        if (c.OnDisplay && display.Name.isEmpty()) {
            std::cout << "no Xvfb: the runs on a display were left out\n";
            continue;
        }
#if defined(__SANITIZE_ADDRESS__)
        // The sanitizers probe memory through a pipe of their own: with hardly a descriptor
        // left they take sound objects for broken ones.
        if (std::string_view(c.Limit) == "6") {
            std::cout << "sanitizers: the limit of 6 was left out\n";
            continue;
        }
#endif
        fs::remove_all(platform::ConfigFolder());
        Wrapper_ = {"prlimit", QString("--nofile=") + c.Limit};
        const Result r = Run(c.Arguments, Home(), c.OnDisplay ? display.Name : QString());
        EXPECT_EQ(r.ExitCode, 2);
        EXPECT_TRUE(r.Stderr.startsWith("scrivolux: too few file descriptors to start ("))
            << r.Stderr.toStdString();
        EXPECT_EQ(r.Stderr.count(u'\n'), 1) << r.Stderr.toStdString();
        EXPECT_FALSE(fs::exists(Home() / "Scrivolux.gif"));
        EXPECT_FALSE(fs::exists(platform::ConfigFolder()));
    }
    Wrapper_ = {"prlimit", "--nofile=32"};
    const Result enough = Run({"Hello"}, Home());
    EXPECT_EQ(enough.ExitCode, 0) << enough.Stderr.toStdString();
    EXPECT_TRUE(DecodeGifFile(Home() / "Scrivolux.gif").Ok());
}

// A fontconfig configuration that finds no font file still lets Qt list its generic families,
// whose every character is an empty box: no picture of boxes is saved, and the window does not
// open to show them.
TEST_F(CommandLine, NoFontFileMeansNoPicture) {
    const fs::path conf = fs::path(Root_.path().toStdString()) / "no-fonts.conf";
    // Its caches, if any, go to the test's own folder, never to the system's.
    std::ofstream(conf) << "<?xml version=\"1.0\"?>\n"
                           "<!DOCTYPE fontconfig SYSTEM \"urn:fontconfig:fonts.dtd\">\n"
                           "<fontconfig><cachedir>"
                        << (conf.parent_path() / "fontconfig-cache").string()
                        << "</cachedir></fontconfig>\n";
    const VirtualDisplay display;
    const struct {
        bool OnDisplay;
        QStringList Arguments;
    } cases[] = {{false, {"Hello"}}, {true, {"Hello"}}, {true, {}}};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.OnDisplay ? "on a display" : "without one") +
                     (c.Arguments.isEmpty() ? ", the window" : ""));
        if (c.OnDisplay && display.Name.isEmpty()) {
            std::cout << "no Xvfb: the runs on a display were left out\n";
            continue;
        }
        const Result r = Run(c.Arguments, Home(), c.OnDisplay ? display.Name : QString(),
                             {{"FONTCONFIG_FILE", QString::fromStdString(conf.string())}});
        EXPECT_EQ(r.ExitCode, 2);
        EXPECT_TRUE(r.Stderr.startsWith("scrivolux: no font can draw text"))
            << r.Stderr.toStdString();
        ExpectEveryLineNamesTheProgram(r.Stderr);
        EXPECT_FALSE(fs::exists(Home() / "Scrivolux.gif"));
    }
}

TEST_F(CommandLine, TextTooLargeForAGifGivesTheSizeErrorWithTheWholeSize) {
    const struct {
        QString Argument;
        const char* Size;
    } cases[] = {
        {QString("ab\n").repeated(5000), "16 x 90018"}, // and the line of the final space
        {QString(5000, QChar(0x200B)), "98304 x 18"},   // 4096 characters of three bytes
    };
    for (const auto& c : cases) {
        const Result r = Run({c.Argument}, Home());
        EXPECT_EQ(r.ExitCode, 1);
        EXPECT_TRUE(r.Stderr.contains(QString("Image too large for a GIF file (%1 pixels; at most "
                                              "65535 x 65535)")
                                          .arg(c.Size)))
            << r.Stderr.toStdString();
        EXPECT_FALSE(fs::exists(Home() / "Scrivolux.gif"));
    }
}

TEST_F(CommandLine, TheFolderOfAnEarlierRunIsUsedAndNothingIsStored) {
    using namespace scxtest;
    // The first start creates nothing: no store, no folder for it.
    Result r = Run({"Hello"}, Home());
    EXPECT_EQ(r.ExitCode, 0) << r.Stderr.toStdString();
    EXPECT_TRUE(fs::exists(Home() / "Scrivolux.gif"));
    fs::remove(Home() / "Scrivolux.gif");
    EXPECT_FALSE(fs::exists(platform::ConfigFolder()));
    // Nor does it add the keys to a store of the window's, or fill an empty file.
    for (const bool empty : {true, false}) {
        fs::remove_all(platform::ConfigFolder());
        fs::create_directories(platform::ConfigFolder());
        if (empty) {
            WriteBytes(platform::RegistryStorePath(), "");
        } else {
            StoreInteger("Other", "State", 1);
        }
        const auto first = Snapshot(platform::ConfigFolder());
        r = Run({"Hello"}, Home());
        EXPECT_EQ(r.ExitCode, 0) << r.Stderr.toStdString();
        EXPECT_TRUE(fs::exists(Home() / "Scrivolux.gif"));
        fs::remove(Home() / "Scrivolux.gif");
        EXPECT_TRUE(Snapshot(platform::ConfigFolder()) == first) << "the store changed";
    }

    // A folder stored by an earlier run is where the file goes, and the store stays as it is,
    // also when the window really shows (with a display), which is when ending by closing the
    // window would store the placement.
    const fs::path out = Root_.path().toStdString() + "/stored folder";
    fs::create_directories(out);
    const std::string dir = out.string() + "/";
    Store(DirKey, "DirEdit", platform::REG_SZ, std::vector<std::uint8_t>(dir.begin(), dir.end()));
    const auto before = Snapshot(platform::ConfigFolder());

    const VirtualDisplay display;
    std::vector<QString> displays = {QString()};
    if (!display.Name.isEmpty()) {
        displays.push_back(display.Name);
    }
    for (const QString& name : displays) {
        SCOPED_TRACE(name.isEmpty() ? "without a display" : "with a display");
        fs::remove(out / "Scrivolux.gif");
        r = Run({"Hello"}, Home(), name);
        EXPECT_EQ(r.ExitCode, 0) << r.Stderr.toStdString();
        const scxtest::DecodedGif gif = DecodeGifFile(out / "Scrivolux.gif");
        ASSERT_TRUE(gif.Ok()) << gif.Error;
        EXPECT_EQ(gif.Width, 6 * 8);
        EXPECT_EQ(gif.Height, 18);
        EXPECT_FALSE(fs::exists(Home() / "Scrivolux.gif"));
        EXPECT_TRUE(StoredNames(WindowKey).empty());
        EXPECT_TRUE(Snapshot(platform::ConfigFolder()) == before) << "the store changed";
    }
    if (display.Name.isEmpty()) {
        GTEST_SKIP() << "no Xvfb: the run with a display was left out";
    }
}

// The real window on a display of the test's own, driven from outside as a desktop would: its
// window moved, text typed, the picture dragged out of the preview (which makes the temporary
// drag folder), then the program ended from outside.
class OutsideEnd : public CommandLine {
protected:
    void SetUp() override {
        CommandLine::SetUp();
        if (Display_.Name.isEmpty() || QStandardPaths::findExecutable("xdotool").isEmpty()) {
            GTEST_SKIP() << "needs Xvfb and xdotool";
        }
        fs::create_directories(Temp());
    }
    fs::path Temp() const { return fs::path(Root_.path().toStdString()) / "tmp"; }

    QString Xdotool(const QStringList& Arguments) const {
        QProcess tool;
        tool.setProcessEnvironment(scxtest::ChildEnvironment({{"DISPLAY", Display_.Name}}));
        tool.start("xdotool", Arguments);
        tool.waitForFinished(20000);
        return QString::fromLatin1(tool.readAllStandardOutput()).trimmed();
    }

    // Starts the window, moves it to (123, 77), types, drags; true when the drag folder exists.
    bool StartAndUse(QProcess& Program) {
        Program.setProcessEnvironment(scxtest::ChildEnvironment({
            {"DISPLAY", Display_.Name},
            {"HOME", QString::fromStdString(Home().string())},
            {"TMPDIR", QString::fromStdString(Temp().string())},
            {"XDG_RUNTIME_DIR", scxtest::PrivateRuntimeDir(fs::path(Root_.path().toStdString()))},
        }));
        Program.start(SCX_PROGRAM, {});
        const QString window =
            Xdotool({"search", "--sync", "--name", "^Scrivolux$"}).section(u'\n', 0, 0);
        if (window.isEmpty()) {
            ADD_FAILURE() << "no window";
            return false;
        }
        Xdotool({"windowmove", "--sync", window, "123", "77"});
        Xdotool({"windowfocus", "--sync", window});
        Xdotool({"type", "--delay", "20", "Hello"});
        Xdotool({"mousemove", "--window", window,      "30",       "190",   "mousedown", "1",
                 "sleep",     "0.2",      "mousemove", "--window", window,  "60",        "200",
                 "sleep",     "0.2",      "mousemove", "--window", window,  "100",       "230",
                 "sleep",     "0.3",      "mouseup",   "1",        "sleep", "0.5"});
        return !DragFolders().empty();
    }

    std::vector<fs::path> DragFolders() const {
        std::vector<fs::path> found;
        for (const auto& entry : fs::directory_iterator(Temp())) {
            found.push_back(entry.path());
        }
        return found;
    }

    VirtualDisplay Display_;
};

TEST_F(OutsideEnd, ASignalClosesTheWindowAsCloseDoes) {
    using namespace scxtest;
    for (const int number : {SIGTERM, SIGHUP, SIGINT}) {
        SCOPED_TRACE(strsignal(number));
        fs::remove_all(platform::ConfigFolder());
        QProcess program;
        ASSERT_TRUE(StartAndUse(program));
        ::kill(static_cast<pid_t>(program.processId()), number);
        ASSERT_TRUE(program.waitForFinished(20000));
        EXPECT_EQ(program.exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(program.exitCode(), 0) << program.readAllStandardError().toStdString();
        // The placement the window was moved to is stored; the drag folder is gone.
        platform::TRegistry reg;
        ASSERT_TRUE(reg.OpenKey(WindowKey, false));
        EXPECT_EQ(reg.ReadInteger("Left"), 123);
        EXPECT_EQ(reg.ReadInteger("Top"), 77);
        EXPECT_TRUE(DragFolders().empty()) << DragFolders().front();
    }
}

// A store that fails at the close a signal asked for is said on standard error: no box waits
// for an answer that nobody gives, and the program ends.
TEST_F(OutsideEnd, ASignalWhileTheStoreFailsEndsWithoutABox) {
    QProcess program;
    ASSERT_TRUE(StartAndUse(program));
    scxtest::WriteBytes(platform::RegistryStorePath(), std::string(8192, 'x'));
    ::kill(static_cast<pid_t>(program.processId()), SIGTERM);
    const bool ended = program.waitForFinished(15000);
    if (!ended) {
        program.kill();
        program.waitForFinished();
    }
    EXPECT_TRUE(ended) << "a box is waiting";
    EXPECT_NE(program.readAllStandardError().toStdString().find(
                  "Cannot use the settings store " + platform::RegistryStorePath().string() +
                  ": it is not a settings store of this program"),
              std::string::npos);
}

TEST_F(OutsideEnd, ALostDisplayRemovesTheDragFolder) {
    QProcess program;
    ASSERT_TRUE(StartAndUse(program));
    Display_.Stop();
    ASSERT_TRUE(program.waitForFinished(20000));
    EXPECT_TRUE(DragFolders().empty()) << DragFolders().front();
}

// A client of the test's display that asks every shown window to close, as a close box does.
// Connected for the whole run, it also keeps the server from resetting under the program.
class WindowCloser {
public:
    explicit WindowCloser(const QString& Display)
        : Connection_(xcb_connect(Display.toLocal8Bit().constData(), nullptr), &xcb_disconnect) {
        if (xcb_connection_has_error(Connection_.get()) == 0) {
            Protocols_ = Atom("WM_PROTOCOLS");
            Delete_ = Atom("WM_DELETE_WINDOW");
        }
    }

    // Asks once more; Asked counts the windows asked so far.
    void CloseShown() {
        if (Delete_ == XCB_ATOM_NONE) {
            return;
        }
        xcb_connection_t* c = Connection_.get();
        const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(c)).data->root;
        const std::unique_ptr<xcb_query_tree_reply_t, decltype(&std::free)> tree(
            xcb_query_tree_reply(c, xcb_query_tree(c, root), nullptr), &std::free);
        if (!tree) {
            return;
        }
        const xcb_window_t* children = xcb_query_tree_children(tree.get());
        for (int i = 0; i < xcb_query_tree_children_length(tree.get()); ++i) {
            const std::unique_ptr<xcb_get_window_attributes_reply_t, decltype(&std::free)>
                attributes(xcb_get_window_attributes_reply(
                               c, xcb_get_window_attributes(c, children[i]), nullptr),
                           &std::free);
            if (!attributes || attributes->map_state != XCB_MAP_STATE_VIEWABLE) {
                continue;
            }
            xcb_client_message_event_t event{};
            event.response_type = XCB_CLIENT_MESSAGE;
            event.format = 32;
            event.window = children[i];
            event.type = Protocols_;
            event.data.data32[0] = Delete_;
            event.data.data32[1] = XCB_CURRENT_TIME;
            xcb_send_event(c, 0, children[i], XCB_EVENT_MASK_NO_EVENT,
                           reinterpret_cast<const char*>(&event));
            ++Asked;
        }
        xcb_flush(c);
    }

    int Asked = 0;

private:
    xcb_atom_t Atom(const char* Name) {
        const std::unique_ptr<xcb_intern_atom_reply_t, decltype(&std::free)> reply(
            xcb_intern_atom_reply(Connection_.get(),
                                  xcb_intern_atom(Connection_.get(), 0,
                                                  static_cast<std::uint16_t>(std::strlen(Name)),
                                                  Name),
                                  nullptr),
            &std::free);
        return reply ? reply->atom : xcb_atom_t{XCB_ATOM_NONE};
    }

    std::unique_ptr<xcb_connection_t, decltype(&xcb_disconnect)> Connection_;
    xcb_atom_t Protocols_ = XCB_ATOM_NONE;
    xcb_atom_t Delete_ = XCB_ATOM_NONE;
};

// With a display a failed save shows its message and leaves the window open; however the user
// then ends the run, the status tells a script that no picture was written.
TEST_F(CommandLine, AFailedSaveWithADisplayEndsWithStatus1WhenTheWindowIsClosed) {
    const VirtualDisplay display;
    if (display.Name.isEmpty()) {
        GTEST_SKIP() << "no Xvfb";
    }
    StoreFolderThatCannotExist(Home());
    WindowCloser closer(display.Name);
    const Result r = Run({"Hello"}, Home(), display.Name, {}, [&] { closer.CloseShown(); });
    EXPECT_EQ(r.ExitCode, 1) << r.Stderr.toStdString();
    // The message box, then the main window: the error was shown on the display, not written.
    EXPECT_GE(closer.Asked, 2);
    EXPECT_FALSE(r.Stderr.contains("Cannot create file")) << r.Stderr.toStdString();
}

} // namespace

namespace {

// A mistyped HOME is never made a home folder: nothing is created, and a save that would go
// into it says only why, in the user's language. A folder stored elsewhere still gets the
// picture, silently.
TEST_F(CommandLine, AHomeThatDoesNotExistIsNeverCreated) {
    std::ofstream(Home() / "file") << "x";
    for (const fs::path& typo : {Home() / "typo", Home() / "file" / "home"}) {
        SCOPED_TRACE(typo.string());
        for (const auto& [lang, message] : {
                 std::pair{"C", "The home folder " + typo.string() + " does not exist"},
                 std::pair{"de_DE.UTF-8",
                           "Der persönliche Ordner " + typo.string() + " existiert nicht"},
             }) {
            const Result r = Run({"Hello"}, typo, {}, {{"XDG_CONFIG_HOME", {}}, {"LANG", lang}});
            EXPECT_EQ(r.ExitCode, 1);
            EXPECT_EQ(r.Stderr.toStdString(), "scrivolux: " + message + ".\n");
            EXPECT_FALSE(fs::exists(typo));
        }
    }

    const fs::path out = Home() / "stored folder";
    fs::create_directories(out);
    const std::string dir = out.string() + "/";
    scxtest::Store(scxtest::DirKey, "DirEdit", platform::REG_SZ,
                   std::vector<std::uint8_t>(dir.begin(), dir.end()));
    const fs::path typo = Home() / "typo";
    const Result r = Run({"Hello"}, typo);
    EXPECT_EQ(r.ExitCode, 0) << r.Stderr.toStdString();
    EXPECT_TRUE(r.Stderr.isEmpty()) << r.Stderr.toStdString();
    EXPECT_TRUE(DecodeGifFile(out / "Scrivolux.gif").Ok());
    EXPECT_FALSE(fs::exists(typo));
}

// A file-size limit, as a quota would set, fails the save like a full disk: said, status 1, the
// old picture kept whole and nothing else left beside it.
TEST_F(CommandLine, AFileSizeLimitFailsTheSaveAndKeepsTheOldPicture) {
    fs::create_directories(Home() / "Desktop");
    const fs::path gif = Home() / "Desktop" / "Scrivolux.gif";
    ASSERT_EQ(Run({"Hello"}, Home()).ExitCode, 0);
    const std::string old = scxtest::ReadBytes(gif);
    Wrapper_ = {"prlimit", "--fsize=100"};
    const Result r = Run({"Hello", "World"}, Home());
    EXPECT_EQ(r.ExitCode, 1) << r.Stderr.toStdString();
    EXPECT_NE(r.Stderr.toStdString().find("Stream write error"), std::string::npos)
        << r.Stderr.toStdString();
    EXPECT_EQ(scxtest::ReadBytes(gif), old);
    EXPECT_EQ(std::distance(fs::directory_iterator(gif.parent_path()), fs::directory_iterator()),
              1);
}

} // namespace
